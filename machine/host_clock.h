// Machine time on the host's clock: where the real clock's machine time
// comes from. Pause, frame step, speed and the moment a run goes over from
// virtual to real time are all changes of this mapping; the program itself
// only ever sees machine time, so its trace is the same whatever they do.
#pragma once

#include <stdint.h>
#include <time.h>

namespace pc {

// The host's steady clock (CLOCK_MONOTONIC) in nanoseconds, and a sleep until
// a moment of it: true when it got there, false when a signal ended it
// early (the caller looks at its stop request). SteadyHostClock() is these
// two; the machine calls them directly on its retrace path.
inline int64_t SteadyNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
inline bool SleepUntilSteady(int64_t deadline) {
    timespec ts;
    ts.tv_sec = deadline / 1000000000;
    ts.tv_nsec = deadline % 1000000000;
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == 0;
}

// The host's steady clock in nanoseconds and a sleep until a moment of it.
// The machine and its frontends read time only through this, so that tests
// can drive a fake one and no late wake-up can change what they see.
class HostClock {
public:
    virtual ~HostClock() = default;
    virtual int64_t Now() = 0;
    virtual void SleepUntil(int64_t deadline) = 0;
};

// CLOCK_MONOTONIC and clock_nanosleep.
HostClock& SteadyHostClock();

// Speeds are powers of two, 2^log2 for log2 from -3 (1/8) to 3 (8).
constexpr int kSlowestSpeedLog2 = -3;
constexpr int kFastestSpeedLog2 = 3;

// Machine ticks (25.175 MHz) against host nanoseconds: machine time runs at
// F = 2^log2 times real time from an anchor, and stands still while paused.
// A pause may also be set for a coming moment: the clock runs until machine
// time reaches it and stops there, exactly on that tick; the machine holds
// the program on that tick too, so nothing it would do at that moment (the
// next upload, at a retrace) happens before the clock goes on.
class ClockMapping {
public:
    // From now on machine time `ticks` is host time `hostNs`.
    void Anchor(int64_t hostNs, int64_t ticks);
    // The machine time at host time `hostNs`.
    int64_t MachineAt(int64_t hostNs) const;
    // The first host time at which machine time has reached `ticks`;
    // INT64_MAX when a pause keeps it from ever getting there.
    int64_t HostAt(int64_t ticks) const;

    bool Paused(int64_t hostNs) const;
    void Pause(int64_t hostNs);
    void Resume(int64_t hostNs);
    // Runs on (resuming if paused) and stops when machine time reaches
    // `ticks`; a moment already passed stops the clock at once where it is.
    void PauseAt(int64_t hostNs, int64_t ticks);
    // The stop set by PauseAt, or INT64_MAX.
    int64_t StopAt() const { return stopAt_; }

    int SpeedLog2() const { return log2_; }
    // Changes the speed from host time `hostNs` on, clamped to 1/8..8.
    void SetSpeedLog2(int64_t hostNs, int log2);

private:
    void SetRate(int log2);

    int64_t anchorHost_ = 0;
    int64_t anchorTicks_ = 0;
    int log2_ = 0;
    // The rate as a fraction in lowest terms (1007 / 40000 at speed 1), so
    // that the usual conversions fit in 64 bits.
    int64_t rateTicks_ = 1007;
    int64_t rateNs_ = 40000;
    bool frozen_ = false;
    int64_t stopAt_ = INT64_MAX;
};

// The speed as the launcher writes it: "1/8", "1/4", "1/2", "1", "2", "4", "8".
const char* SpeedName(int log2);

}  // namespace pc
