#include "bench/step_clock.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/launcher/session.h"
#include "machine/machine.h"

namespace bench {

namespace {

// Notes the host's time at every retrace; a retrace after which the DAC is
// different had a step, uploaded right after that retrace's start.
class StepClock : public pc::Listener {
public:
    explicit StepClock(int64_t stopTicks) : stop_(stopTicks < 0 ? pc::kNever : stopTicks) {}
    int64_t NextTime() const override { return pc::RetraceStartTime(next_); }
    void Fire(pc::Machine& machine, int64_t time) override {
        if (time >= stop_) throw pc::RunStopped{pc::RunStopped::Limit};
        int64_t host = pc::SteadyNow();
        if (seen_ && memcmp(dac_, machine.Dac(), 768) != 0) steps.push_back({lastHost_, lastTime_});
        memcpy(dac_, machine.Dac(), 768);
        seen_ = true;
        lastHost_ = host;
        lastTime_ = time;
        next_ = std::max(pc::FrameAt(time), machine.Frame()) + 1;
    }
    std::vector<Step> steps;

private:
    int64_t stop_;
    uint32_t next_ = 1;
    bool seen_ = false;
    uint8_t dac_[768] = {};
    int64_t lastHost_ = 0, lastTime_ = 0;
};

}  // namespace

std::vector<Step> RunSteps(const StepRun& run) {
    pc::MachineConfig config;
    config.realClock = true;
    config.speedLog2 = run.speedLog2;
    config.commandTail = run.commandTail;
    host::Session session(config);
    std::string error;
    session.Open(error);  // no outputs: it cannot fail
    StepClock clock(run.stopTicks);
    session.AddListener(&clock);
    if (run.screen)
        session.Attach(*run.screen, run.watch ? host::Session::Watching::Plain : host::Session::Watching::Off);
    session.Run(host::LeaveVideoAfterStop());
    session.Finish(0);
    return clock.steps;
}

std::vector<double> StepErrors(const std::vector<Step>& steps, int speedLog2, size_t from) {
    const double speed = std::ldexp(1.0, speedLog2);
    std::vector<double> errors;
    for (size_t i = std::max<size_t>(from, 1); i < steps.size(); ++i) {
        double host = static_cast<double>(steps[i].hostNs - steps[i - 1].hostNs);
        double due =
            static_cast<double>(steps[i].machineTicks - steps[i - 1].machineTicks) * 1e9 / pc::kTicksPerSecond / speed;
        errors.push_back(host - due);
    }
    return errors;
}

bool SetErrorCounters(benchmark::State& state, const std::vector<double>& errors) {
    if (errors.empty()) {
        state.SkipWithError("no steps seen");
        return false;
    }
    double sum = 0, sumAbs = 0;
    std::vector<double> magnitude;
    for (double e : errors) {
        sum += e;
        sumAbs += std::fabs(e);
        magnitude.push_back(std::fabs(e));
    }
    std::sort(magnitude.begin(), magnitude.end());
    state.counters["mean_err_us"] = sum / errors.size() / 1000.0;
    state.counters["mean_abs_err_us"] = sumAbs / magnitude.size() / 1000.0;
    state.counters["p99_abs_err_us"] = magnitude[std::min(magnitude.size() - 1, magnitude.size() * 99 / 100)] / 1000.0;
    state.counters["max_abs_err_us"] = magnitude.back() / 1000.0;
    return true;
}

double BenchSeconds() {
    const char* s = getenv("PALWAVE_BENCH_SECONDS");
    double n = s ? atof(s) : 5;
    return n > 0 ? n : 5;
}

}  // namespace bench
