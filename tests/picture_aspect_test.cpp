// Pictures at 4:3: rows repeated so that the picture has the monitor's
// shape at every scale, colour numbers and palette untouched.
#include <gtest/gtest.h>
#include <png.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/launcher/run.h"
#include "host/screen/picture_aspect.h"

namespace {

// Source pictures whose rows all differ, at the two sizes the PC shows.
std::vector<uint8_t> Stripes(int width, int height) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 7 + y * 13);
    return p;
}

TEST(PictureAspect, FourThreeRowKIsRowKTimes200Over240OfTheSquarePictureAtScales1To4) {
    const struct {
        int width, height, shownHeight;  // at scale 1
    } sizes[] = {{320, 200, 240}, {720, 400, 540}, {360, 400, 400}};
    for (const auto& size : sizes) {
        std::vector<uint8_t> source = Stripes(size.width, size.height);
        for (int scale = 1; scale <= 4; ++scale) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " at scale " +
                         std::to_string(scale));
            std::vector<uint8_t> square, tall;
            int sw = 0, sh = 0, tw = 0, th = 0;
            host::EnlargePicture(source.data(), size.width, size.height, scale, host::Aspect::Square, square, sw, sh);
            host::EnlargePicture(source.data(), size.width, size.height, scale, host::Aspect::FourThree, tall, tw, th);
            ASSERT_EQ(sw, size.width * scale);
            ASSERT_EQ(sh, size.height * scale);
            // Every pixel of the square picture is its source pixel, whole.
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    ASSERT_EQ(square[static_cast<size_t>(y) * sw + x],
                              source[static_cast<size_t>(y / scale) * size.width + x / scale]);
            // Exactly 4:3 where the stored picture is wider than that; a
            // picture that is not (40 columns) keeps its rows.
            ASSERT_EQ(tw, sw);
            ASSERT_EQ(th, size.shownHeight * scale);
            for (int k = 0; k < th; ++k) {
                int row = static_cast<int>(static_cast<int64_t>(k) * sh / th);
                ASSERT_EQ(memcmp(&tall[static_cast<size_t>(k) * tw], &square[static_cast<size_t>(row) * sw], sw), 0)
                    << "row " << k;
            }
        }
    }
    // At scale 1 that is every fifth row twice: rows 0-4 show 0, 0, 1, 2, 3.
    EXPECT_EQ(host::SourceRow(0, 200, 240), 0);
    EXPECT_EQ(host::SourceRow(1, 200, 240), 0);
    EXPECT_EQ(host::SourceRow(5, 200, 240), 4);
    EXPECT_EQ(host::SourceRow(6, 200, 240), 5);
    EXPECT_EQ(host::SourceRow(239, 200, 240), 199);
}

struct Png {
    int width = 0, height = 0, colourType = -1, depth = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // 3 bytes a colour
};

bool ReadPng(const std::string& path, Png& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        out.width = static_cast<int>(png_get_image_width(png, info));
        out.height = static_cast<int>(png_get_image_height(png, info));
        out.colourType = png_get_color_type(png, info);
        out.depth = png_get_bit_depth(png, info);
        png_bytepp rows = png_get_rows(png, info);
        size_t rowBytes = png_get_rowbytes(png, info);
        for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + rowBytes);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count))
            for (int i = 0; i < count; ++i)
                out.palette.insert(out.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return ok;
}

TEST(PictureAspect, SnapshotsAreSquareByDefaultAndFourThreeWhenAskedStillIndexed) {
    std::string base = "/tmp/palwave-aspect-" + std::to_string(getpid());
    // Frame 5: the title screen in text mode; frame 400: the picture.
    const struct {
        int frame;
        int width, height;
    } shots[] = {{5, 720, 400}, {400, 320, 200}};
    for (const auto& shot : shots) {
        SCOPED_TRACE("frame " + std::to_string(shot.frame));
        std::string square = base + "-square.png", tall = base + "-tall.png", plain = base + "-plain.png";
        std::string at = "--snapshot=" + std::to_string(shot.frame) + ":";
        std::vector<std::string> program = {"--time=12:00:00", "--keys=1:a,2:b"};
        std::vector<std::string> a = program, b = program, c = program;
        a.insert(a.end(), {at + square, "--limit=7"});
        b.insert(b.end(), {"--aspect=4:3", at + tall, "--limit=7"});
        c.insert(c.end(), {"--aspect=1:1", at + plain, "--limit=7"});
        for (const auto* args : {&a, &b, &c}) {
            host::InProcessRun run = host::RunInProcess(*args);
            ASSERT_EQ(run.status, host::kStatusLimit) << run.err;
        }
        Png s, t, p;
        ASSERT_TRUE(ReadPng(square, s));
        ASSERT_TRUE(ReadPng(tall, t));
        ASSERT_TRUE(ReadPng(plain, p));
        unlink(square.c_str());
        unlink(tall.c_str());
        unlink(plain.c_str());
        EXPECT_EQ(s.width, shot.width);
        EXPECT_EQ(s.height, shot.height);
        EXPECT_EQ(p.pixels, s.pixels) << "--aspect=1:1 is the default";
        for (const Png* png : {&s, &t}) {
            EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(png->depth, 8);
        }
        EXPECT_EQ(t.palette, s.palette);
        ASSERT_EQ(t.width, s.width);
        ASSERT_EQ(t.height, s.width * 3 / 4);
        for (int k = 0; k < t.height; ++k)
            ASSERT_EQ(memcmp(&t.pixels[static_cast<size_t>(k) * t.width],
                             &s.pixels[static_cast<size_t>(k * s.height / t.height) * s.width], s.width),
                      0)
                << "row " << k;
    }
    host::InProcessRun bad = host::RunInProcess({"--aspect=16:9", "D1"});
    EXPECT_EQ(bad.status, host::kStatusBadOption);
    EXPECT_NE(bad.err.find("1:1 or 4:3"), std::string::npos) << bad.err;
}

}  // namespace
