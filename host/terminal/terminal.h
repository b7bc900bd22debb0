// The terminal display: the emulated screen drawn with characters and
// colours (terminal_painter.h) on the terminal of standard output.
//  - a frame the terminal has not taken yet is dropped, not queued
//  - raw keyboard input: escape sequences, Alt and a key, ESC; the
//    terminal's replies dropped
//  - palette mode: the picture as one sixel image whose colour registers
//    are the DAC, updated at each retrace for the entries that changed
//  - alternate screen, cursor, line wrap and termios given back on every
//    exit, before any signal that ends the process acts, and around
//    SIGTSTP/SIGCONT
#pragma once

#include <memory>
#include <string>

#include "host/screen/screen.h"
#include "host/terminal/terminal_questions.h"

namespace host {

struct TerminalSettings {
    std::string colors;                                  // --colors; empty: as the terminal says
    TerminalGraphics graphics = TerminalGraphics::Auto;  // --terminal-graphics
    bool tearingBus = false;                             // --bus=xt
};

// Opens the terminal on standard output: asks it what it can do, then
// shows the screen in the graphics and colours chosen from `settings` and
// the answers (terminal_questions.h); null with the reason in `error`.
std::unique_ptr<Screen> OpenTerminal(const TerminalSettings& settings, std::string& error);
// The same with only --colors given.
std::unique_ptr<Screen> OpenTerminal(const std::string& colors, std::string& error);

}  // namespace host
