// The lossless video recordings: encoding speed in frames per second of CPU
// time at scale 1 and 3, and the size of one whole cycle of the four phases
// (L1, the single upload: 1024 retraces, one frame each, 14.6 s, at 4:3),
// beside what the ffmpeg program makes of the same frames from raw RGB input
// with the same codec settings.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/cycle_capture.h"
#include "host/record/recorder.h"
#include "host/record/video_encoder.h"
#include "host/screen/colour.h"
#include "host/screen/picture_aspect.h"
#include "machine/timing.h"

namespace {

constexpr int kCycleFrames = 4 * 256;

struct CountingSink : host::ByteSink {
    FILE* file = nullptr;
    bool Write(const void* data, size_t size) override { return fwrite(data, 1, size, file) == size; }
    bool Seekable() const override { return true; }
    bool Seek(int64_t position) override { return fseek(file, position, SEEK_SET) == 0; }
};

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string TempPath(const char* extension) {
    return "/tmp/palwave-video-bench-" + std::to_string(getpid()) + extension;
}

bool Encode(const std::vector<bench::CycleSample>& cycle, host::VideoKind kind, int scale, const std::string& path) {
    CountingSink sink;
    sink.file = fopen(path.c_str(), "wb");
    if (!sink.file) return false;
    int w = 320 * scale, h = host::AspectHeight(w, 200 * scale, host::Aspect::FourThree);
    host::VideoEncoder encoder(kind, w, h);
    std::string error;
    bool ok = encoder.Begin(sink, error);
    std::vector<uint8_t> picture;
    for (const bench::CycleSample& s : cycle) {
        if (!ok) break;
        host::EnlargePicture(s.pixels.data(), 320, 200, scale, host::Aspect::FourThree, picture, w, h);
        ok = encoder.AddFrame(picture.data(), s.dac.data(), s.ticks);
    }
    ok = ok && encoder.Finish(static_cast<int64_t>(cycle.size()) * pc::kTicksPerFrame, error);
    fclose(sink.file);
    return ok;
}

const char* Extension(host::VideoKind kind) {
    switch (kind) {
        case host::VideoKind::Mp4: return ".mp4";
        case host::VideoKind::WebM: return ".webm";
        case host::VideoKind::Matroska: return ".mkv";
        default: return ".png";
    }
}

void BM_EncodeCycle(benchmark::State& state) {
    const std::vector<bench::CycleSample>& cycle = bench::CapturedCycle(0);
    if (cycle.size() < static_cast<size_t>(kCycleFrames)) {
        state.SkipWithError("the picture never became visible or did not animate");
        return;
    }
    auto kind = static_cast<host::VideoKind>(state.range(0));
    int scale = static_cast<int>(state.range(1));
    std::string path = TempPath(Extension(kind));
    for (auto _ : state) {
        if (!Encode(cycle, kind, scale, path)) {
            state.SkipWithError("encoding failed");
            unlink(path.c_str());
            return;
        }
    }
    double frames = static_cast<double>(cycle.size());
    state.SetLabel(host::InfoOf(kind).encoder);
    state.counters["frames_per_cpu_second"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kB"] = static_cast<double>(FileSize(path)) / 1000.0;
    unlink(path.c_str());
}

// CPU seconds of the children that have ended so far.
double ChildrenCpu() {
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same frames as raw RGB through the ffmpeg program with our settings.
void BM_FfmpegProgramBeside(benchmark::State& state) {
    const std::vector<bench::CycleSample>& cycle = bench::CapturedCycle(0);
    if (cycle.size() < static_cast<size_t>(kCycleFrames)) {
        state.SkipWithError("the picture never became visible or did not animate");
        return;
    }
    auto kind = static_cast<host::VideoKind>(state.range(0));
    std::string raw = TempPath(".rgb"), out = TempPath(Extension(kind)), ours = TempPath("-ours");
    ours += Extension(kind);
    FILE* f = fopen(raw.c_str(), "wb");
    std::vector<uint8_t> picture, rgb;
    int w = 0, h = 0;
    for (const bench::CycleSample& s : cycle) {
        host::EnlargePicture(s.pixels.data(), 320, 200, 1, host::Aspect::FourThree, picture, w, h);
        rgb.resize(picture.size() * 3);
        for (size_t i = 0; i < picture.size(); ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = host::DacTo8(s.dac[picture[i] * 3 + c]);
        fwrite(rgb.data(), 1, rgb.size(), f);
    }
    fclose(f);
    const char* settings[] = {
        "-c:v libx264rgb -pix_fmt rgb24 -qp 0 -preset medium -bf 0 -video_track_timescale 125875",
        "-c:v libvpx-vp9 -pix_fmt gbrp -lossless 1 -deadline realtime -cpu-used 5 -row-mt 1",
        "-c:v ffv1 -pix_fmt bgr0 -level 3 -slices 4",
        "-c:v apng -pix_fmt rgb24 -pred none -plays 0 -f apng",
    };
    std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
                          std::to_string(h) + " -framerate 25175000/359200 -i '" + raw + "' -threads 1 " +
                          settings[static_cast<int>(kind)] + " '" + out + "'";
    double cpu = 0;
    int status = 0;
    for (auto _ : state) {
        double before = ChildrenCpu();
        status = system(command.c_str());
        cpu = ChildrenCpu() - before;
    }
    bool oursOk = Encode(cycle, kind, 1, ours);
    long size = FileSize(out), ourSize = FileSize(ours);
    unlink(raw.c_str());
    unlink(out.c_str());
    unlink(ours.c_str());
    if (status != 0 || size <= 0 || !oursOk) {
        state.SkipWithError("the ffmpeg program failed (is ffmpeg installed?)");
        return;
    }
    state.SetLabel(host::InfoOf(kind).encoder);
    state.counters["ffmpeg_frames_per_cpu_second"] = static_cast<double>(cycle.size()) / cpu;
    state.counters["ffmpeg_kB"] = static_cast<double>(size) / 1000.0;
    state.counters["ours_kB"] = static_cast<double>(ourSize) / 1000.0;
}

}  // namespace

BENCHMARK(BM_EncodeCycle)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 3}})
    ->ArgNames({"kind", "scale"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FfmpegProgramBeside)->DenseRange(0, 3)->ArgName("kind")->Iterations(1)->Unit(benchmark::kMillisecond);
