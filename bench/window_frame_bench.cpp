// The window's cost of a frame of the animation itself: the whole picture
// scaled (as every frame once was) against only the rows that changed, back
// to back with the caches warm ("hot") and as the window meets it, once a
// retrace after other work has pushed the picture and the surface out of
// the caches ("paced", the figure to quote).
#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "host/launcher/session.h"
#include "host/screen/text_picture.h"
#include "host/window/window.h"
#include "host/window/window_scaler.h"
#include "machine/machine.h"
#include "tests/scale_picture.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;

// Consecutive retraces of the animation (default tiles, fast upload).
class FrameGrabber : public pc::Listener {
public:
    explicit FrameGrabber(size_t count) : count_(count) {}
    int64_t NextTime() const override { return pc::RetraceStartTime(next_); }
    void Fire(pc::Machine& machine, int64_t time) override {
        next_ = pc::FrameAt(time) + 1;
        if (pc::FrameAt(time) < 400 || !machine.InMode13()) return;
        frames.emplace_back();
        host::RenderMode13(machine, pc::FrameAt(time), frames.back());
        if (frames.size() == count_) machine.RequestStop(pc::RunStopped::Limit);
    }
    std::vector<host::IndexedPicture> frames;

private:
    size_t count_;
    uint32_t next_ = 1;
};

const std::vector<host::IndexedPicture>& AnimationFrames() {
    static std::vector<host::IndexedPicture> frames = [] {
        pc::MachineConfig config;
        config.commandTail = " D";
        host::Session session(config);
        std::string error;
        session.Open(error);  // no outputs: it cannot fail
        FrameGrabber grabber(128);
        session.AddListener(&grabber);
        session.Run(host::LeaveVideoAfterStop());
        session.Finish(0);
        return grabber.frames;
    }();
    return frames;
}

void Colours(const host::IndexedPicture& picture, uint32_t (&colours)[256]) {
    for (int i = 0; i < 256; ++i)
        colours[i] = static_cast<uint32_t>(picture.palette[i * 3]) << 16 | picture.palette[i * 3 + 1] << 8 |
                     picture.palette[i * 3 + 2];
}

// What the rest of a retrace does to the caches: 64 MB written, then a
// sleep to the next retrace.
void Between(std::vector<uint8_t>& other, int64_t& next) {
    for (size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<uint8_t>(other[i] + 1);
    benchmark::DoNotOptimize(other.data());
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    const int64_t frame = pc::kTicksPerFrame * 1000000000LL / pc::kTicksPerSecond;
    next = next <= ns ? ns + frame : next;
    timespec at = {static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    next += frame;
}

void BM_WindowFrame(benchmark::State& state, bool changedOnly, bool paced) {
    const auto& frames = AnimationFrames();
    if (frames.empty()) {
        state.SkipWithError("no animation frames");
        return;
    }
    std::vector<uint32_t> surface(static_cast<size_t>(kWidth) * kHeight);
    std::vector<uint8_t> other(paced ? 64 << 20 : 0);
    host::ChangedRowScaler scaler;
    std::vector<host::ViewRect> drawn;
    const host::ViewRect view{0, 0, kWidth, kHeight};
    size_t n = 0;
    int64_t rows = 0, next = 0;
    for (auto _ : state) {
        if (paced) {
            state.PauseTiming();
            Between(other, next);
            state.ResumeTiming();
        }
        const host::IndexedPicture& picture = frames[n++ % frames.size()];
        uint32_t colours[256];
        Colours(picture, colours);
        if (changedOnly) {
            scaler.Scale(picture, colours, surface.data(), kWidth, view, drawn);
            for (const host::ViewRect& band : drawn) rows += band.h;
        } else {
            testing_support::ScalePicture(picture, colours, surface.data(), kWidth, view);
            rows += kHeight;
        }
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.counters["rows_drawn"] = static_cast<double>(rows) / std::max<int64_t>(state.iterations(), 1);
}
BENCHMARK_CAPTURE(BM_WindowFrame, animation960x720_whole_hot, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowFrame, animation960x720_changed_hot, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowFrame, animation960x720_whole_paced, false, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK_CAPTURE(BM_WindowFrame, animation960x720_changed_paced, true, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

}  // namespace
