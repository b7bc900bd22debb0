// The GIF recording: encoding speed in frames per second of CPU time and the
// file size for one whole cycle of the four phases (L1, the single upload:
// 1024 steps, one per retrace, about 14.6 s, 731 frames at 50 per second),
// and the size beside what `gifsicle -O3` makes of a plain full-frame GIF of
// the same frames.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/cycle_capture.h"
#include "host/record/gif_encoder.h"
#include "host/record/recorder.h"
#include "host/screen/picture_aspect.h"

namespace {

constexpr int kFps = 50;

// A file in memory: it can be gone back into, as a file can.
struct StringSink : host::ByteSink {
    explicit StringSink(std::string& s) : out(s) {}
    bool Write(const void* data, size_t size) override {
        if (at + size > out.size()) out.resize(at + size);
        memcpy(&out[at], data, size);
        at += size;
        return true;
    }
    bool Seekable() const override { return true; }
    bool Seek(int64_t position) override {
        at = static_cast<size_t>(position);
        return true;
    }
    std::string& out;
    size_t at = 0;
};

bool Encode(const std::vector<bench::CycleSample>& cycle, int scale, bool plain, std::string& gif,
            host::Aspect aspect = host::Aspect::Square) {
    gif.clear();
    StringSink sink(gif);
    std::vector<uint8_t> picture;
    int w = 0, h = 0;
    host::EnlargePicture(cycle.front().pixels.data(), 320, 200, scale, aspect, picture, w, h);
    host::GifEncoder encoder(w, h, plain);
    std::string error;
    if (!encoder.Begin(sink, error)) return false;
    for (const bench::CycleSample& s : cycle) {
        host::EnlargePicture(s.pixels.data(), 320, 200, scale, aspect, picture, w, h);
        encoder.AddFrame(picture.data(), s.dac.data(), s.ticks);
    }
    return encoder.Finish(bench::kCycleTicks, error);
}

void BM_EncodeCycle(benchmark::State& state) {
    const std::vector<bench::CycleSample>& cycle = bench::CapturedCycle(kFps);
    if (cycle.size() < 100) {
        state.SkipWithError("the picture never became visible or did not animate");
        return;
    }
    int scale = static_cast<int>(state.range(0));
    std::string gif;
    for (auto _ : state) {
        if (!Encode(cycle, scale, false, gif)) {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(gif.data());
    }
    double frames = static_cast<double>(cycle.size());
    state.counters["frames"] = frames;
    state.counters["frames_per_cpu_second"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kB"] = static_cast<double>(gif.size()) / 1000.0;
}

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Sizes only: gifsicle runs once, outside the timed loop's purpose. At 1:1
// (320 x 200) and at 4:3 (320 x 240, the recordings' default).
void BM_SizeBesideGifsicle(benchmark::State& state) {
    const host::Aspect aspect = state.range(0) ? host::Aspect::FourThree : host::Aspect::Square;
    const std::vector<bench::CycleSample>& cycle = bench::CapturedCycle(kFps);
    if (cycle.size() < 100) {
        state.SkipWithError("the picture never became visible or did not animate");
        return;
    }
    std::string ours, plain;
    for (auto _ : state) {
        if (!Encode(cycle, 1, false, ours, aspect) || !Encode(cycle, 1, true, plain, aspect)) {
            state.SkipWithError("encoding failed");
            return;
        }
    }
    std::string base = "/tmp/palwave-gif-bench-" + std::to_string(getpid());
    std::string plainPath = base + "-plain.gif", optimised = base + "-O3.gif";
    FILE* f = fopen(plainPath.c_str(), "wb");
    if (!f || fwrite(plain.data(), 1, plain.size(), f) != plain.size() || fclose(f) != 0) {
        state.SkipWithError("cannot write the plain GIF");
        return;
    }
    std::string command = "gifsicle -O3 '" + plainPath + "' -o '" + optimised + "'";
    int status = system(command.c_str());
    long optimisedSize = FileSize(optimised);
    unlink(plainPath.c_str());
    unlink(optimised.c_str());
    if (status != 0 || optimisedSize <= 0) {
        state.SkipWithError("gifsicle -O3 failed (is gifsicle installed?)");
        return;
    }
    state.counters["ours_kB"] = static_cast<double>(ours.size()) / 1000.0;
    state.counters["plain_kB"] = static_cast<double>(plain.size()) / 1000.0;
    state.counters["gifsicle_O3_kB"] = static_cast<double>(optimisedSize) / 1000.0;
    state.counters["ours_per_gifsicle"] = static_cast<double>(ours.size()) / static_cast<double>(optimisedSize);
}

}  // namespace

BENCHMARK(BM_EncodeCycle)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SizeBesideGifsicle)->ArgName("four_three")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
