// Sixel images drawn in colour registers, and register updates that carry
// no pixels: with registers shared between images (DECRST 1070), an update
// recolours every pixel already drawn in those registers.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

// A colour register's definition: its number and its colour in percent
// (0-100) of red, green and blue, as sixel's "#n;2;r;g;b" gives them.
struct SixelRegister {
    int number;
    uint8_t r, g, b;
};

// What xterm 379 shows for a percentage, measured on all 101 of them in
// each of red, green and blue (under Xvfb at 24 bits): the percentage as a
// 16-bit X colour, p x 65535 / 100, truncated, then its top 8 bits.
uint8_t SixelPercentTo8Bit(uint8_t percent);
// The percentage that xterm turns into the 8-bit value nearest `value`
// (the lowest of equals). 101 steps cannot give all 256 values: the largest
// remaining error is 1 of 255.
uint8_t SixelPercentFor8Bit(uint8_t value);
// The same for one of the DAC's 6-bit values (0-63), against DacTo8
// (png_writer.h) of it: the largest remaining error is 1 of 255 too (38 of
// the 64 values are 1 off).
uint8_t SixelPercentForDac(uint8_t value);

// An image larger than the picture in it: width x height pixels, the
// picture's top left at (left, top), the rest in register `colour`.
struct SixelBorder {
    int width, height;
    int left, top;
    int colour;
};

// Appends one sixel image: `pixels`, width x height register numbers row by
// row, each drawn as a scale x scale block, at the cursor; with `border`,
// inside a larger image (for an image of whole cells: some terminals fill
// the rest of a cell an image covers in part with their own background).
// Its register definitions come first. Square pixels (raster attributes
// 1;1), and only the pixels drawn are touched (P2 = 1). Rows are sent 6 at
// a time, each register's run with repeats, trailing blanks left out.
void AppendSixelImage(const uint8_t* pixels, int width, int height, int scale,
                      const std::vector<SixelRegister>& registers, std::string& out,
                      const SixelBorder* border = nullptr);

// Appends a sixel sequence of register definitions and no pixels:
// ESC P 0;1;0 q #n;2;r;g;b ... ESC \ . Nothing when `registers` is empty.
void AppendRegisterUpdate(const std::vector<SixelRegister>& registers, std::string& out);

}  // namespace host
