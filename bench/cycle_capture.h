// One whole cycle of the four phases of the picture (L1, the single upload:
// 1024 steps, one per retrace, about 14.6 s), sampled as a recording samples
// it: from the first visible colours on, each sample the frame buffer, the
// DAC and its time after the first. Captured once per benchmark program.
#pragma once

#include <stdint.h>

#include <vector>

#include "machine/timing.h"

namespace bench {

constexpr int64_t kCycleTicks = 4 * 256 * pc::kTicksPerFrame;

struct CycleSample {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> dac;
    int64_t ticks;  // after the first
};

// `perSecond` samples a second of machine time, or 0 for every retrace.
const std::vector<CycleSample>& CapturedCycle(int perSecond);

}  // namespace bench
