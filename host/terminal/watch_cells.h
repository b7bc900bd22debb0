// The terminal's cells with the watch controls' own: the colour table and
// the key list in a panel beside the screen, the status line under it, in
// cells. Nothing is ever drawn over the screen.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/watch_state.h"
#include "host/terminal/terminal_painter.h"

namespace host {

// The colour table: 16 x 16 cells, one an entry, each in the entry's colour
// (a '*' on it when the last upload wrote it), under a caption of two lines.
constexpr int kTableGrid = 16, kTableCaptionRows = 2;
// The key list beside the screen: its lines this wide.
constexpr int kKeyListColumns = 28;
// A panel beside the screen begins with a free column, and the screen
// keeps a column free on either side, where a torn frame's line is marked.
constexpr int kPanelGap = 1, kScreenMargin = 1;
// The table is shown from this size up: the text screen's 80 x 25 beside
// it, and the status line under them.
constexpr int kTerminalTableColumns = kTerminalColumnsNeeded + 2 * kScreenMargin + kPanelGap + kTableGrid;
constexpr int kTerminalTableRows = kTerminalRowsNeeded + 1;
// The key list goes beside the screen from this width; in a narrower
// terminal it takes the status line, in one line.
constexpr int kTerminalKeyListColumns = kTerminalColumnsNeeded + 2 * kScreenMargin + kPanelGap + kKeyListColumns;

// Where everything goes in a terminal of columns x rows.
struct TerminalWatchLayout {
    // The screen (ScreenCells) in the top left: `screenColumns` with a free
    // column of `margin` on either side, `screenRows` tall.
    int screenColumns = 0, screenRows = 0, margin = 0;
    // The panel: its columns from `panelLeft` to the right edge, the rows
    // of the screen. The table (caption and grid) and the key list in it,
    // each w == 0 when not shown. The key list takes the table's place when
    // both do not fit one above the other.
    int panelLeft = 0;
    ViewRect table{0, 0, 0, 0}, keys{0, 0, 0, 0};
    bool statusLine = false;  // the last row
    bool keyLine = false;     // the key list in one line, on the status line
    int ScreenColumnsShown() const { return screenColumns - 2 * margin; }
};
TerminalWatchLayout LayOutTerminalWatch(int columns, int rows, bool table, bool keys);

// The key list's lines as the panel shows them, `width` wide.
std::vector<std::string> KeyListLines(int width);
// The key list in one line, for the status line.
std::string KeyListLine();

// The terminal's cells with the watch's own, as LayOutTerminalWatch puts
// them. `image`: as ScreenCells takes it, its cells given back in the
// terminal's columns and rows.
void WatchCells(const pc::Machine& machine, const WatchState& watch, uint32_t frame, int columns, int rows,
                std::vector<TerminalCell>& cells, int& cursorRow, int& cursorColumn, ImagePlacement* image = nullptr);

}  // namespace host
