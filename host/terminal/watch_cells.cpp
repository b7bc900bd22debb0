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

// `text` in lines of at most `width`, broken at spaces where it can be.
std::vector<std::string> Wrap(const std::string& text, int width) {
    std::vector<std::string> lines;
    const size_t w = static_cast<size_t>(std::max(width, 1));
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) break;
        size_t end = std::min(text.size(), at + w);
        if (end < text.size() && text[end] != ' ') {
            size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at) end = space;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

const char* const kTableCaption[kTableCaptionRows] = {"colour table", "* last upload"};
const char kKeyListTitle[] = "Ctrl-] and a key (the program never sees them):";
const char kPrefix[] = "Ctrl-] ";
constexpr int kKeyColumn = 6;  // "- / +" and a space

// A key of the list without the prefix, which the title names.
std::string Key(const KeyHelpLine& line) {
    std::string keys = line.keys;
    if (keys.compare(0, sizeof kPrefix - 1, kPrefix) == 0) keys.erase(0, sizeof kPrefix - 1);
    return keys;
}

}  // namespace

std::vector<std::string> KeyListLines(int width) {
    std::vector<std::string> lines = Wrap(kKeyListTitle, width);
    for (const KeyHelpLine& line : TerminalKeyHelp()) {
        std::string key = Key(line);
        key.resize(kKeyColumn, ' ');
        std::vector<std::string> action = Wrap(line.action, width - kKeyColumn);
        for (size_t i = 0; i < action.size(); ++i)
            lines.push_back((i == 0 ? key : std::string(kKeyColumn, ' ')) + action[i]);
    }
    return lines;
}

std::string KeyListLine() { return "Ctrl-] p pause f frame s step -/+ speed c table h keys"; }

TerminalWatchLayout LayOutTerminalWatch(int columns, int rows, bool table, bool keys) {
    TerminalWatchLayout l;
    // The status line takes the last row only when the 25 rows of a text
    // screen are left above it: an 80 x 25 terminal shows the whole screen.
    l.statusLine = rows > kTerminalRowsNeeded;
    l.screenRows = l.statusLine ? rows - 1 : rows;
    const int tableRows = kTableCaptionRows + kTableGrid;
    table = table && columns >= kTerminalTableColumns && rows >= kTerminalTableRows;
    const int keyRows = keys ? static_cast<int>(KeyListLines(kKeyListColumns).size()) : 0;
    bool keyPanel = keys && l.statusLine && columns >= kTerminalKeyListColumns && keyRows <= l.screenRows;
    l.keyLine = keys && !keyPanel && l.statusLine;
    // Both one above the other, a row between them, or the list in the
    // table's place while it is shown.
    if (table && keyPanel && tableRows + 1 + keyRows > l.screenRows) table = false;
    const int inner = std::max(table ? kTableGrid : 0, keyPanel ? kKeyListColumns : 0);
    if (inner == 0) {
        l.screenColumns = l.panelLeft = columns;
        return l;
    }
    l.margin = kScreenMargin;
    l.panelLeft = l.screenColumns = columns - kPanelGap - inner;
    const int height = (table ? tableRows : 0) + (table && keyPanel ? 1 : 0) + (keyPanel ? keyRows : 0);
    int top = (l.screenRows - height) / 2;
    const int left = l.panelLeft + kPanelGap;
    if (table) {
        l.table = {left + (inner - kTableGrid) / 2, top, kTableGrid, tableRows};
        top += tableRows + 1;
    }
    if (keyPanel) l.keys = {left, top, kKeyListColumns, keyRows};
    return l;
}

void WatchCells(const pc::Machine& machine, const WatchState& watch, uint32_t frame, int columns, int rows,
                std::vector<TerminalCell>& cells, int& cursorRow, int& cursorColumn, ImagePlacement* image) {
    const TerminalWatchLayout l = LayOutTerminalWatch(columns, rows, watch.TableShown(), watch.KeyHelpShown());
    const int screenColumns = l.screenColumns, screenRows = l.screenRows, margin = l.margin;
    const int shownColumns = l.ScreenColumnsShown();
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
            // The free columns take the border's colour.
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
    // The panel paints its own background: on a light terminal its default
    // colour would show around the table.
    for (int r = 0; r < screenRows; ++r)
        for (int c = l.panelLeft; c < columns; ++c) put(r, c, ' ', grey, dark);
    if (l.table.w > 0) {
        for (int i = 0; i < kTableCaptionRows; ++i) write(l.table.y + i, l.table.x, kTableCaption[i], grey, dark);
        const uint8_t* dac = watch.ShownDac();
        for (int e = 0; e < 256; ++e) {
            int r = l.table.y + kTableCaptionRows + e / kTableGrid, c = l.table.x + e % kTableGrid;
            uint32_t mark = Light(dac, e) ? 0x000000 : 0xFFFFFF;
            put(r, c, watch.LastUploaded(e) ? '*' : ' ', mark, DacRgb(dac + e * 3));
        }
    }
    if (l.keys.w > 0) {
        const uint32_t box = 0x10121C;
        const std::vector<std::string> lines = KeyListLines(l.keys.w);
        for (int r = 0; r < l.keys.h; ++r) {
            for (int c = 0; c < l.keys.w; ++c) put(l.keys.y + r, l.keys.x + c, ' ', grey, box);
            write(l.keys.y + r, l.keys.x, lines[static_cast<size_t>(r)], grey, box);
        }
    }
    if (l.table.w > 0 && machine.InMode13() && shownColumns >= kTerminalColumnsNeeded &&
        screenRows >= kTerminalRowsNeeded) {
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
    if (l.keyLine) {
        status = KeyListLine();
    } else {
        if (watch.TableShown() && l.table.w == 0 && l.keys.w == 0) {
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
    }
    if (l.statusLine) {
        for (int c = 0; c < columns; ++c) put(rows - 1, c, ' ', grey, dark);
        write(rows - 1, 0, status, grey, dark);
    }
    if (cursorRow >= screenRows) cursorRow = cursorColumn = -1;
}

}  // namespace host
