// The DAC's colours as a display shows them.
#pragma once

#include <stdint.h>

namespace host {

// 6-bit DAC component to the 8 bits a display shows: (v << 2) | (v >> 4).
inline uint8_t DacTo8(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

// A DAC entry (3 bytes of 6 bits) as 0xRRGGBB in 8 bits a component.
inline uint32_t DacRgb(const uint8_t* entry) {
    return static_cast<uint32_t>(DacTo8(entry[0])) << 16 | static_cast<uint32_t>(DacTo8(entry[1])) << 8 |
           DacTo8(entry[2]);
}

}  // namespace host
