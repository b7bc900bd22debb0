// Moments of machine time as the launcher's options write them.
#pragma once

#include <stdint.h>

#include <string>

namespace host {

// A moment of machine time as the options write it: seconds since power-on ("12.5",
// exact to the tick) or a frame number with the suffix f ("700f").
struct TimeSpec {
    bool isFrame = false;
    int64_t value = 0;  // frames, or ticks
    // The moment in ticks: a frame number is the start of that vertical
    // retrace (frame 0 is power-on), as --snapshot counts frames.
    int64_t Ticks() const;
};

// The one reader of seconds: "12.5", "0.25", ".5", "3" (at most 100 000 000,
// nine decimals) into ticks, rounded to the nearest (half a tick up).
// Every option that takes seconds reads them so (--limit, --keys,
// --start-at, a recording's span).
bool ParseSeconds(const std::string& text, int64_t& ticks);

// Reads "12.5", "0.25", "3" (seconds, as ParseSeconds) or
// "700f" (a frame number). False with a short description of the accepted
// forms in `error`.
bool ParseTimeSpec(const std::string& text, TimeSpec& spec, std::string& error);

}  // namespace host
