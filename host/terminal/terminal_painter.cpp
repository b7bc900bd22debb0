#include "host/terminal/terminal_painter.h"

#include <string.h>

#include <algorithm>

#include "host/files/utf8.h"
#include "host/screen/colour.h"
#include "host/screen/font.h"
#include "host/screen/text_picture.h"
#include "host/terminal/half_cells.h"
#include "machine/machine.h"

namespace host {

ViewRect FitHalfBlocks(int columns, int rows) {
    ViewRect a;
    // w / 2h = 4 / 3 for cells twice as tall as wide.
    a.w = std::min(columns, rows * 8 / 3);
    a.h = std::min(rows, (a.w * 3 + 4) / 8);
    if (a.w < 1) a.w = 1;
    if (a.h < 1) a.h = 1;
    a.x = (columns - a.w) / 2;
    a.y = (rows - a.h) / 2;
    if (a.x < 0) a.x = 0;
    if (a.y < 0) a.y = 0;
    return a;
}

namespace {

uint32_t Rgb(const uint8_t* dac, int entry) { return DacRgb(dac + entry * 3); }

// Nothing cropped: in a terminal too small, one line saying what is needed,
// in the terminal's own colours.
void TooSmallCells(int columns, int rows, std::vector<TerminalCell>& cells) {
    std::string line = "Needs " + std::to_string(kTerminalColumnsNeeded) + " x " + std::to_string(kTerminalRowsNeeded) +
                       "; the terminal is " + std::to_string(columns) + " x " + std::to_string(rows);
    if (static_cast<int>(line.size()) > columns)
        line = std::to_string(kTerminalColumnsNeeded) + "x" + std::to_string(kTerminalRowsNeeded) + " needed";
    if (static_cast<int>(line.size()) > columns) line.resize(static_cast<size_t>(std::max(columns, 0)));
    int x = (columns - static_cast<int>(line.size())) / 2, y = (rows - 1) / 2;
    for (size_t i = 0; i < line.size(); ++i)
        cells[static_cast<size_t>(y) * columns + x + i].character = static_cast<uint8_t>(line[i]);
}

}  // namespace

bool PlaceImage(int columns, int rows, ImagePlacement& place) {
    place.scale = 0;
    const int cw = place.cellWidth, ch = place.cellHeight;
    if (cw <= 0 || ch <= 0 || rows < 2) return false;
    for (int scale = std::min(columns * cw / 320, (rows - 1) * ch / 240); scale >= 1; --scale) {
        int w = (320 * scale + cw - 1) / cw, h = (240 * scale + ch - 1) / ch;
        if ((place.maxWidth >= 0 && w * cw > place.maxWidth) || (place.maxHeight >= 0 && h * ch > place.maxHeight))
            continue;
        place.scale = scale;
        place.cells = {(columns - w + 1) / 2, (rows - 1 - h + 1) / 2, w, h};
        place.width = w * cw;
        place.height = h * ch;
        // The picture at the image's top left, at a cell's corner: the
        // rest of the last cells is border.
        place.left = place.top = 0;
        return true;
    }
    return false;
}

void ScreenCells(const pc::Machine& machine, uint32_t frame, int columns, int rows, std::vector<TerminalCell>& cells,
                 int& cursorRow, int& cursorColumn, ImagePlacement* image) {
    cells.assign(static_cast<size_t>(columns) * rows, TerminalCell());
    cursorRow = cursorColumn = -1;
    if (columns < kTerminalColumnsNeeded || rows < kTerminalRowsNeeded) {
        TooSmallCells(columns, rows, cells);
        return;
    }
    const uint8_t* dac = machine.Dac();
    // Around the screen: the border the PC would show, the overscan register
    // through the DAC.
    const uint32_t overscan = Rgb(dac, machine.PaletteRegs()[16]);
    for (TerminalCell& cell : cells) cell.foreground = cell.background = overscan;
    if (machine.InMode13() && image && PlaceImage(columns, rows, *image)) {
        const ViewRect& a = image->cells;
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) cells[static_cast<size_t>(y) * columns + x].character = kImageCell;
        return;
    }
    if (machine.InMode13()) {
        ViewRect a = FitHalfBlocks(columns, rows);
        std::vector<uint32_t> halves;
        HalfCellColours(machine, frame, a.w, a.h, halves);
        for (int y = 0; y < a.h && a.y + y < rows; ++y) {
            for (int x = 0; x < a.w && a.x + x < columns; ++x) {
                TerminalCell& cell = cells[static_cast<size_t>(a.y + y) * columns + a.x + x];
                uint32_t upper = halves[static_cast<size_t>(2 * y) * a.w + x];
                uint32_t lower = halves[static_cast<size_t>(2 * y + 1) * a.w + x];
                if (upper == lower) {
                    cell.character = ' ';
                    cell.foreground = cell.background = lower;
                } else {
                    cell.character = 0x2580;  // upper half block
                    cell.foreground = upper;
                    cell.background = lower;
                }
            }
        }
        return;
    }
    if (!machine.InTextMode()) return;
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = Rgb(dac, machine.PaletteRegs()[i] & 0x3F);
    bool blinkOn = BlinkingShownAt(frame);
    const int left = (columns - machine.TextColumns()) / 2, top = (rows - pc::Machine::kTextRows) / 2;
    for (int r = 0; r < pc::Machine::kTextRows; ++r) {
        for (int c = 0; c < machine.TextColumns(); ++c) {
            uint16_t value = machine.TextCell(r, c);
            uint8_t ch = static_cast<uint8_t>(value & 0xFF), attribute = static_cast<uint8_t>(value >> 8);
            TerminalCell& cell = cells[static_cast<size_t>(top + r) * columns + left + c];
            cell.background = colours[(attribute >> 4) & 0x07];
            cell.foreground = ((attribute & 0x80) && !blinkOn) ? cell.background : colours[attribute & 0x0F];
            cell.character = (ch == 0 || ch == 0xFF) ? ' ' : kPcCharacterUnicode[ch];
            if (cell.character == ' ') cell.foreground = cell.background;
        }
    }
    if (machine.CursorRow() < pc::Machine::kTextRows && machine.CursorColumn() < machine.TextColumns()) {
        cursorRow = top + machine.CursorRow();
        cursorColumn = left + machine.CursorColumn();
    }
}

