// The terminal's cells with the watch controls' own: the colour table beside
// the screen, the status line under it and the key list over it, in cells.
#pragma once

#include <stdint.h>

#include <vector>

#include "host/screen/watch_state.h"
#include "host/terminal/terminal_painter.h"

namespace host {

// The grid needs 34 columns beside a picture that keeps its 4:3 shape; it
// is shown from this size up.
constexpr int kTerminalTableColumns = 120;
constexpr int kTerminalTableRows = 30;

// The terminal's cells with the watch's own: the screen in what is left of
// the terminal, the status line on the last row, the grid at the right when
// it fits and is on, the key list over the screen when on. `image`: as
// ScreenCells takes it, its cells given back in the terminal's columns and
// rows.
void WatchCells(const pc::Machine& machine, const WatchState& watch, uint32_t frame, int columns, int rows,
                std::vector<TerminalCell>& cells, int& cursorRow, int& cursorColumn, ImagePlacement* image = nullptr);

}  // namespace host
