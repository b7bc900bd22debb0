#include "host/files/state_json.h"

#include "machine/machine.h"
#include "machine/trace.h"

namespace host {

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string VideoJson(const VideoFields& v) {
    std::string out = "\"mode\":" + std::to_string(v.mode) + ",\"dac\":\"" + Hex(v.dac) + "\",\"palette_regs\":\"" +
                      Hex(v.paletteRegs) +
                      "\",\"palette_loading_disabled\":" + (v.paletteLoadingDisabled ? "true" : "false");
    if (!v.screen.empty()) {
        out += ",\"screen\":[";
        for (size_t i = 0; i < v.screen.size(); ++i) out += (i ? "," : "") + pc::JsonString(v.screen[i]);
        out += "]";
    }
    return out;
}

}  // namespace

VideoFields CaptureVideo(const pc::Machine& machine) {
    VideoFields v;
    v.mode = machine.Mode();
    v.dac.assign(machine.Dac(), machine.Dac() + pc::kDacBytes);
    v.paletteRegs.assign(machine.PaletteRegs(), machine.PaletteRegs() + pc::kPaletteRegisters);
    v.paletteLoadingDisabled = machine.PaletteLoadingDisabled();
    v.screen = machine.ScreenRows();
    return v;
}

std::string StateJson(const pc::Machine& machine, int exitCode, const VideoFields& start) {
    std::string out = "{\"exit_code\":" + std::to_string(exitCode) + "," + VideoJson(CaptureVideo(machine));
    out += ",\"keys_left\":[";
    std::vector<uint8_t> keys = machine.KeysLeft();
    for (size_t i = 0; i < keys.size(); ++i) out += (i ? "," : "") + std::to_string(keys[i]);
    out += "],\"frames\":" + std::to_string(machine.Frame()) +
           ",\"t\":" + std::to_string(pc::TicksToMicroseconds(machine.Now())) + ",\"start\":{" + VideoJson(start) +
           "}}\n";
    return out;
}

}  // namespace host
