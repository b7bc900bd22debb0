// The tile: the emblem's Z, S and W at one row per stripe, item for item in
// the order of EmblemSegments. Columns 0-10, 12-24 and 26-44, 214 pixels.
//
//   ###########   ##########  ####           ####
//        ###### #############  ####         ####
//       ######  #####     ###  ####         ####
//      ######   ###########     ####       ####
//     ######      ###########   ####   #   ####
//    ######     ###     #####    #### ### ####
//   ######      #############    #### ### ####
//   ###########  ##########       #### # ####
#include "draw/tiles.h"

namespace {

constexpr TileItem Span(uint8_t row, uint8_t first, uint8_t last) { return TileItem{first, last, row, false}; }
constexpr TileItem Pixel(uint8_t row, uint8_t column) { return TileItem{column, column, row, true}; }

}  // namespace

const TileItem TileShape[TileItemCount] = {
    // Z
    Span(0, 0, 10),
    Span(2, 5, 10),
    Span(4, 4, 9),
    Span(6, 3, 8),
    Span(8, 2, 7),
    Span(10, 1, 6),
    Span(12, 0, 5),
    Span(14, 0, 10),
    // S
    Span(0, 14, 23),
    Span(2, 12, 24),
    Span(4, 12, 16),
    Span(4, 22, 24),
    Span(6, 12, 22),
    Span(8, 14, 24),
    Span(10, 12, 14),
    Span(10, 20, 24),
    Span(12, 12, 24),
    Span(14, 13, 22),
    // W
    Span(0, 26, 29),
    Span(0, 41, 44),
    Span(2, 27, 30),
    Span(2, 40, 43),
    Span(4, 27, 30),
    Span(4, 40, 43),
    Span(6, 28, 31),
    Span(6, 39, 42),
    Span(8, 28, 31),
    Span(8, 35, 35),
    Span(8, 39, 42),
    Span(10, 29, 32),
    Span(10, 34, 36),
    Span(10, 38, 41),
    Span(12, 29, 32),
    Span(12, 34, 36),
    Span(12, 38, 41),
    Span(14, 30, 33),
    Pixel(14, 35),
    Span(14, 37, 40),
};
