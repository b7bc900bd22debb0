// The colours a terminal can show, and the emulated screen's colours put
// into them: 24-bit where the terminal says it takes them, else xterm's 256
// colours, else the 16 colours of the PC's own text attributes.
#pragma once

#include <stdint.h>

#include <string>

namespace host {

enum class ColourDepth { k24Bit, k256, k16 };

// What the terminal says of itself: $COLORTERM, $TERM and the number of
// colours terminfo gives it (-1 when $TERM is unset or not in terminfo).
struct TerminalDescription {
    std::string colorterm;
    std::string term;
    int terminfoColours = -1;
};

// The terminal on standard output as the environment and terminfo describe it.
TerminalDescription DescribeTerminal();

// The depth to draw in: `option` (--colors: "24bit", "256" or "16") when
// given, else what the terminal says. False with a one-line message when
// the terminal shows no colours.
bool ChooseColourDepth(const std::string& option, const TerminalDescription& terminal, ColourDepth& depth,
                       std::string& error);

// The nearest of xterm's colours 16 to 255: its 6 x 6 x 6 cube (levels 0,
// 95, 135, 175, 215, 255) and its grey ramp (8 + 10k), by distance in RGB.
uint8_t Nearest256(uint32_t rgb);

// The nearest of the 16 text colours of the emulated PC's default palette,
// as a PC colour number (1 blue, 2 green, 4 red, 8 bright).
uint8_t Nearest16(uint32_t rgb);
// Those colours as 0xRRGGBB.
uint32_t TextColour16(uint8_t number);

// Appends the SGR parameters that set the foreground (`which` 38) or
// background (48) to `rgb` at `depth`, without "\x1b[" and "m". A value
// above 0xFFFFFF means the terminal's own colour (39 or 49).
void AppendSgrColour(int which, uint32_t rgb, ColourDepth depth, std::string& out);

}  // namespace host