namespace {

// The numbers 0 to 255 in decimal, for colour codes without a formatter.
struct DecimalTable {
    char text[256][4];
    uint8_t length[256];
    DecimalTable() {
        for (int i = 0; i < 256; ++i) {
            int n = 0;
            if (i >= 100) text[i][n++] = static_cast<char>('0' + i / 100);
            if (i >= 10) text[i][n++] = static_cast<char>('0' + i / 10 % 10);
            text[i][n++] = static_cast<char>('0' + i % 10);
            length[i] = static_cast<uint8_t>(n);
        }
    }
};
const DecimalTable kDecimal;

// The painter writes into a buffer it has made room in for the worst case
// (kCellBytes a cell), each piece with a pointer, no string appends.
constexpr size_t kCellBytes = 80;

inline char* Put(char* p, const char* text, size_t n) {
    memcpy(p, text, n);
    return p + n;
}

char* PutDecimal(char* p, int value) {
    if (value >= 0 && value < 256) return Put(p, kDecimal.text[value], kDecimal.length[value]);
    char buf[16];
    int n = 0;
    unsigned v = static_cast<unsigned>(value);
    do buf[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0) *p++ = buf[--n];
    return p;
}

char* PutUtf8(char* p, uint32_t c) {
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// 38 or 48 with a colour at `depth`, or the terminal's own (39, 49): the
// same parameters as AppendSgrColour.
char* PutColour(char* p, int which, uint32_t colour, ColourDepth depth) {
    if (colour == kTerminalDefault) return Put(p, which == 38 ? "39" : "49", 2);
    if (depth == ColourDepth::k24Bit) {
        p = Put(p, which == 38 ? "38;2;" : "48;2;", 5);
        p = Put(p, kDecimal.text[(colour >> 16) & 0xFF], kDecimal.length[(colour >> 16) & 0xFF]);
        *p++ = ';';
        p = Put(p, kDecimal.text[(colour >> 8) & 0xFF], kDecimal.length[(colour >> 8) & 0xFF]);
        *p++ = ';';
        return Put(p, kDecimal.text[colour & 0xFF], kDecimal.length[colour & 0xFF]);
    }
    if (depth == ColourDepth::k256) {
        p = Put(p, which == 38 ? "38;5;" : "48;5;", 5);
        return PutDecimal(p, Nearest256(colour));
    }
    // The bright eight are 90-97 and 100-107.
    int ansi = Nearest16(colour);
    int base = which == 38 ? (ansi & 8 ? 90 : 30) : (ansi & 8 ? 100 : 40);
    return PutDecimal(p, base + (ansi & 7));
}

size_t ColourLength(uint32_t colour, ColourDepth depth) {
    if (colour == kTerminalDefault) return 2;
    if (depth == ColourDepth::k256) return 5 + kDecimal.length[Nearest256(colour)];
    if (depth == ColourDepth::k16) return Nearest16(colour) & 8 ? 3 : 2;
    return 7 + kDecimal.length[(colour >> 16) & 0xFF] + kDecimal.length[(colour >> 8) & 0xFF] +
           kDecimal.length[colour & 0xFF];
}

constexpr uint32_t kUpperHalf = 0x2580, kLowerHalf = 0x2584, kFullBlock = 0x2588;

// One way to show a cell: the character and the colours it needs (a blank
// needs no foreground, a full block no background).
struct Drawing {
    uint32_t character;
    bool needsForeground, needsBackground;
    uint32_t foreground, background;
};

// The bytes of the colour code that `d` needs after `foreground` and
// `background`, and of its character.
size_t Cost(const Drawing& d, int64_t foreground, int64_t background, ColourDepth depth) {
    bool fg = d.needsForeground && foreground != d.foreground;
    bool bg = d.needsBackground && background != d.background;
    size_t n = d.character < 0x80 ? 1 : 3;
    if (fg || bg)
        n += 3 + (fg ? ColourLength(d.foreground, depth) : 0) + (bg ? ColourLength(d.background, depth) : 0) +
             (fg && bg);
    return n;
}

// The cheapest way to show `want` after the colours now set: a half block
// either way up, a colour all over as a blank or as a full block.
Drawing Cheapest(const TerminalCell& want, int64_t foreground, int64_t background, ColourDepth depth) {
    Drawing as = {want.character, want.character != ' ', true, want.foreground, want.background};
    Drawing other = as;
    if (want.character == kUpperHalf || want.character == kLowerHalf) {
        // Neither colour set: either way needs both, as many bytes.
        if (foreground != want.foreground && foreground != want.background && background != want.foreground &&
            background != want.background)
            return as;
        other = {want.character == kUpperHalf ? kLowerHalf : kUpperHalf, true, true, want.background, want.foreground};
    } else if (want.character == ' ' && want.background != kTerminalDefault) {
        // A full block is the longer character: only worth it when its
        // colour is the foreground already and not the background.
        if (foreground != want.background) return as;
        other = {kFullBlock, true, false, want.background, want.background};
    } else {
        return as;
    }
    return Cost(other, foreground, background, depth) < Cost(as, foreground, background, depth) ? other : as;
}

// Where the terminal's cursor is (column -1: not known) and the colours it
// has set (-1: not known).
struct Pen {
    int row = -1, column = -1;
    int64_t foreground = -1, background = -1;
};

char* DrawCell(int r, int c, int columns, const TerminalCell& want, ColourDepth depth, Pen& pen, char* p) {
    if (r == pen.row && pen.column >= 0 && c != pen.column) {
        // Along the row: over the cells that stay, forward or back.
        int by = c > pen.column ? c - pen.column : pen.column - c;
        *p++ = '\x1b';
        *p++ = '[';
        if (by > 1) p = PutDecimal(p, by);
        *p++ = c > pen.column ? 'C' : 'D';
    } else if (r != pen.row || c != pen.column) {
        *p++ = '\x1b';
        *p++ = '[';
        p = PutDecimal(p, r + 1);
        *p++ = ';';
        p = PutDecimal(p, c + 1);
        *p++ = 'H';
    }
    Drawing d = Cheapest(want, pen.foreground, pen.background, depth);
    bool newForeground = d.needsForeground && pen.foreground != d.foreground;
    bool newBackground = d.needsBackground && pen.background != d.background;
    if (newForeground || newBackground) {
        *p++ = '\x1b';
        *p++ = '[';
        if (newForeground) {
            p = PutColour(p, 38, d.foreground, depth);
            pen.foreground = d.foreground;
        }
        if (newBackground) {
            if (newForeground) *p++ = ';';
            p = PutColour(p, 48, d.background, depth);
            pen.background = d.background;
        }
        *p++ = 'm';
    }
    p = PutUtf8(p, d.character);
    pen.row = r;
    // Line wrap is off: after the last column the cursor stays put. Some
    // terminals draw the PC's symbols (smileys, card suits) two columns
    // wide: after one the next cell is addressed afresh.
    bool narrow = d.character < 0x2000 || (d.character >= 0x2500 && d.character < 0x25A0);
    pen.column = c + 1 < columns && narrow ? c + 1 : -1;
    return p;
}

uint64_t PairKey(uint32_t a, uint32_t b) { return static_cast<uint64_t>(a) << 32 | b; }

size_t Hash(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40); }

}  // namespace

