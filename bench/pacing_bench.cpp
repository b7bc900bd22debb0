// How evenly the real clock delivers the animation's steps at the speeds of
// --speed: each interval between two steps on the host's clock against the
// same interval of machine time divided by the speed. Headless, and in the
// window when DISPLAY is set. PALWAVE_BENCH_SECONDS (default 5) seconds of
// host time per speed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/step_clock.h"
#include "host/window/window.h"

namespace {

void BM_PacingAtSpeed(benchmark::State& state, bool window, int speedLog2) {
    std::string error;
    std::unique_ptr<host::Screen> screen;
    if (window && !(screen = host::OpenWindow(host::WindowSettings{2, false}, true, error))) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    double speed = std::ldexp(1.0, speedLog2);
    std::vector<double> errors;
    for (auto _ : state) {
        bench::StepRun run;
        run.speedLog2 = speedLog2;
        run.stopTicks = static_cast<int64_t>(bench::BenchSeconds() * speed * pc::kTicksPerSecond);
        run.screen = screen.get();
        run.watch = true;
        std::vector<bench::Step> steps = bench::RunSteps(run);
        // The first two changes are the start-up palettes.
        errors = bench::StepErrors(steps, speedLog2, 3);
        state.counters["steps"] = static_cast<double>(steps.size());
    }
    screen.reset();
    if (!bench::SetErrorCounters(state, errors)) return;
    state.counters["speed"] = speed;
}

BENCHMARK_CAPTURE(BM_PacingAtSpeed, none_eighth, false, -3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingAtSpeed, none_one, false, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingAtSpeed, none_eight, false, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingAtSpeed, window_eighth, true, -3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingAtSpeed, window_one, true, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingAtSpeed, window_eight, true, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
