#include "machine/vga.h"

#include <string.h>

#include <utility>

#include "machine/default_palettes.h"
#include "machine/retrace_path.h"

namespace pc {

void Vga::ClearFrameBuffer() { memset(frameBuffer_, 0, sizeof frameBuffer_); }

void Vga::LoadDefaultPalette(uint8_t mode) {
    DefaultPaletteRegs(mode, paletteRegs_);
    if (mode == 0x13)
        Mode13DefaultDac(dac_);
    else if (mode == 0x07)
        MonoDefaultDac(dac_);
    else
        TextDefaultDac(dac_);
}

PC_RETRACE_PATH void Vga::SelectDacWrite(uint8_t first, int64_t time, bool keepRun) {
    dacWriteEntry_ = first;
    dacWriteComponent_ = 0;
    dacRunOpen_ = keepRun;
    if (!keepRun) return;
    dacRun_ = TraceEvent();
    dacRun_.kind = EventKind::Dac;
    dacRun_.time = time;
    dacRun_.frame = FrameAt(time);
    dacRun_.first = first;
}

bool Vga::TakeDacRun(TraceEvent& run) {
    dacRunOpen_ = false;
    if (dacRun_.rgb.empty()) return false;
    dacRun_.count = static_cast<int>((dacRun_.rgb.size() + 2) / 3);
    run = std::move(dacRun_);
    return true;
}

}  // namespace pc