void TerminalPainter::Forget(const ViewRect& area) {
    TerminalCell unknown;
    unknown.character = kImageCell - 1;  // no cell is this
    for (int y = std::max(0, area.y); y < std::min(rows_, area.y + area.h); ++y)
        for (int x = std::max(0, area.x); x < std::min(columns_, area.x + area.w); ++x)
            shown_[static_cast<size_t>(y) * columns_ + x] = unknown;
}

void TerminalPainter::Reset(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    shown_.assign(static_cast<size_t>(columns) * rows, TerminalCell());
    changedAt_.assign(shown_.size(), -1);
    known_ = false;
    cursorShown_ = true;
}

int TerminalPainter::ColourSlotOf(uint32_t colour) {
    const uint32_t key = stamp_ << 25 | colour;
    size_t mask = colours_.size() - 1;
    for (size_t i = Hash(colour) & mask;; i = (i + 1) & mask) {
        ColourSlot& slot = colours_[i];
        if (slot.key >> 25 != stamp_) {
            slot = {key, -1};
            return static_cast<int>(i);
        }
        if (slot.key == key) return static_cast<int>(i);
    }
}

void TerminalPainter::Link(int group, int slot, bool asA) {
    Group& g = groups_[static_cast<size_t>(group)];
    int& head = colours_[static_cast<size_t>(slot)].head;
    (asA ? g.nextA : g.nextB) = head;
    (asA ? g.slotA : g.slotB) = slot;
    head = group;
}

