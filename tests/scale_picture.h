// The plain whole-picture nearest-neighbour scaler: the oracle that the
// window's changed-row scaler (host/window/window_scaler.h) is tested
// against, and the benchmarks' baseline.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "host/screen/picture_aspect.h"
#include "host/screen/text_picture.h"

namespace testing_support {

// Nearest-neighbour scaling of `picture` through `colours` (one 32-bit pixel
// per colour number) into the rectangle `view` of a 32-bit pixel buffer with
// `pitch` pixels per row. Each dot shows the pixel under its centre, so at
// any enlargement the centre of every pixel shows that pixel. The rows of
// picture.laterRows take their colours from `laterColours`, 256 for each,
// when it is given.
inline void ScalePicture(const host::IndexedPicture& picture, const uint32_t colours[256], uint32_t* pixels, int pitch,
                         const host::ViewRect& view, const uint32_t* laterColours = nullptr) {
    if (view.w <= 0 || view.h <= 0 || picture.width <= 0 || picture.height <= 0) return;
    std::vector<int> columns(view.w % picture.width == 0 ? 0 : static_cast<size_t>(view.w));
    for (size_t x = 0; x < columns.size(); ++x)
        columns[x] = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * picture.width / (2 * view.w));
    int previousSource = -1;
    const uint32_t* previousRow = nullptr;
    for (int y = 0; y < view.h; ++y) {
        // Row y shows source row floor(y x height / view height): 400 rows
        // into 480 as 0, 0, 1, 2, 3, 4, 5, 5, ...
        int sourceRow = static_cast<int>(static_cast<int64_t>(y) * picture.height / view.h);
        uint32_t* row = pixels + static_cast<size_t>(view.y + y) * pitch + view.x;
        if (sourceRow == previousSource) {
            // Most rows repeat the one above: copying it is the cheap part.
            memcpy(row, previousRow, sizeof(uint32_t) * view.w);
        } else {
            const uint8_t* source = &picture.pixels[static_cast<size_t>(sourceRow) * picture.width];
            const uint32_t* table = colours;
            if (laterColours)
                for (size_t k = 0; k < picture.laterRows.size() && picture.laterRows[k].firstRow <= sourceRow; ++k)
                    table = laterColours + 256 * k;
            if (view.w % picture.width == 0) {
                // A whole number of dots per pixel (320 into 960): one look-up each.
                const int repeat = view.w / picture.width;
                uint32_t* out = row;
                for (int x = 0; x < picture.width; ++x) {
                    uint32_t colour = table[source[x]];
                    for (int k = 0; k < repeat; ++k) *out++ = colour;
                }
            } else {
                for (int x = 0; x < view.w; ++x) row[x] = table[source[columns[x]]];
            }
        }
        previousSource = sourceRow;
        previousRow = row;
    }
}

}  // namespace testing_support
