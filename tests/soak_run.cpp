#include "tests/soak_run.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <functional>
#include <memory>

#include "host/launcher/session.h"
#include "machine/machine.h"

namespace soak {

namespace {

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Reports once per hour of machine time.
class HourlyReport : public pc::Listener {
public:
    HourlyReport(const SoakOptions& options, const std::unique_ptr<CycleChecker>& checker)
        : options_(options), checker_(checker) {}
    int64_t NextTime() const override { return next_; }
    void Fire(pc::Machine& machine, int64_t) override {
        next_ += 3600 * pc::kTicksPerSecond;
        if (checker_) options_.onHour(machine.Now(), *checker_, ResidentKb());
    }

private:
    const SoakOptions& options_;
    const std::unique_ptr<CycleChecker>& checker_;
    int64_t next_ = 3600 * pc::kTicksPerSecond;
};

double HostSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

void CycleChecker::Mix(uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (value >> (8 * i)) & 0xFF;
        hash_ *= kFnvPrime;
    }
}

void CycleChecker::OnDacWrite(const pc::TraceEvent& event) {
    ++dacWrites_;
    for (uint8_t component : event.rgb) {
        if (component > 63) {
            if (outOfRange_ == 0) firstOutOfRangeTime_ = event.time;
            ++outOfRange_;
        }
    }
    int64_t position = event.time % pc::kTicksPerFrame;
    if (position < pc::kRetraceStart || position >= pc::kRetraceEnd) ++outsideRetrace_;

    if (!haveCycleStart_) {
        haveCycleStart_ = true;
        cycleStartFrame_ = event.frame;
        hash_ = kFnvOffset;
    }
    Mix(event.frame - cycleStartFrame_);
    Mix(static_cast<uint64_t>(event.first));
    Mix(event.rgb.size());
    for (uint8_t component : event.rgb) {
        hash_ ^= component;
        hash_ *= kFnvPrime;
    }
}

void CycleChecker::OnStepEnd() {
    ++steps_;
    if (++stepInCycle_ < stepsPerCycle_) return;
    stepInCycle_ = 0;
    ++cyclesDone_;
    uint64_t hash = haveCycleStart_ ? hash_ : kFnvOffset;
    haveCycleStart_ = false;
    // The first cycle starts from the initial palette and differs; the
    // second is the pattern that every later one must repeat.
    if (cyclesDone_ == 2) {
        reference_ = hash;
    } else if (cyclesDone_ > 2 && hash != reference_) {
        if (differing_ == 0) firstDiffering_ = cyclesDone_;
        ++differing_;
    }
}

// Hands the machine's events to a function as they happen.
class EventsTo : public pc::Observer {
public:
    explicit EventsTo(std::function<void(const pc::TraceEvent&)> take) : take_(std::move(take)) {}
    void Event(const pc::Machine&, const pc::TraceEvent& event) override { take_(event); }

private:
    std::function<void(const pc::TraceEvent&)> take_;
};

long ResidentKb() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kb = strtol(line + 6, nullptr, 10);
            break;
        }
    }
    fclose(f);
    return kb;
}

SoakResult RunSoak(const SoakOptions& options) {
    SoakResult result;
    double hostStart = HostSeconds();

    pc::MachineConfig config;
    config.commandTail = options.commandTail;
    config.model = options.model;
    config.startTimeOfDay = 0;
    host::Session session(config);
    std::string error;
    session.Open(error);  // no outputs: it cannot fail
    pc::Machine* machine = &session.Machine();

    std::unique_ptr<CycleChecker> checker;
    EventsTo checks([&](const pc::TraceEvent& event) {
        if (!checker) {
            // The animation starts in mode 13h; by then the options are read.
            if (event.kind == pc::EventKind::Int10 && event.ax == 0x0013) {
                result.stepsPerCycle = static_cast<uint32_t>(host::CycleFor(host::ProgramTilesStatic()).steps);
                checker = std::make_unique<CycleChecker>(result.stepsPerCycle);
            }
            return;
        }
        if (event.kind == pc::EventKind::Dac) {
            checker->OnDacWrite(event);
        } else if (event.kind == pc::EventKind::Delay) {
            uint64_t before = checker->CyclesDone();
            checker->OnStepEnd();
            if (before == 0 && checker->CyclesDone() == 1) result.rssStartKb = ResidentKb();
        }
    });
    machine->AddObserver(&checks);

    // At the limit the memory in use is noted before the run unwinds: the
    // first exception thrown maps the unwinder's tables, which is no part of
    // the run's own memory.
    host::StopAt stopper(options.machineSeconds * pc::kTicksPerSecond);
    stopper.onStop = [&](pc::Machine&) { result.rssEndKb = ResidentKb(); };
    HourlyReport hourly(options, checker);
    session.AddListener(&stopper);
    if (options.onHour) session.AddListener(&hourly);
    host::ProgramEnd end = session.Run(host::LeaveVideoAfterStop());
    if (end.exited)
        result.ending = "the program exited with code " + std::to_string(end.code);
    else if (end.reason == pc::RunStopped::Limit)
        result.reachedLimit = true;
    else
        result.ending = "the program waited for a key that never came";
    session.Finish(0);
    if (!result.reachedLimit) result.rssEndKb = ResidentKb();
    machine->RemoveObserver(&checks);

    result.machineTicks = machine->Now();
    result.frames = machine->Frame();
    if (checker) {
        result.steps = checker->Steps();
        result.dacWrites = checker->DacWrites();
        result.cyclesDone = checker->CyclesDone();
        result.componentsOutOfRange = checker->ComponentsOutOfRange();
        result.firstOutOfRangeTime = checker->FirstOutOfRangeTime();
        result.writesOutsideRetrace = checker->WritesOutsideRetrace();
        result.cyclesDiffering = checker->CyclesDiffering();
        result.firstDifferingCycle = checker->FirstDifferingCycle();
    }
    result.hostSeconds = HostSeconds() - hostStart;
    return result;
}

}  // namespace soak
