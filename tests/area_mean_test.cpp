// Shrinking a picture with every source pixel weighted by the area it covers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/screen/area_mean.h"

namespace {

// The same mean worked out another way: each output pixel's rectangle in
// source pixels, and the overlap of every source pixel with it.
double ReferenceMean(const std::vector<uint32_t>& source, int width, int height, int outWidth, int outHeight, int ox,
                     int oy, int shift) {
    double x0 = static_cast<double>(ox) * width / outWidth, x1 = static_cast<double>(ox + 1) * width / outWidth;
    double y0 = static_cast<double>(oy) * height / outHeight, y1 = static_cast<double>(oy + 1) * height / outHeight;
    double sum = 0;
    for (int y = static_cast<int>(y0); y < height && y < y1; ++y)
        for (int x = static_cast<int>(x0); x < width && x < x1; ++x) {
            double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                       (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
            sum += w * (source[static_cast<size_t>(y) * width + x] >> shift & 0xFF);
        }
    return sum / ((x1 - x0) * (y1 - y0));
}

TEST(AreaMean, AgreesWithTheOverlapOfEverySourcePixel) {
    std::mt19937 random(7);
    std::vector<uint32_t> source(320 * 200);
    for (uint32_t& p : source) p = random() & 0xFFFFFF;
    // Sizes of the terminal pictures and of the window's small ones.
    const int sizes[][2] = {{67, 50}, {80, 60}, {107, 80}, {133, 100}, {160, 120}, {320, 200}, {1, 1}, {319, 7}};
    for (const auto& size : sizes) {
        std::vector<uint32_t> out;
        host::AreaMean(source.data(), 320, 200, size[0], size[1], out);
        ASSERT_EQ(out.size(), static_cast<size_t>(size[0] * size[1]));
        for (int oy = 0; oy < size[1]; ++oy)
            for (int ox = 0; ox < size[0]; ++ox)
                for (int shift : {16, 8, 0}) {
                    double want = ReferenceMean(source, 320, 200, size[0], size[1], ox, oy, shift);
                    int got = static_cast<int>(out[static_cast<size_t>(oy) * size[0] + ox] >> shift & 0xFF);
                    ASSERT_LE(std::fabs(got - want), 0.5 + 1e-9)
                        << size[0] << "x" << size[1] << " at " << ox << "," << oy << " shift " << shift;
                }
    }
}

TEST(AreaMean, ThirdsOfAPixelAndRounding) {
    // Three pixels into two: each output takes two thirds of its outer
    // pixel and one third of the middle one.
    std::vector<uint32_t> out;
    const uint32_t line[3] = {0x000000, 0x5A5A5A, 0xB4B4B4};  // 0, 90, 180
    host::AreaMean(line, 3, 1, 2, 1, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0x1E1E1E, 0x969696}));  // 30, 150
    const uint32_t pair[2] = {0x000000, 0x010203};                // halves round up
    host::AreaMean(pair, 2, 1, 1, 1, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0x010102}));
}

}  // namespace
