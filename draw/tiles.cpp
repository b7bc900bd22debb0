#include "draw/tiles.h"

#include "app/settings.h"
#include "draw/colours.h"
#include "draw/primitives.h"
#include "palette/working_palette.h"
#include "platform/platform.h"

void DrawTile(uint16_t x, uint16_t y) {
    for (uint16_t i = 0; i < TileItemCount; ++i) {
        const TileItem& item = TileShape[i];
        uint16_t row = (uint16_t)(y + item.row);
        if (item.pixel)
            PlotIfEmpty((uint16_t)(x + item.first), row, ShapeColour);
        else
            HSpan((uint16_t)(x + item.first), (uint16_t)(x + item.last), row, ShapeColour);
    }
}

void DrawTileGrid() {
    if (TileMode == 0) return;
    for (uint16_t r = 0; r < TileRows; ++r)
        for (uint16_t c = 0; c < TileColumns; ++c)
            DrawTile((uint16_t)(GridLeft + TileColumnPitch * c), (uint16_t)(GridTop + TileRowPitch * r));
    ColourTiles(TileMode);
}

namespace {

// Every pixel of screen column x in the grid's rows that still holds the
// shape colour takes `colour`; the emblem, its shadow and the background
// keep theirs.
void ColourColumn(uint16_t x, uint8_t colour) {
    for (uint16_t y = GridTop; y <= GridBottom; ++y) {
        uint16_t offset = (uint16_t)(y * 320 + x);
        if (FrameBufferRead(offset) == ShapeColour) FrameBufferWrite(offset, colour);
    }
}

uint16_t TileLeft(uint16_t c) { return (uint16_t)(GridLeft + TileColumnPitch * c); }

void SetShapeEntry(uint8_t level) {
    WorkingPalette[3 * ShapeColour] = level;
    WorkingPalette[3 * ShapeColour + 1] = level;
    WorkingPalette[3 * ShapeColour + 2] = level;
}

}  // namespace

void ColourTiles(int16_t mode) {
    switch (mode) {
    case 1:  // 57 + j in every tile: bands run left to right in each
        for (uint16_t c = 0; c < TileColumns; ++c)
            for (uint16_t j = 0; j < TileWidth; ++j) ColourColumn(TileLeft(c) + j, (uint8_t)(FirstColumnColour + j));
        break;
    case 2:  // the right half mirrors the left: bands run towards the centre
    case 3:  // the same, counted down: bands run outwards
        for (uint16_t c = 0; c < TileColumns / 2; ++c) {
            for (uint16_t j = 0; j < TileWidth; ++j) {
                uint8_t colour = (uint8_t)(mode == 2 ? FirstColumnColour + j : LastColumnColour - j);
                ColourColumn(TileLeft(c) + j, colour);
                ColourColumn(TileLeft(c + 3) + (TileWidth - 1) - j, colour);
            }
        }
        break;
    case 4:
        SetShapeEntry(0);
        break;
    case 5:
        SetShapeEntry(45);
        break;
    case 6: {  // one colour per six columns, carried across the screen
        uint8_t colour = FirstColumnColour;
        for (uint16_t c = 0; c < TileColumns; ++c) {
            for (uint16_t j = 0; j < TileWidth;) {
                ColourColumn(TileLeft(c) + j, colour);
                ++j;
                if (j % 6 == 0) ++colour;
            }
        }
        break;
    }
    case 7:  // one colour per three columns, from both edges inwards
    case 8: {  // the same from the centre outwards
        uint8_t colour = mode == 7 ? FirstColumnColour : LastColumnColour;
        for (uint16_t c = 0; c < TileColumns / 2; ++c) {
            for (uint16_t j = 0; j < TileWidth;) {
                uint16_t x = TileLeft(c) + j;
                ColourColumn(x, colour);
                ColourColumn((uint16_t)(318 - x), colour);
                ++j;
                if (j % 3 == 0) colour = (uint8_t)(mode == 7 ? colour + 1 : colour - 1);
            }
        }
        break;
    }
    default:
        break;
    }
}
