// The screen as a picture of colour numbers with its palette: text modes
// drawn with the font as the VGA shows them, mode 13h as its frame buffer.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/font.h"
#include "host/screen/picture_aspect.h"
#include "machine/vga.h"

namespace pc {
class Machine;
}  // namespace pc

namespace host {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;          // width x height colour numbers, rows from the top
    uint8_t palette[pc::kDacBytes] = {};  // 8-bit red, green, blue of each colour number
    // Rows from laterRows[i].firstRow on (ascending) show laterRows[i].palette
    // instead: the colour table changed while the beam drew the picture.
    // Empty but for such a frame.
    struct RowPalette {
        int firstRow;
        uint8_t palette[pc::kDacBytes];
    };
    std::vector<RowPalette> laterRows;

    // The palette that row `row` shows.
    const uint8_t* PaletteOfRow(int row) const;
};

// The colours of each colour number as the picture shows them, when every
// number shows one colour on all rows that use it (numbers not used keep
// the first row's); false when some number shows two.
bool OneColourPerNumber(const IndexedPicture& picture, uint8_t palette[pc::kDacBytes]);

// The picture as it is shown, 3 bytes (8-bit red, green, blue) a pixel.
void ComposeRgb(const IndexedPicture& picture, std::vector<uint8_t>& rgb);

// `picture` at `aspect`: the same colour numbers and palettes, rows
// repeated for 4:3.
IndexedPicture AtAspect(const IndexedPicture& picture, Aspect aspect);

// Text cells on and off with the frame count, as the VGA blinks them: the
// cursor every 8 frames, blinking characters every 16.
inline bool CursorShownAt(uint32_t frame) { return (frame / 8) % 2 == 0; }
inline bool BlinkingShownAt(uint32_t frame) { return (frame / 16) % 2 == 0; }

// The text screen at retrace `frame`: 9 x 16 dots per cell (720 x 400 for 80
// columns, 360 x 400 for 40), or with `cellWidth` 8 the adapter's 8-dot
// cells (640 x 400), each cell its first 8 dots. Colour number n is
// attribute colour n, shown through its palette register and the DAC.
void RenderTextScreen(const pc::Machine& machine, uint32_t frame, IndexedPicture& picture, int cellWidth = kCellWidth);

// The mode-13h picture of frame `frame`: the frame buffer through the DAC,
// each row with the colours the beam drew it in (its first line's).
void RenderMode13(const pc::Machine& machine, uint32_t frame, IndexedPicture& picture);

// Whichever of the two the machine shows; false in any other mode.
bool RenderScreen(const pc::Machine& machine, uint32_t frame, IndexedPicture& picture, int textCellWidth = kCellWidth);

}  // namespace host
