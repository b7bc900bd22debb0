#include "machine/host_clock.h"
#include "machine/retrace_path.h"

#include <string.h>
#include <time.h>

namespace pc {

namespace {

constexpr int64_t kTicksPerSecond = 25175000;  // as machine.h; kept here so this file stands alone
constexpr int64_t kNsPerSecond = 1000000000;

class SteadyClock : public HostClock {
public:
    int64_t Now() override { return SteadyNow(); }
    void SleepUntil(int64_t deadline) override { SleepUntilSteady(deadline); }
};

// Machine ticks per host nanosecond at speed 2^log2, as a fraction.
void Rate(int log2, __int128& ticks, __int128& ns) {
    ticks = kTicksPerSecond;
    ns = kNsPerSecond;
    if (log2 > 0) ticks <<= log2;
    if (log2 < 0) ns <<= -log2;
}

int64_t Clamp(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(v);
}

}  // namespace

HostClock& SteadyHostClock() {
    static SteadyClock clock;
    return clock;
}

void ClockMapping::Anchor(int64_t hostNs, int64_t ticks) {
    anchorHost_ = hostNs;
    anchorTicks_ = ticks;
}

void ClockMapping::SetRate(int log2) {
    __int128 ticks, ns;
    Rate(log2, ticks, ns);
    int64_t a = static_cast<int64_t>(ticks), b = static_cast<int64_t>(ns);
    while (b != 0) {
        int64_t r = a % b;
        a = b;
        b = r;
    }
    rateTicks_ = static_cast<int64_t>(ticks) / a;
    rateNs_ = static_cast<int64_t>(ns) / a;
}

PC_RETRACE_PATH int64_t ClockMapping::MachineAt(int64_t hostNs) const {
    if (frozen_) return anchorTicks_;
    // Within days of the anchor the sum fits in 64 bits; the wide one
    // below gives the same result for whatever does not.
    int64_t span, product, reached;
    if (!__builtin_sub_overflow(hostNs, anchorHost_, &span) && !__builtin_mul_overflow(span, rateTicks_, &product)) {
        int64_t whole = product / rateNs_;
        if (product < 0 && whole * rateNs_ != product) --whole;
        if (!__builtin_add_overflow(anchorTicks_, whole, &reached)) return reached < stopAt_ ? reached : stopAt_;
    }
    __int128 ticks, ns;
    Rate(log2_, ticks, ns);
    __int128 elapsed = static_cast<__int128>(hostNs) - anchorHost_;
    // Whole ticks reached, rounded towards the past also before the anchor.
    __int128 scaled = elapsed * ticks;
    __int128 whole = scaled / ns;
    if (scaled < 0 && whole * ns != scaled) --whole;
    int64_t at = Clamp(anchorTicks_ + whole);
    return at < stopAt_ ? at : stopAt_;
}

PC_RETRACE_PATH int64_t ClockMapping::HostAt(int64_t target) const {
    if (frozen_) return target <= anchorTicks_ ? INT64_MIN : INT64_MAX;
    if (target > stopAt_) return INT64_MAX;
    int64_t span, product, host;
    if (!__builtin_sub_overflow(target, anchorTicks_, &span) && !__builtin_mul_overflow(span, rateNs_, &product)) {
        int64_t wait = product / rateTicks_;
        if (product > 0 && wait * rateTicks_ != product) ++wait;
        if (!__builtin_add_overflow(anchorHost_, wait, &host)) return host;
    }
    __int128 ticks, ns;
    Rate(log2_, ticks, ns);
    __int128 distance = static_cast<__int128>(target) - anchorTicks_;
    // Rounded up: at the host time returned, MachineAt has reached `target`.
    __int128 scaled = distance * ns;
    __int128 wait = scaled / ticks;
    if (scaled > 0 && wait * ticks != scaled) ++wait;
    return Clamp(anchorHost_ + wait);
}

bool ClockMapping::Paused(int64_t hostNs) const { return frozen_ || MachineAt(hostNs) >= stopAt_; }

void ClockMapping::Pause(int64_t hostNs) {
    if (frozen_) return;
    anchorTicks_ = MachineAt(hostNs);
    anchorHost_ = hostNs;
    frozen_ = true;
    stopAt_ = INT64_MAX;
}

void ClockMapping::Resume(int64_t hostNs) {
    if (!frozen_) {
        if (stopAt_ == INT64_MAX) return;
        // Stopped at (or still on the way to) a pause set ahead: go on from
        // where the clock is.
        anchorTicks_ = MachineAt(hostNs);
        stopAt_ = INT64_MAX;
    }
    anchorHost_ = hostNs;
    frozen_ = false;
}

void ClockMapping::PauseAt(int64_t hostNs, int64_t ticks) {
    Resume(hostNs);
    int64_t now = MachineAt(hostNs);
    if (ticks <= now) {
        Pause(hostNs);
        return;
    }
    stopAt_ = ticks;
}

void ClockMapping::SetSpeedLog2(int64_t hostNs, int log2) {
    if (log2 < kSlowestSpeedLog2) log2 = kSlowestSpeedLog2;
    if (log2 > kFastestSpeedLog2) log2 = kFastestSpeedLog2;
    if (!frozen_) anchorTicks_ = MachineAt(hostNs);
    anchorHost_ = hostNs;
    log2_ = log2;
    SetRate(log2);
}

namespace {

const char* const kSpeedNames[] = {"1/8", "1/4", "1/2", "1", "2", "4", "8"};

}  // namespace

const char* SpeedName(int log2) {
    if (log2 < kSlowestSpeedLog2 || log2 > kFastestSpeedLog2) return "?";
    return kSpeedNames[log2 - kSlowestSpeedLog2];
}

}  // namespace pc
