// What a key pressed in the window means: a PC key for the program, or one
// of the launcher's own (the watch controls, full screen, F12's picture),
// which a PC keyboard never gives a program.
#pragma once

#include <SDL2/SDL.h>

#include "host/screen/keymap.h"
#include "host/screen/watch_state.h"

namespace host {

struct WindowKeyMeaning {
    enum class Kind { Nothing, FullScreen, Watch, SaveScreen, Type };
    Kind kind = Kind::Nothing;
    WatchAction action = WatchAction::NoAction;  // Watch
    bool repeats = false;                        // Watch: a held key repeats it
    PcKeystroke stroke{};                        // Type
};

// The meaning of `key`; text keys mean Nothing here (they come as text).
WindowKeyMeaning MeaningOf(const SDL_Keysym& key);

}  // namespace host
