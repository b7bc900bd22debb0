// The machine's video state, as JSON for tests and tools.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "machine/vga.h"

namespace pc {
class Machine;
}  // namespace pc

namespace host {

struct VideoFields {
    int mode = 0;
    std::vector<uint8_t> dac;          // pc::kDacBytes
    std::vector<uint8_t> paletteRegs;  // pc::kPaletteRegisters
    bool paletteLoadingDisabled = false;
    std::vector<std::string> screen;  // 25 rows when a text mode is on
};

VideoFields CaptureVideo(const pc::Machine& machine);

// {"exit_code":..,"mode":..,"dac":..,"palette_regs":..,"palette_loading_disabled":..,
//  "screen":[..],"keys_left":[..],"frames":..,"t":..,"start":{...}}
std::string StateJson(const pc::Machine& machine, int exitCode, const VideoFields& start);

}  // namespace host
