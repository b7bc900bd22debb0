// The 6 x 8 grid of small emblems around the large one, and their colouring.
#pragma once

#include <stdint.h>

// One item of the tile's shape: a span of columns first to last of a row,
// or, when `pixel` is set, the single pixel at column first.
struct TileItem {
    uint8_t first;
    uint8_t last;
    uint8_t row;
    bool pixel;
};

enum : uint16_t {
    TileItemCount = 38,
    TileWidth = 45,
    TileHeight = 15,
    TileColumns = 6,
    TileRows = 8,
    GridLeft = 7,
    GridTop = 4,
    TileColumnPitch = 52,
    TileRowPitch = 25,
    GridBottom = 193,
};

// Follows EmblemSegments item for item: the item of a segment on stripe k
// lies in row 2k.
extern const TileItem TileShape[TileItemCount];

// One tile with its top-left corner at (x, y), in TileColour.
void DrawTile(uint16_t x, uint16_t y);
// Every tile, row by row from the top, then their colouring; nothing in
// tile mode 0.
void DrawTileGrid();
// Recolours the tiles' columns, or sets TileColour's palette entry,
// as `mode` (1 to 8) says; any other mode does nothing.
void ColourTiles(int16_t mode);
