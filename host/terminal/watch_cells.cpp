#include "host/terminal/watch_cells.h"

#include <stdio.h>

#include <algorithm>
#include <string>

#include "host/screen/colour.h"
#include "machine/machine.h"

namespace host {

namespace {

// Black or white, whichever stands out against the colour.
bool Light(const uint8_t* dac, int entry) {
    return dac[entry * 3] * 3 + dac[entry * 3 + 1] * 6 + dac[entry * 3 + 2] > 63 * 10 / 2;
}

}  // namespace

void WatchCells(const pc::Machine& machine, const WatchState& watch, uint32_t frame, int columns, int rows,
                std::vector<TerminalCell>& cells, int& cursorRow, int& cursorColumn, ImagePlacement* image) {
    bool grid = watch.TableShown() && columns >= kTerminalTableColumns && rows >= kTerminalTableRows;
    int screenColumns = grid ? columns - 34 : columns;
    // The status line takes the last row only when the 25 rows of a text
    // screen are left above it: an 80 x 25 terminal shows the whole screen.
    bool statusLine = rows > kTerminalRowsNeeded;
    int screenRows = statusLine ? rows - 1 : rows;
    // Beside the table the screen keeps a column free on either side, where
    // a torn frame's line is marked; the columns take the border's colour.
    const int margin = grid ? 1 : 0;
    const int shownColumns = screenColumns - 2 * margin;
    std::vector<TerminalCell> screen;
    ScreenCells(machine, frame, shownColumns, screenRows, screen, cursorRow, cursorColumn, image);
    if (cursorColumn >= 0) cursorColumn += margin;
    if (image && image->scale > 0) image->cells.x += margin;
    cells.assign(static_cast<size_t>(columns) * rows, TerminalCell());
    for (int r = 0; r < screenRows && r < rows; ++r) {
        auto from = screen.begin() + static_cast<size_t>(r) * shownColumns;
        auto to = cells.begin() + static_cast<size_t>(r) * columns;
        std::copy(from, from + shownColumns, to + margin);
        if (margin) {
            TerminalCell border = *from;
            border.character = ' ';
            border.foreground = border.background;
            to[0] = to[screenColumns - 1] = border;
        }
    }
    auto put = [&](int r, int c, uint32_t ch, uint32_t fg, uint32_t bg) {
        if (r < 0 || c < 0 || r >= rows || c >= columns) return;
        TerminalCell& cell = cells[static_cast<size_t>(r) * columns + c];
        cell.character = ch;
        cell.foreground = ch == ' ' ? bg : fg;
        cell.background = bg;
    };
    auto write = [&](int r, int c, const std::string& text, uint32_t fg, uint32_t bg) {
        for (size_t i = 0; i < text.size() && c + static_cast<int>(i) < columns; ++i)
            put(r, c + static_cast<int>(i), static_cast<uint8_t>(text[i]), fg, bg);
    };
    const uint32_t grey = 0xC0C0C0, dark = 0x000000;
    if (grid) {
        // The panel paints its own background: on a light terminal its
        // default colour would show around the grid.
        for (int r = 0; r < screenRows; ++r)
            for (int c = screenColumns; c < columns; ++c) put(r, c, ' ', grey, dark);
        const uint8_t* dac = watch.ShownDac();
        int left = columns - 33, top = (screenRows - 17) / 2;
        write(top, left, "colour table (* last upload)", grey, dark);
        for (int e = 0; e < 256; ++e) {
            int r = top + 1 + e / 16, c = left + (e % 16) * 2;
            uint32_t rgb = DacRgb(dac + e * 3);
            uint32_t mark = Light(dac, e) ? 0x000000 : 0xFFFFFF;
            put(r, c, watch.LastUploaded(e) ? '*' : ' ', mark, rgb);
            put(r, c + 1, ' ', mark, rgb);
        }
    }
    if (grid && machine.InMode13() && shownColumns >= kTerminalColumnsNeeded && screenRows >= kTerminalRowsNeeded) {
        // A frame that tore: its line marked on both sides of the picture.
        int line = watch.StatusNow().uploadEndLine;
        ViewRect a = FitHalfBlocks(shownColumns, screenRows);
        if (line >= 0 && line < pc::kPictureLines && a.h > 0) {
            int r = a.y + line * a.h / pc::kPictureLines;
            int left = margin + a.x - 1, right = margin + a.x + a.w;
            const uint32_t red = 0xFF4040;
            put(r, left, 0x25B6, red, cells[static_cast<size_t>(r) * columns + left].background);
            put(r, right, 0x25C0, red, cells[static_cast<size_t>(r) * columns + right].background);
        }
    }
    std::string status;
    if (watch.TableShown() && !grid) {
        char why[96];
        snprintf(why, sizeof why, "colour table: needs %d x %d, this is %d x %d  ", kTerminalTableColumns,
                 kTerminalTableRows, columns, rows);
        status = why;
    }
    const std::string keys = "   Ctrl-] h: keys";
    size_t room = static_cast<size_t>(std::max(0, columns)) > status.size() ? columns - status.size() : 0;
    std::string line = FormatStatus(watch.StatusNow());
    if (line.size() + keys.size() <= room)
        line += keys;
    else
        line = FormatStatus(watch.StatusNow(), room);
    status += line;
    if (statusLine) {
        for (int c = 0; c < columns; ++c) put(rows - 1, c, ' ', grey, dark);
        write(rows - 1, 0, status, grey, dark);
    }
    if (watch.KeyHelpShown()) {
        const std::vector<KeyHelpLine>& lines = TerminalKeyHelp();
        int top = std::max(0, (screenRows - static_cast<int>(lines.size()) - 2) / 2);
        int left = std::max(0, (screenColumns - 60) / 2);
        const uint32_t box = 0x10121C;
        for (int r = 0; r < static_cast<int>(lines.size()) + 2; ++r)
            for (int c = 0; c < 60; ++c) put(top + r, left + c, ' ', grey, box);
        write(top, left + 2, "Launcher keys (the program never sees them)", grey, box);
        for (size_t i = 0; i < lines.size(); ++i) {
            write(top + 1 + static_cast<int>(i), left + 2, lines[i].keys, grey, box);
            write(top + 1 + static_cast<int>(i), left + 18, lines[i].action, grey, box);
        }
    }
    if (cursorRow >= screenRows) cursorRow = cursorColumn = -1;
}

}  // namespace host
