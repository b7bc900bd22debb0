// How evenly the real clock delivers the animation's steps, as the step
// benchmarks measure it: the host's clock read in a retrace listener at
// the start of every step, and the error of each interval between steps
// against the same interval of machine time at the run's speed.
#pragma once

#include <benchmark/benchmark.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/screen.h"

namespace bench {

struct Step {
    int64_t hostNs, machineTicks;  // the retrace that began the step
};

struct StepRun {
    std::string commandTail = " D";  // the program's own arguments
    int speedLog2 = 0;
    int64_t stopTicks = -1;          // machine time at which the run is stopped; -1: the program's own end
    host::Screen* screen = nullptr;  // window or terminal; null: no display
    bool watch = false;              // the launcher's keys and overlays attached to the screen
};

// Runs the program on the real clock and returns its steps.
std::vector<Step> RunSteps(const StepRun& run);

// Each interval between steps from step `from` on, on the host's clock,
// less the same interval of machine time at speed 2^speedLog2, in ns.
std::vector<double> StepErrors(const std::vector<Step>& steps, int speedLog2, size_t from);

// mean_err_us, mean_abs_err_us, p99_abs_err_us and max_abs_err_us of
// `errors`; false (and the benchmark skipped) when there are none.
bool SetErrorCounters(benchmark::State& state, const std::vector<double>& errors);

// PALWAVE_BENCH_SECONDS, default 5: seconds of host time a run takes.
double BenchSeconds();

}  // namespace bench
