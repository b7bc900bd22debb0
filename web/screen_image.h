// The emulated screen as the RGBA pixels a canvas shows. Whether anything
// a person could see has changed is host::ScreenChangeWatch's to tell.
#pragma once

#include <stdint.h>

#include <vector>

#include "host/screen/text_picture.h"
#include "machine/machine.h"

namespace web {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, opaque
    host::IndexedPicture picture;
};

// The screen at retrace `frame`, drawn as the window draws it: mode 13h at
// 320 x 200, text at 9 x 16 dots a cell with the cursor and blinking. Any
// other mode shows as a black 320 x 200 picture.
void ConvertScreen(const pc::Machine& machine, uint32_t frame, ScreenImage& image);

}  // namespace web
