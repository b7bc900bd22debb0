/*
 * Computes the sizes of pictures shown at 4:3 and enlarges pictures by repeating rows and columns.
 * EnlargePicture takes its output height from AspectHeight and asks SourceRow which row each
 * output row repeats.
 */
#include "host/screen/picture_aspect.h"

#include <string.h>

namespace host {

ViewRect FitFourThree(int width, int height) {
    ViewRect r;
    // The tighter side decides: 1000 x 600 keeps height 600 and gets width 800, with x at 100. The
    // products are 64-bit so that they cannot overflow.
    if (static_cast<int64_t>(width) * 3 <= static_cast<int64_t>(height) * 4) {
        r.w = width;
        r.h = static_cast<int>(static_cast<int64_t>(width) * 3 / 4);
    } else {
        r.h = height;
        r.w = static_cast<int>(static_cast<int64_t>(height) * 4 / 3);
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

bool ParseAspect(const std::string& text, Aspect& aspect) {
    if (text == "1:1")
        aspect = Aspect::Square;
    else if (text == "4:3")
        aspect = Aspect::FourThree;
    else
        return false;
    return true;
}

int AspectHeight(int width, int height, Aspect aspect) {
    if (aspect == Aspect::Square) return height;
    // 320 x 200 gives 240 rows; a picture already taller than 4:3 keeps its own count.
    int shown = width * 3 / 4;
    return shown < height ? height : shown;
}

void EnlargePicture(const uint8_t* pixels, int width, int height, int scale, Aspect aspect, std::vector<uint8_t>& out,
                    int& outWidth, int& outHeight) {
    outWidth = width * scale;
    const int scaledHeight = height * scale;
    outHeight = AspectHeight(outWidth, scaledHeight, aspect);
    out.resize(static_cast<size_t>(outWidth) * outHeight);
    int lastSource = -1;
    for (int k = 0; k < outHeight; ++k) {
        uint8_t* row = &out[static_cast<size_t>(k) * outWidth];
        int source = SourceRow(k, scaledHeight, outHeight) / scale;
        // The row above is already finished, so a repeat copies it. Row 0 never gets here, as
        // lastSource starts at -1.
        if (source == lastSource) {
            memcpy(row, row - outWidth, static_cast<size_t>(outWidth));
            continue;
        }
        lastSource = source;
        const uint8_t* in = pixels + static_cast<size_t>(source) * width;
        if (scale == 1) {
            memcpy(row, in, static_cast<size_t>(width));
        } else {
            for (int x = 0; x < width; ++x) memset(row + x * scale, in[x], static_cast<size_t>(scale));
        }
    }
}

}  // namespace host
