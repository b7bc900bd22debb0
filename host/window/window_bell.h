// The window's bell: a short 800 Hz tone through SDL's audio, silent where
// there is no sound server or card.
#pragma once

#include <SDL2/SDL.h>

namespace host {

class WindowBell {
public:
    WindowBell() = default;
    ~WindowBell() { Close(); }
    WindowBell(const WindowBell&) = delete;
    WindowBell& operator=(const WindowBell&) = delete;

    // A tenth of a second of the tone, unless one is still sounding. The
    // audio device is opened at the first ring.
    void Ring();
    // A tone rung just before the end is still heard, then the device is
    // closed (before SDL itself goes).
    void Close();

private:
    SDL_AudioDeviceID audio_ = 0;
    bool failed_ = false;
};

}  // namespace host
