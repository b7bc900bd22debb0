// Full screen for the window, with a window manager (SDL's own, on the
// desktop) or without one (a bare X server: the window itself moved and
// sized to cover the screen, and back).
#pragma once

#include <SDL2/SDL.h>

namespace host {

class WindowFullScreen {
public:
    // Whether a window manager runs (the default until the window knows).
    void SetWindowManager(bool running) { windowManager_ = running; }
    // Into full screen or out of it; false when nothing changed (the
    // screen's bounds could not be had), else the window is to be drawn
    // again.
    bool Toggle(SDL_Window* window);

private:
    bool windowManager_ = true;
    bool covering_ = false;  // full screen without a window manager
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
};

}  // namespace host
