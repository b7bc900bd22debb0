#include "host/window/window_watch.h"

#include <SDL2/SDL.h>

#include <string>

#include "host/screen/font.h"
#include "host/screen/keymap.h"
#include "machine/machine.h"

namespace host {

PixelSurface PixelSurfaceOf(SDL_Surface* target, int width, int height) {
    PixelSurface s;
    s.pixels = static_cast<uint32_t*>(target->pixels);
    s.pitch = target->pitch / 4;
    s.width = width < 0 ? target->w : width;
    s.height = height < 0 ? target->h : height;
    s.redShift = target->format->Rshift;
    s.greenShift = target->format->Gshift;
    s.blueShift = target->format->Bshift;
    return s;
}

WatchLayout WindowLayout(int width, int height, const WatchState* watch) {
    const bool table = watch && watch->TableShown();
    const bool keys = watch && watch->KeyHelpShown();
    return LayOutWatch(width, height, table, keys ? &WindowKeyHelp() : nullptr);
}

WindowOverlayShown DrawWindowOverlay(SDL_Surface* target, const WatchLayout& layout, const WatchState* watch,
                                     const std::string& notice, const pc::Machine* machine,
                                     const IndexedPicture& picture, int mouseX, int mouseY, int pointed) {
    WindowOverlayShown shown;
    PixelSurface s = PixelSurfaceOf(target);
    const bool paused = watch && watch->StatusNow().paused;
    if (watch && watch->KeyHelpShown()) DrawKeyHelp(s, layout.keys, WindowKeyHelp());
    if (layout.table) {
        DrawSwatches(s, layout, *watch, pointed);
        DrawTearMarks(s, layout, watch->StatusNow().uploadEndLine);
        const size_t columns = static_cast<size_t>(StatusColumns(layout));
        std::string pointer;
        int px, py;
        if (!notice.empty() && notice.size() <= columns) {
            // F12's notice for its while, in place of what the mouse points at.
            pointer = notice;
        } else if (machine && PixelAt(layout, picture, mouseX, mouseY, px, py)) {
            pointer = PointerLine(*machine, *watch, picture, px, py);
        } else if (pointed >= 0) {
            const uint8_t* dac = watch->ShownDac();
            pointer = "colour " + std::to_string(pointed) + ": DAC " + std::to_string(dac[pointed * 3]) + " " +
                      std::to_string(dac[pointed * 3 + 1]) + " " + std::to_string(dac[pointed * 3 + 2]) +
                      " (its pixels shown inverted)";
        }
        shown.notice = notice.empty() || notice.size() <= columns;
        DrawStatus(s, layout, FormatStatus(watch->StatusNow(), columns), pointer);
        return shown;
    }
    // Both in one margin where it holds them; else the mark there and the
    // notice in the title.
    if (paused && !notice.empty() && DrawMarginText(s, layout, " paused   " + notice + " ")) return shown;
    if (paused) shown.paused = DrawPausedMark(s, layout);
    if (!notice.empty()) shown.notice = !paused && DrawMarginText(s, layout, " " + notice + " ");
    return shown;
}

std::string WindowTitle(bool paused, const std::string& notice) {
    std::string title = paused ? "Palette_Wave (paused)" : "Palette_Wave";
    if (!notice.empty()) title += " - " + notice;
    return title;
}

}  // namespace host
