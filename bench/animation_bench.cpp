// Animation steps per second of CPU time: the whole program, headless, in
// virtual time, the trace off. The virtual clock makes every run identical,
// so the steps are counted once with the trace on and then only timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/program.h"
#include "machine/machine.h"

namespace {

// Runs the program to its end; with `count`, records the trace and returns
// the number of animation steps.
int64_t RunOnce(const std::string& tail, uint8_t model, bool count) {
    pc::MachineConfig config;
    config.commandTail = tail;
    config.model = model;
    auto machine = std::make_unique<pc::Machine>(config);
    pc::InstallMachine(machine.get());
    machine->GetTrace().Record(count);
    machine->StartConsole();
    try {
        RunProgram();
    } catch (const pc::ProgramExit&) {
    }
    machine->FlushDacWrite();
    if (!count) return 0;
    // Each step ends with its one delay; the animation begins after the
    // two start-up palettes (two halves each).
    int64_t steps = 0, writes = 0;
    for (const pc::TraceEvent& e : machine->GetTrace().Events()) {
        if (e.kind == pc::EventKind::Dac) ++writes;
        if (e.kind == pc::EventKind::Delay && writes > 4) ++steps;
    }
    return steps;
}

void BM_WholeProgram(benchmark::State& state, std::string tail, uint8_t model) {
    int64_t steps = RunOnce(tail, model, true);
    for (auto _ : state) RunOnce(tail, model, false);
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["steps_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Two minutes of virtual time, one step per frame (single upload).
BENCHMARK_CAPTURE(BM_WholeProgram, single_upload_D120, std::string(" D120"), uint8_t{0xFC})
    ->Unit(benchmark::kMillisecond);
// The same with the split upload: half the steps in the same virtual time.
BENCHMARK_CAPTURE(BM_WholeProgram, split_upload_D120, std::string(" D120"), uint8_t{0xF8})
    ->Unit(benchmark::kMillisecond);