int TerminalPainter::GroupOf(uint32_t a, uint32_t b) {
    size_t mask = pairs_.size() - 1;
    for (size_t i = Hash(PairKey(a, b)) & mask;; i = (i + 1) & mask) {
        PairSlot& slot = pairs_[i];
        if (slot >> 24 != stamp_) {
            int group = static_cast<int>(groups_.size());
            slot = stamp_ << 24 | static_cast<uint32_t>(group);
            groups_.push_back({a, b, 0, 0, -1, -1, -1, -1, false});
            Link(group, ColourSlotOf(a), true);
            if (b != a) Link(group, ColourSlotOf(b), false);
            return group;
        }
        int group = static_cast<int>(slot & 0xFFFFFF);
        const Group& g = groups_[static_cast<size_t>(group)];
        if (g.a == a && g.b == b) return group;
    }
}

int TerminalPainter::FirstUndone(int slot) {
    ColourSlot& s = colours_[static_cast<size_t>(slot)];
    // Groups drawn are dropped from the front as they are met: each list is
    // walked once over the frame.
    while (s.head >= 0 && groups_[static_cast<size_t>(s.head)].done) {
        const Group& g = groups_[static_cast<size_t>(s.head)];
        s.head = g.slotA == slot ? g.nextA : g.nextB;
    }
    return s.head;
}

