// The emulated VGA: the video mode, the DAC and its ports 3C8h and 3C9h,
// the palette registers, the mode-13h frame buffer, and the timing of the
// display that port 3DAh reports.
//
// Its timing, in ticks of the dot clock, is machine/timing.h.
#pragma once

#include <stdint.h>

#include <memory>

#include "machine/beam.h"
#include "machine/timing.h"
#include "machine/trace.h"

namespace pc {

// The mode-13h picture.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;
// 256 DAC entries of red, green and blue.
constexpr int kDacBytes = 768;
// The 16 palette registers and the overscan register.
constexpr int kPaletteRegisters = 17;

inline bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

class Vga {
public:
    uint8_t Mode() const { return mode_; }  // without the no-clear bit
    bool NoClearBit() const { return noClearBit_; }
    void SetMode(uint8_t mode, bool noClearBit) {
        mode_ = mode;
        noClearBit_ = noClearBit;
    }

    uint8_t* Dac() { return dac_; }
    const uint8_t* Dac() const { return dac_; }
    uint8_t* PaletteRegs() { return paletteRegs_; }
    const uint8_t* PaletteRegs() const { return paletteRegs_; }
    uint8_t* FrameBuffer() { return frameBuffer_; }
    const uint8_t* FrameBuffer() const { return frameBuffer_; }
    void ClearFrameBuffer();
    // The power-on colours of `mode`.
    void LoadDefaultPalette(uint8_t mode);

    // Port 3C8h: the entry the next data bytes go to. It begins a run of
    // DAC data that the trace shows as one event, from `time` on, when
    // `keepRun` (a trace is being kept).
    void SelectDacWrite(uint8_t first, int64_t time, bool keepRun);
    // No write needs keeping: neither a line history nor a run for a trace.
    bool DacWritesPlain() const { return !dacRunOpen_ && !history_; }
    // Port 3C9h when DacWritesPlain(): the byte into the DAC, nothing else.
    void WriteDacDataPlain(uint8_t value) {
        dac_[dacWritePosition_] = value & 0x3F;
        NextDacComponent();
    }
    // Port 3C9h: red, green and blue in turn, then the next entry.
    void WriteDacData(uint8_t value, int64_t time) {
        const int component = dacWritePosition_;
        dac_[component] = value & 0x3F;
        if (history_) history_->Write(time, component, value & 0x3F);
        if (dacRunOpen_) {
            dacRun_.rgb.push_back(value);
            if (history_) dacRun_.writeTimes.push_back(time);
        }
        NextDacComponent();
    }
    // A run of DAC data is being kept (for a trace or an observer).
    bool DacRunOpen() const { return dacRunOpen_; }
    // The run of DAC data still open, or null.
    const TraceEvent* OpenDacRun() const { return dacRunOpen_ && !dacRun_.rgb.empty() ? &dacRun_ : nullptr; }
    // Ends the run of DAC data; true with the run's event when it wrote any.
    bool EndDacRun(TraceEvent& run) {
        if (!dacRunOpen_) return false;
        return TakeDacRun(run);
    }

    // From now on keep the DAC's writes with their times, so that a frame
    // can be shown line by line as the beam drew it.
    void KeepLineHistory() { history_ = std::make_unique<DacHistory>(dac_); }
    // The DAC was changed as a whole (a BIOS call) at `time`.
    void DacChangedAt(int64_t time) {
        if (history_) history_->Sync(time, dac_);
    }
    // Frame `frame` line by line; without a history, the DAC as it is now.
    FrameColours ColoursOfFrame(uint32_t frame) const {
        return history_ ? history_->Compose(frame) : UniformColours(dac_);
    }

private:
    bool TakeDacRun(TraceEvent& run);
    // After blue, the next entry's red; after entry 255, entry 0's.
    void NextDacComponent() {
        if (++dacWritePosition_ == kDacBytes) dacWritePosition_ = 0;
    }

    uint8_t mode_ = 3;
    bool noClearBit_ = false;
    uint8_t dac_[kDacBytes] = {};
    uint8_t paletteRegs_[kPaletteRegisters] = {};

    int dacWritePosition_ = 0;  // entry x 3 + component, of the next data byte
    bool dacRunOpen_ = false;
    TraceEvent dacRun_;
    std::unique_ptr<DacHistory> history_;

    // Last, so that what a palette upload touches lies together before it.
    uint8_t frameBuffer_[65536] = {};
};

}  // namespace pc
