// The terminal display: the emulated screen drawn with characters and
// colours (terminal_painter.h) on the terminal of standard output.
//  - a frame the terminal has not taken yet is dropped, not queued
//  - raw keyboard input: escape sequences, Alt and a key, ESC
//  - alternate screen, cursor, line wrap and termios given back on every
//    exit, before any signal that ends the process acts, and around
//    SIGTSTP/SIGCONT
#pragma once

#include <memory>
#include <string>

#include "host/screen/screen.h"

namespace host {

// Opens the terminal on standard output, in the colours `colors` names
// (--colors; empty: as the terminal says); null with the reason in `error`.
std::unique_ptr<Screen> OpenTerminal(const std::string& colors, std::string& error);

}  // namespace host
