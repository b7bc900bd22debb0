// Any series of pictures and colour tables through the GIF encoder, at any
// scale, with a file that may stop taking bytes at any point: either it
// reports a failure with a message, or the GIF it wrote, played back frame
// over frame as a viewer does, shows exactly each distinct picture in turn
// (each picture, for the plain encoder).
#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/input_reader.h"
#include "host/record/gif_encoder.h"
#include "host/screen/colour.h"
#include "host/screen/picture_aspect.h"
#include "machine/vga.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "gif_writer: %s\n", what);
        abort();
    }
}

using Reader = InputReader;

struct Memory {
    const std::string* bytes;
    size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int size) {
    auto* m = static_cast<Memory*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(size), m->bytes->size() - m->at);
    memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return static_cast<int>(n);
}

using Picture = std::vector<uint8_t>;  // 8-bit red, green, blue per pixel

// The checking loops are this harness's own: left out of the coverage
// feedback, they neither guide the fuzzer nor cost it most of its time.
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))

HARNESS_ONLY Picture Shown(const uint8_t* pixels, const uint8_t* dac) {
    Picture p(static_cast<size_t>(pc::kScreenPixels) * 3);
    for (int i = 0; i < pc::kScreenPixels; ++i)
        for (int c = 0; c < 3; ++c) p[static_cast<size_t>(i) * 3 + c] = host::DacTo8(dac[pixels[i] * 3 + c]);
    return p;
}

HARNESS_ONLY void FirstPicture(uint32_t seed, uint8_t colours, std::vector<uint8_t>& pixels, uint8_t* dac) {
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (uint8_t& p : pixels) p = colours ? static_cast<uint8_t>(next() % (colours + 1u)) : 0;
    for (int i = 0; i < 768; ++i) dac[i] = next() & 0x3F;
}

HARNESS_ONLY void FillRectangle(std::vector<uint8_t>& pixels, int x0, int y0, int w, int h, uint8_t colour) {
    for (int y = y0; y < std::min(200, y0 + h); ++y)
        for (int x = x0; x < std::min(320, x0 + w); ++x) pixels[static_cast<size_t>(y) * 320 + x] = colour;
}

