// The PC's 8 x 16 text font (code page 437 order), converted into the
// source tree by tools/convert-font; licence in host/screen/font-LICENSE.txt.
#pragma once

#include <stdint.h>

namespace host {

constexpr int kGlyphHeight = 16;
constexpr int kCellWidth = 9;  // the VGA's text modes show 9 dots per cell

// Row r of character c: bit 7 is the leftmost dot.
extern const uint8_t kFontGlyphs[256][16];
// The Unicode character that each PC character code shows.
extern const uint16_t kPcCharacterUnicode[256];

// The VGA repeats the eighth dot into the ninth for the line-drawing
// characters, so that their lines join; every other character gets a blank.
inline bool RepeatsEighthDot(uint8_t c) { return c >= 0xC0 && c <= 0xDF; }

// The PC character for a Unicode character, or -1 when it has none.
int PcCharacterFor(uint32_t unicode);

}  // namespace host
