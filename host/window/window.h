// The desktop window (SDL2): the emulated screen at 4:3, scaled by nearest
// neighbour into the window's own surface, letterboxed.
//  - presents a frame only when the presenter says the screen changed, and
//    of it only the rows whose colours changed (host/window/window_scaler.h)
//  - waits for the next deadline in one sleep on the X server's connection
//    (in SDL's event wait elsewhere), never spinning
//  - keys to the emulated keyboard; Alt+Enter and F11 full screen; F12 a
//    numbered snapshot
//  - the bell as a short 800 Hz tone when there is an audio device
//  - closing the window stops the run
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "host/screen/picture_aspect.h"
#include "host/screen/screen.h"
#include "host/screen/text_picture.h"
#include "host/window/window_settings.h"

namespace host {

// Opens the window; null with the reason in `error`. SDL must reach a
// display server (its x11 or wayland driver); another driver is taken only
// when SDL_VIDEODRIVER names it and not `desktopOnly` (--display=auto).
std::unique_ptr<Screen> OpenWindow(const WindowSettings& settings, bool desktopOnly, std::string& error);

// The largest N for which a 320N x 240N window fits the area, at least 1.
int LargestScale(int width, int height);

}  // namespace host
