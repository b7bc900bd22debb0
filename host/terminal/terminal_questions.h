// The round of questions that tells what a terminal can do, asked before
// the first frame in raw mode, and the choice of the terminal's graphics
// that follows from the answers.
//  - XTGETTCAP "RGB" and DECRQSS of a direct colour just set: 24-bit colour
//  - DECRQM ?1070: whether sixel colour registers can be shared
//  - XTSMGRAPHICS: the number of colour registers (now and at most), the
//    largest image
//  - OSC 4 for colours 0-15, OSC 11: the palette and the background
//  - the kitty graphics query
//  - DA1 last: terminals answer in order, so its answer ends the round
//    (or 100 ms do); sixel is its attribute 4
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/keymap.h"
#include "host/terminal/terminal_keys.h"

namespace host {

// No answer for a colour.
constexpr uint32_t kColourUnknown = 0x1000000;

struct TerminalCapabilities {
    bool answered = false;        // DA1 came back: every other answer came or never will
    std::vector<int> attributes;  // DA1's, after its "?"
    bool sixel = false;           // DA1 attribute 4
    bool directColour = false;    // XTGETTCAP RGB, or DECRQSS read "38:2"/"38;2" back
    // DECRPM of ?1070: 0 not known, 1 set (each image's own registers),
    // 2 reset (shared), 3 permanently set, 4 permanently reset. -1: no answer.
    int privateRegisters = -1;
    int registers = -1;                     // XTSMGRAPHICS: colour registers now (-1 not known)
    int maxRegisters = -1;                  // ... and at most
    int imageWidth = -1, imageHeight = -1;  // the largest image now, in pixels
    uint32_t palette[16] = {kColourUnknown, kColourUnknown, kColourUnknown, kColourUnknown,
                            kColourUnknown, kColourUnknown, kColourUnknown, kColourUnknown,
                            kColourUnknown, kColourUnknown, kColourUnknown, kColourUnknown,
                            kColourUnknown, kColourUnknown, kColourUnknown, kColourUnknown};
    uint32_t background = kColourUnknown;  // OSC 11, 0xRRGGBB
    std::string backgroundSpec;            // ... as the terminal wrote it ("rgb:ffff/ffff/ffff")
    int reverseVideo = -1;                 // DECRPM of ?5 (DECSCNM), as for ?1070
    bool kitty = false;                    // the kitty graphics query said OK
    int cellWidth = 0, cellHeight = 0;     // CSI 16 t's answer, in pixels (0: none)

    // Registers can be shared and 256 of them had: what palette mode needs.
    bool SharedRegisters() const { return privateRegisters == 1 || privateRegisters == 2 || privateRegisters == 4; }
    bool CanHave256Registers() const { return registers >= 256 || maxRegisters >= 256; }
};

// The questions, DA1 last. `askCellSize`: CSI 16 t too (when TIOCGWINSZ
// gives no pixels).
std::string TerminalQuestions(bool askCellSize);

// Reads one whole reply (from its ESC to its end, as TerminalKeyDecoder's
// KeepReplies gives them) into `caps`; true when it was DA1's, which ends
// the round. Replies it does not know change nothing.
bool ReadTerminalAnswer(const std::string& reply, TerminalCapabilities& caps);

// Asks the terminal on `fd` (raw, non-blocking), and reads its answers
// through `decoder` until DA1's or `timeoutMs` (100) pass; keys typed
// meanwhile go to `typed`. The cell size is the one TIOCGWINSZ gives, else
// CSI 16 t's. False when nothing could be written.
bool AskTerminal(int fd, TerminalKeyDecoder& decoder, TerminalCapabilities& caps, std::vector<PcKeystroke>& typed,
                 int timeoutMs = 100);

// What puts back what palette mode changes, as the questions found it:
// the register mode (DECSET/DECRST 1070), the number of registers.
std::string TerminalRestore(const TerminalCapabilities& caps);

// What makes the terminal draw its whole window again, so that pixels of
// colour registers just redefined show their new colours: xterm 379 shows
// a register's new colour only in cells it draws again (the cursor's, say)
// until something redraws the window. Setting the background (OSC 11) to
// the very colour it is does that and changes nothing else, but only when
// the colour's text differs from the last one set: so two spellings of it
// by turns ("rgb:ffff/ffff/ffff", "rgb:ff/ff/ff"). Without an answer to
// OSC 11, reverse video on and off (DECSCNM) when its state is known.
// Empty when neither is known; else the sequences to send by turns.
std::vector<std::string> TerminalRedraw(const TerminalCapabilities& caps);

// ---- the choice -----------------------------------------------------------

enum class TerminalGraphics { Auto, Palette, Sixel, Kitty, Cells };

// Reads --terminal-graphics's value ("auto", "palette", "sixel", "kitty",
// "cells").
bool ParseTerminalGraphics(const std::string& text, TerminalGraphics& mode);
const char* TerminalGraphicsName(TerminalGraphics mode);

// What the environment says around the answers.
struct GraphicsSetting {
    bool multiplexer = false;  // inside tmux or screen: TMUX, STY, or TERM naming them
    bool tearingBus = false;   // --bus=xt: a colour per line cannot be done with registers
};
// TMUX, STY and TERM of the environment.
bool InsideMultiplexer();

// The mode to run in: `asked` as it is unless Auto. Auto picks, in a
// multiplexer cells, else the first that the answers allow of: palette
// (registers shared, 256 of them, sixel; not on a tearing bus, where a
// colour per line cannot be done with registers), kitty (the graphics
// query answered OK), sixel (with 256 registers, or none said), cells.
// When an explicit choice is one the answers deny, `warning` gets one line
// saying so (it runs as asked all the same: the user may know better,
// through a passthrough).
TerminalGraphics ChooseTerminalGraphics(TerminalGraphics asked, const TerminalCapabilities& caps,
                                        const GraphicsSetting& setting, std::string& warning);

}  // namespace host
