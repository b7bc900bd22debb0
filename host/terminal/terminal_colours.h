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

// The colours the terminal really shows for 0-15 (0xRRGGBB, from its OSC 4
// answers; an entry above 0xFFFFFF is not known and stays xterm's
// default). Until set: xterm's defaults.
void SetTerminalPalette(const uint32_t palette[16]);
// The terminal's colour `index` (0-255): 0-15 as set, 16-255 xterm's 6 x 6
// x 6 cube (levels 0, 95, 135, 175, 215, 255) and grey ramp (8 + 10k).
uint32_t TerminalColour(int index);

// The nearest of the terminal's 256 colours, by distance in OKLab.
uint8_t Nearest256(uint32_t rgb);
// The nearest of its 16 (ANSI numbers: 1 red, 2 green, 4 blue, 8 bright),
// by distance in OKLab.
uint8_t Nearest16(uint32_t rgb);

// The emulated PC's 16 text colours as 0xRRGGBB (1 blue, 2 green, 4 red).
uint32_t TextColour16(uint8_t number);

// Appends the SGR parameters that set the foreground (`which` 38) or
// background (48) to `rgb` at `depth`, without "\x1b[" and "m". A value
// above 0xFFFFFF means the terminal's own colour (39 or 49).
void AppendSgrColour(int which, uint32_t rgb, ColourDepth depth, std::string& out);

}  // namespace host
