// Whole frames as sixel images, decoded by libsixel's own decoder
// (sixel2png) against the snapshots of their frames, a torn one too, in an
// image of whole cells too, and a frame of more colours than registers in
// bands of cell rows.
#include <ctype.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame_support.h"
#include "host/terminal/image_frames.h"
#include "host/terminal/sixel.h"
#include "test_support.h"

namespace {

// One image of ours: the cell its cursor move names, and its bytes.
struct SixelImage {
    int row = 0, column = 0;
    std::string data;
};

// Splits `out` into cursor moves each followed by one sixel image;
// anything else fails the test.
std::vector<SixelImage> SplitImages(const std::string& out) {
    std::vector<SixelImage> images;
    size_t at = 0;
    while (at < out.size()) {
        SixelImage image;
        size_t h = out.find('H', at);
        if (out.compare(at, 2, "\x1b[") != 0 || h == std::string::npos ||
            sscanf(out.substr(at + 2, h - at - 2).c_str(), "%d;%d", &image.row, &image.column) != 2) {
            ADD_FAILURE() << "no cursor move at " << at;
            break;
        }
        size_t end = out.find("\x1b\\", h);
        if (out.compare(h + 1, 2, "\x1bP") != 0 || end == std::string::npos) {
            ADD_FAILURE() << "no sixel image after the move at " << at;
            break;
        }
        image.data = out.substr(h + 1, end + 2 - h - 1);
        images.push_back(image);
        at = end + 2;
    }
    return images;
}

// The register definitions (#n;2;r;g;b) in `out`.
size_t Definitions(const std::string& out) {
    size_t count = 0;
    for (size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at + 1)) {
        size_t k = at + 1;
        while (k < out.size() && isdigit(static_cast<unsigned char>(out[k]))) ++k;
        if (out.compare(k, 3, ";2;") == 0) ++count;
    }
    return count;
}

// libsixel's decoder on one image: RGB, 3 bytes a pixel.
bool DecodeSixel(const std::string& sixel, int& width, int& height, std::vector<uint8_t>& rgb) {
    testing_support::TempFolder folder;
    FILE* f = fopen((folder / "in.six").c_str(), "wb");
    if (!f) return false;
    fwrite(sixel.data(), 1, sixel.size(), f);
    fclose(f);
    std::string command = "sixel2png -i '" + folder / "in.six" + "' -o '" + folder / "out.png" + "' 2>&1";
    if (system(command.c_str()) != 0) return false;
    testing_support::Png png;
    if (!testing_support::ReadPng(folder / "out.png", png)) return false;
    width = png.width;
    height = png.height;
    rgb = png.rgb;
    return true;
}

// What libsixel shows for one of our 8-bit values: the percentage chosen
// for it, rounded back as libsixel rounds.
uint8_t AsLibsixelShows(uint8_t value) {
    int p = host::SixelPercentFor8Bit(value);
    return static_cast<uint8_t>((p * 255 + 50) / 100);
}

