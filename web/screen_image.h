// The emulated screen as the RGBA pixels a canvas shows, and the test for
// whether anything a person could see has changed since the last picture.
#pragma once

#include <stdint.h>

#include <vector>

#include "machine/machine.h"

namespace web {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, opaque
};

// Mode 13h: 320 x 200, each pixel its DAC colour. Text modes: 8 x 16 cells.
// Any other mode shows as a black 320 x 200 picture.
void ConvertScreen(const pc::Machine& machine, ScreenImage& image);

// Remembers what the screen was made of when it was last shown.
class ScreenWatch {
public:
    // True when the mode, the colours, the picture or the text differ from
    // what was last remembered (or when nothing was remembered yet).
    bool Differs(const pc::Machine& machine) const;
    void Remember(const pc::Machine& machine);

private:
    bool any_ = false;
    uint8_t mode_ = 0;
    uint8_t dac_[768] = {};
    uint8_t paletteRegs_[17] = {};
    std::vector<uint8_t> frame_;
    std::vector<uint16_t> text_;
};

}  // namespace web
