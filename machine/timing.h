// Machine time: ticks of the 25.175 MHz dot clock of mode 13h, so a line
// (800 dots), a frame (449 lines) and a millisecond (25 175 dots) are all
// whole numbers of ticks and virtual runs are exact; the frames (vertical
// retraces) and what port 3DAh reads at a moment.
#pragma once

#include <stdint.h>

namespace pc {

constexpr int64_t kTicksPerSecond = 25175000;
constexpr int64_t kTicksPerMs = 25175;
constexpr int64_t kTicksPerLine = 800;
constexpr int64_t kLinesPerFrame = 449;
constexpr int64_t kTicksPerFrame = kTicksPerLine * kLinesPerFrame;  // 14.268 ms
constexpr int64_t kRetraceStart = 412 * kTicksPerLine;              // bit 3 of 3DAh on lines 412 and 413
constexpr int64_t kRetraceEnd = 414 * kTicksPerLine;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kNever = INT64_MAX;

// Number of vertical retraces begun at or before `time`.
inline uint32_t FrameAt(int64_t time) {
    if (time < kRetraceStart) return 0;
    return static_cast<uint32_t>((time - kRetraceStart) / kTicksPerFrame + 1);
}

// Time at which retrace number `frame` (from 1) begins.
inline int64_t RetraceStartTime(uint32_t frame) {
    return static_cast<int64_t>(frame - 1) * kTicksPerFrame + kRetraceStart;
}

// What port 3DAh reads at `time`: bit 3 in the vertical retrace, bit 0
// while the display is disabled (outside the 640 x 400 dots shown).
inline uint8_t InputStatusAt(int64_t time) {
    int64_t position = time % kTicksPerFrame;
    uint8_t status = 0;
    if (position >= kRetraceStart && position < kRetraceEnd) status |= 0x08;
    int64_t line = position / kTicksPerLine;
    int64_t dot = position % kTicksPerLine;
    if (line >= 400 || dot >= 640) status |= 0x01;
    return status;
}

// The first moment after `time` at which bit 3 of 3DAh changes.
inline int64_t NextRetraceEdgeAfter(int64_t time) {
    int64_t frameStart = time - time % kTicksPerFrame;
    int64_t position = time - frameStart;
    if (position < kRetraceStart) return frameStart + kRetraceStart;
    if (position < kRetraceEnd) return frameStart + kRetraceEnd;
    return frameStart + kTicksPerFrame + kRetraceStart;
}

// Machine time in whole microseconds, as the trace shows it.
inline int64_t TicksToMicroseconds(int64_t ticks) { return ticks * 1000 / kTicksPerMs; }

}  // namespace pc
