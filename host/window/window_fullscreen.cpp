#include "host/window/window_fullscreen.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace host {

bool WindowFullScreen::Toggle(SDL_Window* window) {
    if (!windowManager_) {
        // SDL's full screen would only size its own surface to the
        // screen, the window staying where it was (the picture shifted
        // and cut): the window itself covers the screen instead.
        if (!covering_) {
            SDL_GetWindowPosition(window, &windowedX_, &windowedY_);
            SDL_GetWindowSize(window, &windowedW_, &windowedH_);
            SDL_Rect screen;
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0) return false;
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, screen.x, screen.y);
            SDL_SetWindowSize(window, screen.w, screen.h);
        } else {
            SDL_SetWindowSize(window, windowedW_, windowedH_);
            SDL_SetWindowPosition(window, windowedX_, windowedY_);
            SDL_SetWindowBordered(window, SDL_TRUE);
        }
        covering_ = !covering_;
        return true;
    }
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return true;
}

}  // namespace host
