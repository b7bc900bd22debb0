#include "host/launcher/time_spec.h"

#include "machine/timing.h"

namespace host {

namespace {

constexpr int64_t kMaxSeconds = 100000000;    // about three years
constexpr int64_t kMaxFrames = 4000000000LL;  // what a frame counter holds
constexpr size_t kMaxFractionDigits = 9;

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits to a number no larger than `limit`.
bool ReadNumber(const std::string& digits, int64_t limit, int64_t& value) {
    if (!AllDigits(digits)) return false;
    value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    return true;
}

}  // namespace

int64_t TimeSpec::Ticks() const {
    if (!isFrame) return value;
    return value == 0 ? 0 : pc::RetraceStartTime(static_cast<uint32_t>(value));
}

bool ParseSeconds(const std::string& text, int64_t& ticks) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    int64_t seconds = 0;
    // ".5" is half a second; "5." and "." are not numbers.
    if (!(whole.empty() && dot != std::string::npos) && !ReadNumber(whole, kMaxSeconds, seconds)) return false;
    if (dot != std::string::npos && (!AllDigits(fraction) || fraction.size() > kMaxFractionDigits)) return false;
    // The fraction as n / 10^digits of a second, in ticks rounded to the
    // nearest (half a tick up): exact in 64 bits for nine digits.
    int64_t numerator = 0, denominator = 1;
    for (char c : fraction) {
        numerator = numerator * 10 + (c - '0');
        denominator *= 10;
    }
    ticks = seconds * pc::kTicksPerSecond + (numerator * pc::kTicksPerSecond * 2 + denominator) / (2 * denominator);
    return true;
}

bool ParseTimeSpec(const std::string& text, TimeSpec& spec, std::string& error) {
    error = "seconds of machine time, such as 12.5, or a frame number, such as 700f";
    if (!text.empty() && text.back() == 'f') {
        int64_t frames = 0;
        if (!ReadNumber(text.substr(0, text.size() - 1), kMaxFrames, frames)) return false;
        spec.isFrame = true;
        spec.value = frames;
        error.clear();
        return true;
    }
    if (!ParseSeconds(text, spec.value)) return false;
    spec.isFrame = false;
    error.clear();
    return true;
}

}  // namespace host
