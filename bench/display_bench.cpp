// The displays: the cost of turning one frame into window pixels or
// terminal output (beside a plain copy of the converted frame), and how
// evenly the real clock delivers the animation's steps, headless, in the
// window (with DISPLAY set) and in the terminal (when standard output is
// one). bench/display-cpu.sh runs all of it side by side with the CPU cost
// of each display.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/step_clock.h"
#include "host/screen/screen.h"
#include "host/screen/text_picture.h"
#include "host/terminal/terminal.h"
#include "host/terminal/terminal_painter.h"
#include "host/window/window.h"
#include "machine/machine.h"
#include "tests/scale_picture.h"

namespace {

// A mode-13h machine with a busy picture and palette.
std::unique_ptr<pc::Machine> PictureMachine() {
    pc::MachineConfig config;
    config.startMode = 0x13;
    auto machine = std::make_unique<pc::Machine>(config);
    uint8_t* pixels = machine->MutableFrameBuffer();
    for (int i = 0; i < 320 * 200; ++i) pixels[i] = static_cast<uint8_t>((i % 320) / 4 + (i / 320) / 3);
    return machine;
}

void BM_ConvertFrameForWindow960x720(benchmark::State& state) {
    auto machine = PictureMachine();
    host::IndexedPicture picture;
    std::vector<uint32_t> out(960 * 720);
    for (auto _ : state) {
        // What the window does for each changed frame: the picture and its
        // colours, then the scale into the window's pixels.
        host::RenderMode13(*machine, machine->Frame(), picture);
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = static_cast<uint32_t>(picture.palette[i * 3]) << 16 | picture.palette[i * 3 + 1] << 8 |
                         picture.palette[i * 3 + 2];
        testing_support::ScalePicture(picture, colours, out.data(), 960, {0, 0, 960, 720});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 960 * 720 * 4);
}
BENCHMARK(BM_ConvertFrameForWindow960x720);

void BM_MemcpyOfTheConvertedFrame960x720(benchmark::State& state) {
    std::vector<uint32_t> from(960 * 720, 0x123456), to(960 * 720);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 960 * 720 * 4);
}
BENCHMARK(BM_MemcpyOfTheConvertedFrame960x720);

void BM_ConvertFrameForTerminal160x50(benchmark::State& state) {
    auto machine = PictureMachine();
    host::TerminalPainter painter;
    painter.Reset(160, 50);
    std::vector<host::TerminalCell> cells;
    std::string out;
    size_t bytes = 0;
    uint8_t shift = 0;
    for (auto _ : state) {
        // Each frame the colours move, as in the animation: every cell changes.
        uint16_t ax = 0x1012, bx = 0, cx = 256, dx = 0;
        std::vector<uint8_t> dac(768);
        for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i + shift) & 0x3F);
        ++shift;
        machine->Interrupt(0x10, ax, bx, cx, dx, dac.data());
        int row, column;
        out.clear();
        host::ScreenCells(*machine, 0, 160, 50, cells, row, column);
        painter.Paint(cells, row, column, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / std::max<int64_t>(state.iterations(), 1);
}
BENCHMARK(BM_ConvertFrameForTerminal160x50);

// The real program with the real clock for a few seconds of animation;
// the error of each interval between steps against the same interval on
// the adapter (whole frames of 449 lines at 25.175 MHz, 70.086 Hz).
void BM_StepPeriod(benchmark::State& state, std::string display, bool slow) {
    std::string error;
    std::unique_ptr<host::Screen> screen;
    if (display == "window") {
        screen = host::OpenWindow(host::WindowSettings{3, false}, true, error);
        if (!screen) {
            state.SkipWithError(("no window: " + error).c_str());
            return;
        }
    } else if (display == "terminal") {
        if (!isatty(STDOUT_FILENO) || !(screen = host::OpenTerminal("", error))) {
            state.SkipWithError("standard output is not a terminal");
            return;
        }
    }
    std::vector<double> errors;
    double meanPeriod = 0;
    for (auto _ : state) {
        bench::StepRun run;
        int seconds = std::max(1, static_cast<int>(bench::BenchSeconds()));
        run.commandTail = " D" + std::to_string(seconds) + (slow ? " S1" : " S0");
        run.screen = screen.get();
        std::vector<bench::Step> s = bench::RunSteps(run);
        errors = bench::StepErrors(s, 0, 1);
        if (s.size() > 1) meanPeriod = static_cast<double>(s.back().hostNs - s.front().hostNs) / (s.size() - 1) / 1e6;
        state.counters["steps"] = static_cast<double>(s.size());
    }
    screen.reset();
    if (!bench::SetErrorCounters(state, errors)) return;
    state.counters["mean_period_ms"] = meanPeriod;
}
BENCHMARK_CAPTURE(BM_StepPeriod, none_fast, std::string("none"), false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepPeriod, none_slow, std::string("none"), true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepPeriod, window_fast, std::string("window"), false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepPeriod, window_slow, std::string("window"), true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepPeriod, terminal_fast, std::string("terminal"), false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepPeriod, terminal_slow, std::string("terminal"), true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
