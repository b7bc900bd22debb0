// Pixel primitives on the mode-13h picture. Every one of them writes a pixel
// only where it holds 0, so whatever is drawn first keeps its pixels.
//
// Out-of-picture rule: a pixel's place is y x 320 + x, counted in full (not
// cut to 16 bits). Places at or beyond 64 000 are not part of the picture:
// the primitives never read or write them and take them as already coloured,
// so a span, a fill run or a fill simply stops there. Within the picture the
// place runs on linearly, so a span past x = 319 continues on the next row.
#pragma once

#include <stdint.h>

enum : uint16_t { PictureWidth = 320, PictureHeight = 200 };
enum : uint32_t { PictureBytes = 64000 };

void PlotIfEmpty(uint16_t x, uint16_t y, uint8_t colour);
void HSpan(uint16_t xA, uint16_t xB, uint16_t y, uint8_t colour);
void VSpan(uint16_t x, uint16_t yA, uint16_t yB, uint8_t colour);
void LineIfEmpty(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour);
void FillDown(uint16_t x, uint16_t y, uint8_t colour);

// Fills the run of empty pixels through `seed` (which must be empty) and
// returns the offset of its middle pixel, the left one of two.
uint16_t FillRun(uint16_t seed, uint8_t colour);
