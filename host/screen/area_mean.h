// Shrinking a picture so that every source pixel counts: each pixel of the
// smaller picture is the mean of the source pixels under it, each weighted
// by the part of it that it covers (a box filter).
#pragma once

#include <stdint.h>

#include <vector>

namespace host {

// `source`: width x height colours 0xRRGGBB, rows from the top. `out` gets
// outWidth x outHeight colours, neither larger than the source's. The mean
// is taken on the 8-bit values as they are, not in linear light: the DAC's
// values are what the PC put out, and a reference reduction of a snapshot
// gives the same numbers. Rounded to the nearest.
void AreaMean(const uint32_t* source, int width, int height, int outWidth, int outHeight, std::vector<uint32_t>& out);

// The source pixels under each of `outCount` cells of a line of `count`
// pixels, with their weights. Distances are counted in 1/outCount of a
// source pixel, so that source pixel i spans [i * outCount, (i + 1) *
// outCount) and cell j spans [j * count, (j + 1) * count): the weights are
// whole numbers and those of a cell add up to `count`. A pixel of the
// smaller picture is the sum of its source pixels, each times its column's
// weight times its row's, over width x height, rounded: (sum + total / 2) /
// total.
struct AreaSpan {
    int first;                // first source pixel
    std::vector<int> weight;  // of it and the ones after it
};
std::vector<AreaSpan> AreaSpans(int count, int outCount);

}  // namespace host