// Pair of colours by pair: each pair's colours set once, the cursor moving
// more instead. The next pair is the one of the cell to the right of the
// last drawn when that shares a colour with the pen (no cursor move, one
// colour code), else one that shares a colour with the last pair, else
// that cell's all the same (no cursor move), else the first left: along
// a row of cells that all differ this is the row left to right.
size_t TerminalPainter::ByColour(const std::vector<TerminalCell>& cells, char* out) {
    if (changed_.size() >= 1u << 24) {
        // More than a group number holds (no terminal is that large): in order.
        Pen pen;
        char* p = out;
        for (int i : changed_)
            p = DrawCell(i / columns_, i % columns_, columns_, cells[static_cast<size_t>(i)], depth_, pen, p);
        return static_cast<size_t>(p - out);
    }
    // At most one pair a changed cell and two colours a pair, each table
    // larger than that: they never fill.
    size_t size = 16;
    while (size < 2 * changed_.size() + 1) size *= 2;
    if (pairs_.size() < size || colours_.size() < size || ++stamp_ >= 128) {
        if (pairs_.size() < size) pairs_.resize(size);
        if (colours_.size() < size) colours_.resize(size);
        std::fill(pairs_.begin(), pairs_.end(), 0);
        std::fill(colours_.begin(), colours_.end(), ColourSlot{0, -1});
        stamp_ = 1;
    }
    groups_.clear();
    groupOf_.resize(changed_.size());
    uint32_t lastA = 0, lastB = 0;
    int lastGroup = -1;
    for (size_t k = 0; k < changed_.size(); ++k) {
        const TerminalCell& cell = cells[static_cast<size_t>(changed_[k])];
        if (cell.character == ' ') {
            groupOf_[k] = -1;
            continue;
        }
        uint32_t a = std::min(cell.foreground, cell.background), b = std::max(cell.foreground, cell.background);
        // Neighbours often have the same pair: no need to look it up again.
        if (lastGroup < 0 || a != lastA || b != lastB) {
            lastGroup = GroupOf(a, b);
            lastA = a;
            lastB = b;
        }
        groupOf_[k] = lastGroup;
    }
    for (size_t k = 0; k < changed_.size(); ++k) {
        if (groupOf_[k] >= 0) continue;
        uint32_t colour = cells[static_cast<size_t>(changed_[k])].background;
        int head = colours_[static_cast<size_t>(ColourSlotOf(colour))].head;
        groupOf_[k] = head >= 0 ? head : GroupOf(colour, colour);
    }
    // The cells of each group in screen order.
    for (size_t k = 0; k < changed_.size(); ++k) ++groups_[static_cast<size_t>(groupOf_[k])].count;
    int start = 0;
    for (Group& g : groups_) {
        g.start = start;
        start += g.count;
        g.count = 0;
    }
    byColour_.resize(changed_.size());
    placeOf_.resize(changed_.size());
    for (size_t k = 0; k < changed_.size(); ++k) {
        Group& g = groups_[static_cast<size_t>(groupOf_[k])];
        placeOf_[k] = g.start + g.count++;
        byColour_[static_cast<size_t>(placeOf_[k])] = changed_[k];
        changedAt_[static_cast<size_t>(changed_[k])] = static_cast<int>(k);
    }
    Pen pen;
    char* p = out;
    size_t next = 0;
    int last = -1, lastCell = -1;
    for (size_t drawn = 0; drawn < groups_.size(); ++drawn) {
        // The group of the cell to the right of the last one drawn, begun
        // there, needs no cursor move.
        int right = -1, from = -1;
        if (lastCell >= 0 && (lastCell + 1) % columns_ != 0) {
            int k = changedAt_[static_cast<size_t>(lastCell + 1)];
            if (k >= 0 && !groups_[static_cast<size_t>(groupOf_[k])].done) {
                right = groupOf_[k];
                from = placeOf_[k];
            }
        }
        int g = -1;
        if (right >= 0) {
            const Group& r = groups_[static_cast<size_t>(right)];
            if (r.a == pen.foreground || r.a == pen.background || r.b == pen.foreground || r.b == pen.background)
                g = right;
        }
        if (g < 0 && last >= 0) {
            const Group& before = groups_[static_cast<size_t>(last)];
            g = FirstUndone(before.slotA);
            if (g < 0 && before.slotB >= 0) g = FirstUndone(before.slotB);
        }
        if (g < 0) g = right;
        if (g < 0) {
            while (groups_[next].done) ++next;
            g = static_cast<int>(next);
        }
        Group& group = groups_[static_cast<size_t>(g)];
        group.done = true;
        last = g;
        // In screen order from where it begins, round to its first cells.
        int begin = g == right ? from : group.start, end = group.start + group.count;
        for (int k = begin; k < end; ++k) {
            lastCell = byColour_[static_cast<size_t>(k)];
            p = DrawCell(lastCell / columns_, lastCell % columns_, columns_, cells[static_cast<size_t>(lastCell)],
                         depth_, pen, p);
        }
        for (int k = group.start; k < begin; ++k) {
            lastCell = byColour_[static_cast<size_t>(k)];
            p = DrawCell(lastCell / columns_, lastCell % columns_, columns_, cells[static_cast<size_t>(lastCell)],
                         depth_, pen, p);
        }
    }
    for (int i : changed_) changedAt_[static_cast<size_t>(i)] = -1;
    return static_cast<size_t>(p - out);
}

