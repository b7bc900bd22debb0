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

bool DrawWatchOverlay(SDL_Surface* target, const WatchLayout& layout, const WatchState& watch,
                      const pc::Machine* machine, const IndexedPicture& picture, int mouseX, int mouseY, int pointed) {
    bool pausedShown = true;
    PixelSurface s = PixelSurfaceOf(target);
    if (layout.table) {
        DrawSwatches(s, layout, watch, pointed);
        DrawTearMarks(s, layout, watch.StatusNow().uploadEndLine);
        std::string pointer;
        int px, py;
        if (machine && PixelAt(layout, picture, mouseX, mouseY, px, py)) {
            pointer = PointerLine(*machine, watch, picture, px, py);
        } else if (pointed >= 0) {
            const uint8_t* dac = watch.ShownDac();
            pointer = "colour " + std::to_string(pointed) + ": DAC " + std::to_string(dac[pointed * 3]) + " " +
                      std::to_string(dac[pointed * 3 + 1]) + " " + std::to_string(dac[pointed * 3 + 2]) +
                      " (its pixels shown inverted)";
        }
        DrawStatus(s, layout, FormatStatus(watch.StatusNow(), static_cast<size_t>(StatusColumns(layout))), pointer);
    } else if (watch.StatusNow().paused) {
        pausedShown = DrawPausedMark(s, layout);
    }
    if (watch.KeyHelpShown()) DrawKeyHelp(s, {0, 0, target->w, target->h}, WindowKeyHelp());
    return pausedShown;
}

}  // namespace host