// Decodes the images of a frame and lays them out as the terminal would,
// `cellHeight` pixels a row from the first image's row; checks each pixel
// against `want` (width x height x 3, the colours before sixel's rounding).
void ExpectFrame(const std::string& out, int cellHeight, int width, int height, const std::vector<uint8_t>& want,
                 int expectedImages) {
    std::vector<SixelImage> images = SplitImages(out);
    ASSERT_EQ(static_cast<int>(images.size()), expectedImages);
    std::vector<uint8_t> shown(want.size(), 0);
    std::vector<bool> drawn(want.size() / 3, false);
    for (const SixelImage& image : images) {
        EXPECT_EQ(image.column, images[0].column);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(DecodeSixel(image.data, w, h, rgb));
        ASSERT_EQ(w, width);
        const int top = (image.row - images[0].row) * cellHeight;
        ASSERT_LE(top + h, height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t o = static_cast<size_t>(top + y) * width + x;
                EXPECT_FALSE(drawn[o]) << "bands overlap at row " << top + y;
                drawn[o] = true;
                memcpy(&shown[o * 3], &rgb[(static_cast<size_t>(y) * w + x) * 3], 3);
            }
    }
    int wrong = 0, blank = 0;
    for (size_t o = 0; o < drawn.size(); ++o) {
        if (!drawn[o]) {
            ++blank;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            if (shown[o * 3 + c] != AsLibsixelShows(want[o * 3 + c]) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << o % width << "," << o / width << " component " << c << ": "
                              << int(shown[o * 3 + c]) << ", want " << int(AsLibsixelShows(want[o * 3 + c]));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(blank, 0) << "pixels no image drew";
}

TEST(SixelFrames, AFrameDecodedIsItsSnapshotAndATornFrameToo) {
    const struct {
        const char* name;
        pc::Bus bus;
        const char* tail;
        int scale;
        bool padded;  // in an image of whole 7 x 15 cells, navy around
    } cases[] = {
        {"the instant bus at scale 1", pc::Bus::Instant, "D", 1, false},
        {"the instant bus at scale 2", pc::Bus::Instant, "D", 2, false},
        {"the instant bus at scale 2 in whole cells", pc::Bus::Instant, "D", 2, true},
        {"a torn frame on the xt bus with S0, scale 2", pc::Bus::Xt, "D S0", 2, false},
        {"a torn frame in whole cells", pc::Bus::Xt, "D S0", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::IndexedPicture shown;
        testing_support::Png snapshot;
        testing_support::RunToFrame(c.bus, c.tail, 300, shown, snapshot);
        ASSERT_EQ(snapshot.width, 320);
        ASSERT_EQ(snapshot.height, 240);
        host::ImageFit fit = {c.scale, 5, 2, 320 * c.scale, 240 * c.scale};
        if (c.padded) {
            // 92 x 33 cells: 644 x 495 pixels, the picture 2 in and 7 down,
            // which is 6 (whole bands of six rows).
            fit.imageWidth = 644;
            fit.imageHeight = 495;
            fit.left = 2;
            fit.top = 7;
            fit.border = 0x000061;
        }
        host::ImageFrameWriter writer(host::ImageProtocol::Sixel);
        std::string out;
        writer.Frame(shown, fit, 15, out);
        std::vector<SixelImage> images = SplitImages(out);
        ASSERT_FALSE(images.empty());
        EXPECT_EQ(images[0].row, 3);
        EXPECT_EQ(images[0].column, 6);
        // The snapshot enlarged, as the terminal should show it, in its
        // border.
        const int w = c.padded ? fit.imageWidth : 320 * c.scale, h = c.padded ? fit.imageHeight : 240 * c.scale;
        std::vector<uint8_t> want(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < want.size(); i += 3) {
            want[i] = 0x00;
            want[i + 1] = 0x00;
            want[i + 2] = 0x61;
        }
        for (int y = 0; y < 240 * c.scale; ++y)
            for (int x = 0; x < 320 * c.scale; ++x)
                memcpy(&want[(static_cast<size_t>(y + (c.padded ? 6 : 0)) * w + x + fit.left) * 3],
                       &snapshot.rgb[(static_cast<size_t>(y / c.scale) * 320 + x / c.scale) * 3], 3);
        ExpectFrame(out, 15, w, h, want, 1);
        // Exactly the colours it uses: a register for each colour shown.
        std::vector<uint32_t> colours;
        for (size_t i = 0; i + 2 < want.size(); i += 3)
            colours.push_back(static_cast<uint32_t>(host::SixelPercentFor8Bit(want[i])) << 16 |
                              host::SixelPercentFor8Bit(want[i + 1]) << 8 | host::SixelPercentFor8Bit(want[i + 2]));
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        const size_t registers = Definitions(out);
        EXPECT_EQ(registers, colours.size()) << "a register for each colour shown, no more";
        EXPECT_LE(registers, 256u);
    }
}

TEST(SixelFrames, MoreColoursThanRegistersGoInBandsOfCellRows) {
    // 64 x 30 pixels of colour numbers 0-199, each row in a palette of its
    // own: 30 x 200 colours, 200 a row.
    host::IndexedPicture picture;
    picture.width = 64;
    picture.height = 30;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3) % 200));
    for (int n = 0; n < 256; ++n)
        for (int c = 0; c < 3; ++c) picture.palette[n * 3 + c] = static_cast<uint8_t>(n * (c + 1));
    for (int y = 1; y < picture.height; ++y) {
        host::IndexedPicture::RowPalette later;
        later.firstRow = y;
        for (int n = 0; n < 256; ++n)
            for (int c = 0; c < 3; ++c) later.palette[n * 3 + c] = static_cast<uint8_t>(n + y * 51 * (c + 1));
        picture.laterRows.push_back(later);
    }
    const int scale = 2, cellHeight = 3;  // a cell row: 1.5 stored rows
    std::vector<uint8_t> want;
    host::ScaledRgb(picture, scale, want);
    host::ImageFit fit = {scale, 0, 0, 128, 60};
    host::ImageFrameWriter writer(host::ImageProtocol::Sixel);
    std::string out;
    writer.Frame(picture, fit, cellHeight, out);
    EXPECT_GT(writer.LastImages(), 1);
    ExpectFrame(out, cellHeight, 128, 60, want, writer.LastImages());

    // The same in whole cells of 3 x 3: 43 x 23 of them, a grey border, the
    // picture 1 in and 5 down (6, a whole band of rows).
    fit.imageWidth = 129;
    fit.imageHeight = 69;
    fit.left = 1;
    fit.top = 5;
    fit.border = 0x808080;
    std::vector<uint8_t> padded(129 * 69 * 3, 0x80);
    for (int y = 0; y < 60; ++y) memcpy(&padded[((y + 6) * 129 + 1) * 3], &want[y * 128 * 3], 128 * 3);
    out.clear();
    writer.Frame(picture, fit, cellHeight, out);
    EXPECT_GT(writer.LastImages(), 1);
    ExpectFrame(out, cellHeight, 129, 69, padded, writer.LastImages());
}

}  // namespace
