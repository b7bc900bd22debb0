// The terminal display's drawing, apart from the terminal itself: the
// emulated screen as terminal cells with 24-bit colours, and the writing of
// what changed between two screens of cells.
//  - text modes cell for cell, colours through the palette registers and
//    the DAC, the terminal's cursor where the emulated cursor is
//  - mode 13h as upper-half blocks fitted at 4:3, each half the mean of the
//    pixels it covers
//  - the screen centred, the overscan colour around it; below 80 x 25 a
//    line saying what is needed
//  - only the cells that changed are written, colour codes only where they
//    change, in 24-bit, 256 or 16 colours (terminal_colours.h)
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "host/screen/picture_aspect.h"
#include "host/terminal/terminal_colours.h"

namespace pc {
class Machine;
}  // namespace pc

namespace host {

// The terminal's own colour, for cells outside the emulated screen.
constexpr uint32_t kTerminalDefault = 0x1000000;

// The character of a cell that an image covers: the painter never writes
// it, so the image under it stays.
constexpr uint32_t kImageCell = 0xFFFFFFFF;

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

// Where mode 13h goes in a terminal of columns x rows: as large as fits at
// 4:3, a cell taken as twice as tall as it is wide, centred (133 x 50 cells
// in 160 x 50).
ViewRect FitHalfBlocks(int columns, int rows);

// Where mode 13h goes as an image of pixels instead of half blocks: 4:3
// (rows repeated as --aspect=4:3 does) at the largest integer scale that
// fits the cells given, one row under it left free (a sixel image moves the
// cursor under itself, which must not scroll), and within the terminal's
// largest image, centred to the nearest cell. The image covers whole
// cells: the picture at its top left (a cell's corner), a border of the
// overscan colour in what is left of its last cells.
struct ImagePlacement {
    // Asked: the size of a cell in pixels, the largest image (-1: any).
    int cellWidth = 0, cellHeight = 0;
    int maxWidth = -1, maxHeight = -1;
    // Found: the scale (0 when not even 1 fits), the cells the image covers,
    // its size in pixels, and where the picture is in it.
    int scale = 0;
    ViewRect cells{0, 0, 0, 0};
    int width = 0, height = 0;
    int left = 0, top = 0;
};
// Fits the picture into columns x rows cells; false when it does not fit.
bool PlaceImage(int columns, int rows, ImagePlacement& place);

// The smallest terminal that shows the screen: the 80 x 25 of the text screen.
constexpr int kTerminalColumnsNeeded = 80, kTerminalRowsNeeded = 25;

// The machine's screen as the cells of a columns x rows terminal: the text
// screen or the picture centred, the rest in the overscan colour; in a
// terminal smaller than 80 x 25, one line saying so. The cursor's cell, or
// -1 when no cursor shows. With `image` (palette mode), mode 13h's cells
// are kImageCell where PlaceImage puts the picture, when it fits (then
// image->scale > 0), instead of half blocks.
void ScreenCells(const pc::Machine& machine, uint32_t frame, int columns, int rows, std::vector<TerminalCell>& cells,
                 int& cursorRow, int& cursorColumn, ImagePlacement* image = nullptr);

// Writes what changed between the cells the terminal shows and new ones.
class TerminalPainter {
public:
    // A new size, or a screen of unknown content: the next paint writes all.
    void Reset(int columns, int rows);
    void SetDepth(ColourDepth depth) { depth_ = depth; }
    // Cells that are kImageCell are left as they are on the terminal.
    void Paint(const std::vector<TerminalCell>& cells, int cursorRow, int cursorColumn, std::string& out);
    // The cells of `area` are not known: the next paint writes each of them
    // that is not kImageCell (after an image was drawn over them).
    void Forget(const ViewRect& area);
    bool Known() const { return known_; }

private:
    // The changed cells of one pair of colours (a blank goes with a pair
    // that has its colour), linked into the lists of both its colours.
    struct Group {
        uint32_t a, b;     // a <= b
        int count, start;  // its cells in byColour_
        int nextA, nextB;  // the next group in the list of a, of b
        int slotA, slotB;  // where a's and b's lists begin, in colours_
        bool done;
    };
    // Open addressing, emptied by a new stamp rather than cleared, and
    // small, for few cache lines: a pair's slot is its group under the
    // stamp (the top 8 bits), a colour's the colour under the stamp (the
    // top 7) and its list.
    using PairSlot = uint32_t;
    struct ColourSlot {
        uint32_t key;
        int head;  // the first group of its list not yet drawn, or -1
    };
    int GroupOf(uint32_t a, uint32_t b);
    int ColourSlotOf(uint32_t colour);
    void Link(int group, int slot, bool asA);
    int FirstUndone(int slot);
    size_t ByColour(const std::vector<TerminalCell>& cells, char* out);

    int columns_ = 0, rows_ = 0;
    std::vector<TerminalCell> shown_;
    bool known_ = false;
    // Whether the terminal shows its cursor (as if it did, after a Reset),
    // and where it put it.
    bool cursorShown_ = true;
    int cursorRow_ = -1, cursorColumn_ = -1;
    ColourDepth depth_ = ColourDepth::k24Bit;
    std::vector<int> changed_;    // cell indices, in screen order
    std::vector<int> groupOf_;    // of each changed cell
    std::vector<int> byColour_;   // changed cells, group by group
    std::vector<int> placeOf_;    // where each changed cell is in byColour_
    std::vector<int> changedAt_;  // of each cell: its place in changed_, or -1
    std::vector<Group> groups_;
    std::vector<PairSlot> pairs_;
    std::vector<ColourSlot> colours_;
    uint32_t stamp_ = 0;
    std::vector<char> buffer_;  // a frame's output, written in place
};

}  // namespace host