// The canvas (320 x 200 times `scale`) against a picture of 320 x 200.
HARNESS_ONLY bool SameAsScaled(const Picture& canvas, const Picture& want, int scale) {
    const size_t width = 320 * static_cast<size_t>(scale);
    std::vector<uint8_t> row(width * 3);
    for (size_t y = 0; y < 200 * static_cast<size_t>(scale); ++y) {
        const uint8_t* from = &want[y / scale * 320 * 3];
        for (size_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = from[x / scale * 3 + c];
        if (memcmp(&canvas[y * width * 3], row.data(), row.size()) != 0) return false;
    }
    return true;
}

// Lays one frame over the canvas as a viewer does: transparent pixels show
// what was there before.
HARNESS_ONLY bool Compose(const SavedImage& image, const ColorMapObject* map, int transparent, int width,
                          Picture& canvas) {
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            int index = image.RasterBits[y * d.Width + x];
            if (index == transparent) continue;
            if (index >= map->ColorCount) return false;
            uint8_t* at = &canvas[(static_cast<size_t>(d.Top + y) * width + d.Left + x) * 3];
            at[0] = map->Colors[index].Red;
            at[1] = map->Colors[index].Green;
            at[2] = map->Colors[index].Blue;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    uint8_t scaleHow = in.Byte();
    int scale = scaleHow < 192 ? 1 : scaleHow < 240 ? 2 : 3;
    bool plain = (in.Byte() & 1) != 0;
    // Where the file stops taking bytes: mostly never.
    uint8_t failHow = in.Byte();
    size_t failAfter = failHow < 200 ? SIZE_MAX : static_cast<size_t>(in.Word()) * 4;

    std::string gif;
    bool refused = false;
    struct Sink : host::ByteSink {
        std::string* gif;
        bool* refused;
        size_t failAfter;
        bool Write(const void* bytes, size_t n) override {
            if (gif->size() + n > failAfter) {
                *refused = true;
                return false;
            }
            gif->append(static_cast<const char*>(bytes), n);
            return true;
        }
    } sink;
    sink.gif = &gif;
    sink.refused = &refused;
    sink.failAfter = failAfter;
    host::GifEncoder encoder(320 * scale, 200 * scale, plain);
    std::string error;
    bool began = encoder.Begin(sink, error);
    std::vector<uint8_t> enlarged;
    int enlargedWidth = 0, enlargedHeight = 0;
    if (!began) {
        Require(refused, "Begin failed though the file took every byte");
        Require(!error.empty(), "Begin failed without a message");
        return 0;
    }

    std::vector<uint8_t> pixels(pc::kScreenPixels);
    uint8_t dac[768];
    uint32_t seed = in.Word() | (static_cast<uint32_t>(in.Word()) << 16);
    uint8_t colours = in.Byte();  // the highest colour number the picture uses
    FirstPicture(seed, colours, pixels, dac);

    std::vector<Picture> distinct;
    bool ok = true;
    int64_t centis = 0;
    int frames = 1 + in.Byte() % 6;
    for (int f = 0; f < frames && ok; ++f) {
        if (f > 0) {
            // Some change of the colour table, of a rectangle of pixels, or none.
            uint8_t how = in.Byte();
            if (how & 1) {
                int first = in.Byte(), count = 1 + in.Byte() % 32;
                for (int k = 0; k < count; ++k)
                    for (int c = 0; c < 3; ++c) dac[((first + k) % 256) * 3 + c] = in.Byte() & 0x3F;
            }
            if (how & 2) {
                int x0 = in.Word() % 320, y0 = in.Word() % 200;
                int w = 1 + in.Byte() % 320, h = 1 + in.Byte() % 200;
                FillRectangle(pixels, x0, y0, w, h, in.Byte());
            }
            centis += in.Byte();
        }
        host::EnlargePicture(pixels.data(), 320, 200, scale, host::Aspect::Square, enlarged, enlargedWidth,
                             enlargedHeight);
        ok = encoder.AddFrame(enlarged.data(), dac, centis * pc::kTicksPerSecond / 100);
        Picture shown = Shown(pixels.data(), dac);
        // A plain encoder writes every picture; the other only what changed.
        if (plain || distinct.empty() || distinct.back() != shown) distinct.push_back(shown);
    }
    if (ok) ok = encoder.Finish((centis + 1 + in.Byte()) * pc::kTicksPerSecond / 100, error);
    Require(!(ok && refused), "the file refused bytes, yet the encoding reports success");
    if (!ok) {
        Require(refused, "encoding failed though the file took every byte");
        Require(!encoder.Error().empty() || !error.empty(), "a failure without a message");
        return 0;
    }

    // Play it back.
    Memory memory{&gif};
    int code = 0;
    GifFileType* file = DGifOpen(&memory, ReadMemory, &code);
    Require(file != nullptr, "the GIF does not open");
    Require(DGifSlurp(file) == GIF_OK, "the GIF does not read");
    const int width = 320 * scale, height = 200 * scale;
    Require(file->SWidth == width && file->SHeight == height, "the GIF has another size");
    Require(file->ImageCount == static_cast<int>(distinct.size()), "not one frame per distinct picture");
    Picture canvas(static_cast<size_t>(width) * height * 3, 0);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        Require(d.Left >= 0 && d.Top >= 0 && d.Width > 0 && d.Height > 0 && d.Left + d.Width <= width &&
                    d.Top + d.Height <= height,
                "a frame outside the picture");
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : file->SColorMap;
        Require(map != nullptr, "a frame without a colour table");
        GraphicsControlBlock gcb;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        gcb.DelayTime = 0;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        DGifSavedExtensionToGCB(file, i, &gcb);
        Require(gcb.DelayTime >= 2, "a delay a browser would not keep");
        Require(gcb.DisposalMode == DISPOSE_DO_NOT || gcb.DisposalMode == DISPOSAL_UNSPECIFIED,
                "a frame that disposes of the one before");
        Require(Compose(image, map, gcb.TransparentColor, width, canvas), "a pixel beyond the colour table");
        Require(SameAsScaled(canvas, distinct[static_cast<size_t>(i)], scale),
                "a frame played back differs from its picture");
    }
    DGifCloseFile(file, &code);
    return 0;
}
