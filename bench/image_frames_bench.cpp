// Whole frames as terminal images: the CPU time of a frame and its bytes,
// at the scales a 160 x 50 terminal gives (2 in mlterm's 7 x 14 cells, 3 in
// kitty's 7 x 15), for frames sampled over one whole cycle of the picture
// (10 a second): our sixel encoder (the picture alone, and in an image of
// whole cells, enlarged first) against libsixel's (the same colours,
// the picture enlarged first, as libsixel does not enlarge an indexed
// picture), and kitty's RGB image (zlib at its fastest level).
#include <benchmark/benchmark.h>
#include <sixel/sixel.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/cycle_capture.h"
#include "host/record/snapshot.h"
#include "host/screen/colour.h"
#include "host/screen/picture_aspect.h"
#include "host/terminal/image_frames.h"

namespace {

// The cycle's samples as the terminal view takes them: 4:3, 8-bit colours.
const std::vector<host::IndexedPicture>& Frames() {
    static const std::vector<host::IndexedPicture> frames = [] {
        std::vector<host::IndexedPicture> out;
        for (const bench::CycleSample& s : bench::CapturedCycle(10)) {
            host::IndexedPicture p;
            p.width = 320;
            p.height = 200;
            p.pixels = s.pixels;
            for (int i = 0; i < pc::kDacBytes; ++i) p.palette[i] = host::DacTo8(s.dac[i]);
            out.push_back(host::AtAspect(p, host::Aspect::FourThree));
        }
        return out;
    }();
    return frames;
}

// Writes the cycle's frames in turn with `writer`, one an iteration; the
// bytes of a frame on average in the counter "bytes_per_frame".
void WriteFrames(benchmark::State& state, host::ImageFrameWriter& writer, const host::ImageFit& fit) {
    const auto& frames = Frames();
    std::string out;
    size_t bytes = 0, i = 0;
    for (auto _ : state) {
        out.clear();
        writer.Frame(frames[i++ % frames.size()], fit, 15, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / state.iterations();
}

void BM_SixelFrameOurs(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    host::ImageFrameWriter writer(host::ImageProtocol::Sixel);
    host::ImageFit fit = {scale, 0, 0, 320 * scale, 240 * scale};
    if (state.range(1)) {
        // In whole cells of 7 x 14, as the terminal view sends it.
        fit.imageWidth = (320 * scale + 6) / 7 * 7;
        fit.imageHeight = (240 * scale + 13) / 14 * 14;
        fit.left = (fit.imageWidth - 320 * scale) / 2;
        fit.top = (fit.imageHeight - 240 * scale) / 2;
    }
    WriteFrames(state, writer, fit);
}
BENCHMARK(BM_SixelFrameOurs)->Args({2, 0})->Args({2, 1})->Args({3, 0})->Args({3, 1})->Unit(benchmark::kMillisecond);

int Append(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
    return 0;
}

void BM_SixelFrameLibsixel(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const int policy = static_cast<int>(state.range(1));
    const auto& frames = Frames();
    std::string out;
    sixel_output_t* output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, Append, &out, nullptr))) {
        state.SkipWithError("sixel_output_new");
        return;
    }
    sixel_output_set_encode_policy(output, policy);
    std::vector<uint8_t> pixels;
    size_t bytes = 0, i = 0;
    for (auto _ : state) {
        const host::IndexedPicture& p = frames[i++ % frames.size()];
        out.clear();
        int w = 0, h = 0;
        host::EnlargePicture(p.pixels.data(), p.width, p.height, scale, host::Aspect::Square, pixels, w, h);
        sixel_dither_t* dither = nullptr;
        if (SIXEL_FAILED(sixel_dither_new(&dither, 256, nullptr))) {
            state.SkipWithError("sixel_dither_new");
            break;
        }
        sixel_dither_set_palette(dither, const_cast<unsigned char*>(p.palette));
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        sixel_encode(pixels.data(), w, h, 8, dither, output);
        sixel_dither_unref(dither);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    sixel_output_unref(output);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / std::max<int64_t>(state.iterations(), 1);
}
BENCHMARK(BM_SixelFrameLibsixel)
    ->Args({2, SIXEL_ENCODEPOLICY_AUTO})
    ->Args({2, SIXEL_ENCODEPOLICY_FAST})
    ->Args({3, SIXEL_ENCODEPOLICY_AUTO})
    ->Args({3, SIXEL_ENCODEPOLICY_FAST})
    ->Unit(benchmark::kMillisecond);

void BM_KittyFrame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    host::ImageFrameWriter writer(host::ImageProtocol::Kitty);
    host::ImageFit fit = {scale, 0, 0, 320 * scale, 240 * scale};
    WriteFrames(state, writer, fit);
}
BENCHMARK(BM_KittyFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
