#include "palette/working_palette.h"

#include "platform/dac_upload.h"

uint8_t WorkingPalette[321];

namespace {

void SetEntry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
    uint16_t at = static_cast<uint16_t>(entry * 3);
    WorkingPalette[at] = red;
    WorkingPalette[at + 1] = green;
    WorkingPalette[at + 2] = blue;
}

}  // namespace

void BlackPalette() {
    for (uint16_t i = 0; i < PaletteBytes; ++i) WorkingPalette[i] = 0;
    UploadSplit(WorkingPalette);
}

void InitialPalette() {
    // The row ramp starts as the background, so the stripes only appear as
    // the first wave runs down them.
    for (uint8_t k = Background; k <= RowRampLast; ++k) SetEntry(k, 0, 0, 24);
    for (uint8_t k = ColumnRamp; k <= ColumnRampLast; ++k) SetEntry(k, 0, 0, 0);
    // TileColour keeps what the tiles gave it (black, or grey in one mode).
    for (uint8_t depth = 0; depth < 4; ++depth)
        SetEntry(static_cast<uint8_t>(ShadowColours + depth), 0, static_cast<uint8_t>(28 - 2 * depth), 24);
    UploadSplit(WorkingPalette);
}
