#include "host/window/window_notice.h"

#include <SDL2/SDL.h>

#include "host/screen/colour_table_view.h"
#include "host/screen/font.h"
#include "host/window/window_watch.h"

namespace host {

void WindowNotice::Draw(SDL_Surface* target, const ViewRect& view) const {
    PixelSurface s = PixelSurfaceOf(target, std::min(target->w, view.x + view.w), std::min(target->h, view.y + view.h));
    std::string text = " " + text_ + " ";
    int w = static_cast<int>(text.size()) * 8, x = view.x + 8, y = view.y + view.h - 16 - 8;
    FillRect(s, x - 2, y - 2, w + 4, 20, s.Pack(220, 220, 220));
    DrawText(s, x, y, text, s.Pack(220, 220, 220), s.Pack(16, 18, 28));
}

}  // namespace host