void TerminalPainter::Paint(const std::vector<TerminalCell>& cells, int cursorRow, int cursorColumn, std::string& out) {
    if (cells.size() != shown_.size()) return;
    changed_.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].character == kImageCell) {
            shown_[i] = cells[i];
            continue;
        }
        if (!known_ || shown_[i] != cells[i]) changed_.push_back(static_cast<int>(i));
    }
    const size_t room = changed_.size() * kCellBytes;
    if (buffer_.size() < room) buffer_.resize(room);
    size_t n = ByColour(cells, buffer_.data());
    out.reserve(out.size() + n + 64);
    // The cursor is hidden while cells are drawn, and when it moves or
    // goes; a terminal is told so only while it shows one.
    const bool wanted = cursorRow >= 0 && cursorColumn >= 0;
    const bool moved = cursorRow != cursorRow_ || cursorColumn != cursorColumn_;
    if (cursorShown_ && (n > 0 || !known_ || !wanted || moved)) {
        out += "\x1b[?25l";
        cursorShown_ = false;
    }
    // CAN first: it ends any escape sequence a dropped frame left half written.
    if (!known_) out += "\x18\x1b[0m\x1b[2J";
    out.append(buffer_.data(), n);
    for (int i : changed_) shown_[static_cast<size_t>(i)] = cells[static_cast<size_t>(i)];
    known_ = true;
    if (wanted && !cursorShown_) {
        cursorShown_ = true;
        cursorRow_ = cursorRow;
        cursorColumn_ = cursorColumn;
        char buf[32];
        char* p = buf;
        *p++ = '\x1b';
        *p++ = '[';
        p = PutDecimal(p, cursorRow + 1);
        *p++ = ';';
        p = PutDecimal(p, cursorColumn + 1);
        *p++ = 'H';
        out.append(buf, static_cast<size_t>(p - buf));
        out += "\x1b[?25h";
    }
}

}  // namespace host
