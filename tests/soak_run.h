// The long run: the whole program on the emulated PC for hours of machine
// time on the virtual clock, checked as it goes, keeping nothing but counts
// and one hash per animation cycle.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "machine/trace.h"

namespace soak {

// Checks the DAC writes of a run as they happen: every component written is
// 0 to 63, every write begins inside a vertical retrace, and from the second
// cycle of four phases on, each cycle writes exactly what the second one
// wrote, at the same frames counted from the cycle's first write.
class CycleChecker {
public:
    // Steps in one cycle of the four phases.
    explicit CycleChecker(uint32_t stepsPerCycle) : stepsPerCycle_(stepsPerCycle) {}

    // A DAC write run (the trace's Dac event).
    void OnDacWrite(const pc::TraceEvent& event);
    // The end of one animation step (its closing delay).
    void OnStepEnd();

    uint64_t Steps() const { return steps_; }
    uint64_t DacWrites() const { return dacWrites_; }
    uint64_t CyclesDone() const { return cyclesDone_; }
    uint64_t ComponentsOutOfRange() const { return outOfRange_; }
    uint64_t WritesOutsideRetrace() const { return outsideRetrace_; }
    // Cycles from the third on whose writes differ from the second's.
    uint64_t CyclesDiffering() const { return differing_; }
    // Number (from 1) of the first such cycle, 0 when there is none.
    uint64_t FirstDifferingCycle() const { return firstDiffering_; }
    // Where the first component out of range was written: machine ticks.
    int64_t FirstOutOfRangeTime() const { return firstOutOfRangeTime_; }

private:
    void Mix(uint64_t value);

    uint32_t stepsPerCycle_;
    uint64_t steps_ = 0;
    uint64_t dacWrites_ = 0;
    uint32_t stepInCycle_ = 0;
    uint64_t cyclesDone_ = 0;
    bool haveCycleStart_ = false;
    uint32_t cycleStartFrame_ = 0;
    uint64_t hash_ = 0;
    uint64_t reference_ = 0;
    uint64_t outOfRange_ = 0;
    int64_t firstOutOfRangeTime_ = -1;
    uint64_t outsideRetrace_ = 0;
    uint64_t differing_ = 0;
    uint64_t firstDiffering_ = 0;
};

struct SoakOptions {
    int64_t machineSeconds = 60;
    // The program's command line as DOS holds it; D skips the title screens.
    std::string commandTail = " D";
    uint8_t model = 0xFC;
    // Called once per hour of machine time with the machine's clock in ticks.
    std::function<void(int64_t ticks, const CycleChecker& checker, long rssKb)> onHour;
};

struct SoakResult {
    bool reachedLimit = false;  // false: the program ended or stopped early
    std::string ending;         // how it ended, when not at the limit
    int64_t machineTicks = 0;
    uint32_t frames = 0;
    uint32_t stepsPerCycle = 0;
    uint64_t steps = 0;
    uint64_t dacWrites = 0;
    uint64_t cyclesDone = 0;
    uint64_t componentsOutOfRange = 0;
    int64_t firstOutOfRangeTime = -1;
    uint64_t writesOutsideRetrace = 0;
    uint64_t cyclesDiffering = 0;
    uint64_t firstDifferingCycle = 0;
    // Resident memory in KiB when the first cycle is done and when the
    // clock reaches the limit.
    long rssStartKb = 0;
    long rssEndKb = 0;
    double hostSeconds = 0;
};

SoakResult RunSoak(const SoakOptions& options);

// This process's resident memory in KiB (from /proc/self/status), 0 when unknown.
long ResidentKb();

}  // namespace soak
