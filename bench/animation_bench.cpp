// Animation steps per second of CPU time: the whole program through the
// launcher, headless (--display=none), in virtual time, the trace off. The
// virtual clock makes every run identical, so the steps are counted once in
// a run with the trace on and then only timed.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/launcher/run.h"
#include "machine/machine.h"

namespace {

std::vector<std::string> Args(const std::string& model, const std::string& duration) {
    return {"--display=none", "--time=12:00:00", "--model=" + model, duration};
}

// Each step ends with its one delay; the animation begins after the two
// start-up palettes (two halves each).
int64_t CountSteps(const std::vector<std::string>& args) {
    host::InProcessRun run = host::RunInProcess(args);
    if (run.status != 0 || !run.machine) return 0;
    int64_t steps = 0, writes = 0;
    for (const pc::TraceEvent& e : run.machine->GetTrace().Events()) {
        if (e.kind == pc::EventKind::Dac) ++writes;
        if (e.kind == pc::EventKind::Delay && writes > 4) ++steps;
    }
    return steps;
}

void BM_WholeProgram(benchmark::State& state, std::string model, std::string duration) {
    std::vector<std::string> args = Args(model, duration);
    int64_t steps = CountSteps(args);
    if (steps == 0) {
        state.SkipWithError("the run did not animate");
        return;
    }
    for (auto _ : state) {
        std::ostringstream out, err;
        int status = host::RunLauncher(args, out, err);  // no trace kept
        benchmark::DoNotOptimize(status);
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["steps_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// About two minutes of machine time (D120: 123 s), one step per frame with
// the single upload of the AT models, one per two frames with the split.
BENCHMARK_CAPTURE(BM_WholeProgram, single_upload_D120, std::string("FC"), std::string("D120"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeProgram, split_upload_D120, std::string("F8"), std::string("D120"))
    ->Unit(benchmark::kMillisecond);
