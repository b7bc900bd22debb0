// The terminal: the emulated screen drawn with characters and 24-bit colour.
//  - text modes cell for cell, colours through the palette registers and
//    the DAC, the terminal's cursor where the emulated cursor is
//  - mode 13h as upper-half blocks (two pixels a cell) fitted at 4:3
//  - only the cells that changed are written, colour codes only where they
//    change; a frame the terminal has not taken yet is dropped, not queued
//  - raw keyboard input, ESC told from escape sequences by a short timeout
//  - alternate screen, cursor, line wrap and termios given back on every
//    exit, on SIGQUIT and fatal signals, and around SIGTSTP/SIGCONT
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "host/display.h"

namespace host {

// Opens the terminal on standard output; null with the reason in `error`.
std::unique_ptr<Screen> OpenTerminal(std::string& error);

// The terminal's own colour, for cells outside the emulated screen.
constexpr uint32_t kTerminalDefault = 0x1000000;

// One terminal cell: a Unicode character with 0xRRGGBB colours. A blank's
// foreground does not show, so it is kept equal to the background.
struct TerminalCell {
    uint32_t character = ' ';
    uint32_t foreground = kTerminalDefault;
    uint32_t background = kTerminalDefault;
    bool operator==(const TerminalCell& o) const {
        return character == o.character && foreground == o.foreground && background == o.background;
    }
    bool operator!=(const TerminalCell& o) const { return !(*this == o); }
};

// Where mode 13h goes in a terminal of columns x rows: 4:3 for cells about
// twice as tall as wide, each cell two pixels high (160 x 50 cells for 160 x 50).
struct CellArea {
    int x, y, w, h;
};
CellArea FitHalfBlocks(int columns, int rows);

// The machine's screen as the cells of a columns x rows terminal; the
// cursor's cell, or -1 when no cursor shows.
void ScreenCells(const pc::Machine& machine, uint32_t frame, int columns, int rows,
                 std::vector<TerminalCell>& cells, int& cursorRow, int& cursorColumn);

// Writes what changed between the cells the terminal shows and new ones.
class TerminalPainter {
public:
    // A new size, or a screen of unknown content: the next paint writes all.
    void Reset(int columns, int rows);
    void Paint(const std::vector<TerminalCell>& cells, int cursorRow, int cursorColumn, std::string& out);

private:
    int columns_ = 0, rows_ = 0;
    std::vector<TerminalCell> shown_;
    bool known_ = false;
};

void AppendUtf8(uint32_t character, std::string& out);

}  // namespace host
