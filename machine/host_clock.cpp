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
    int64_t Now() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
    }
    void SleepUntil(int64_t deadline) override {
        timespec ts;
        ts.tv_sec = deadline / kNsPerSecond;
        ts.tv_nsec = deadline % kNsPerSecond;
        // A signal ends the sleep early: the caller looks at its stop request.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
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

bool ParseSpeed(const char* text, int& log2) {
    // A fraction "1/8" or a decimal "0.125" (or "2", "2.0"): its value must
    // be a power of two from 1/8 to 8.
    uint64_t num = 0, den = 1;
    const char* p = text;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (++digits > 9)
            return false;
        else
            num = num * 10 + static_cast<uint64_t>(*p - '0');
    if (digits == 0 && *p != '.') return false;
    if (*p == '/') {
        if (digits == 0) return false;
        den = 0;
        int denDigits = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            if (++denDigits > 9)
                return false;
            else
                den = den * 10 + static_cast<uint64_t>(*p - '0');
        if (denDigits == 0 || den == 0) return false;
    } else if (*p == '.') {
        int fraction = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            if (++fraction > 9) return false;
            num = num * 10 + static_cast<uint64_t>(*p - '0');
            den *= 10;
        }
        if (fraction == 0) return false;
    }
    if (*p != 0) return false;
    for (int k = kSlowestSpeedLog2; k <= kFastestSpeedLog2; ++k) {
        bool equal = k >= 0 ? num == den << k : num << -k == den;
        if (equal) {
            log2 = k;
            return true;
        }
    }
    return false;
}

const char* SpeedName(int log2) {
    if (log2 < kSlowestSpeedLog2 || log2 > kFastestSpeedLog2) return "?";
    return kSpeedNames[log2 - kSlowestSpeedLog2];
}

}  // namespace pc
