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

    // Port 3C8h: the entry the next data bytes go to. A half-written entry
    // is dropped: its red (and green) in the holding register are lost. It
    // begins a run of DAC data that the trace shows as one event, from
    // `time` on, when `keepRun` (a trace is being kept).
    void SelectDacWrite(uint8_t first, int64_t time, bool keepRun);
    // The entry the next data bytes go to.
    uint8_t DacWriteEntry() const { return dacWriteEntry_; }
    // No write needs keeping: neither a line history nor a run for a trace.
    bool DacWritesPlain() const { return !dacRunOpen_ && !history_; }
    // Port 3C9h when DacWritesPlain(): the byte into the DAC, nothing else.
    void WriteDacDataPlain(uint8_t value) {
        if (dacWriteComponent_ < 2) {
            dacHold_[dacWriteComponent_++] = value & 0x3F;
            return;
        }
        CommitDacEntry(value);
    }
    // Port 3C9h: red, green and blue in turn. Red and green wait in the
    // holding register; with blue the entry's 18 bits go into the colour
    // table together, and the index moves to the next entry. The trace
    // keeps every byte, with its time.
    void WriteDacData(uint8_t value, int64_t time) {
        if (dacRunOpen_) {
            dacRun_.rgb.push_back(value);
            if (history_) dacRun_.writeTimes.push_back(time);
        }
        if (dacWriteComponent_ < 2) {
            dacHold_[dacWriteComponent_++] = value & 0x3F;
            return;
        }
        if (history_) {
            const uint8_t rgb[3] = {dacHold_[0], dacHold_[1], static_cast<uint8_t>(value & 0x3F)};
            history_->Write(time, dacWriteEntry_, rgb);
        }
        CommitDacEntry(value);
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
    // The held red and green with `blue` into the entry; then the next
    // entry's red, after entry 255 entry 0's.
    void CommitDacEntry(uint8_t blue) {
        uint8_t* entry = dac_ + dacWriteEntry_ * 3;
        entry[0] = dacHold_[0];
        entry[1] = dacHold_[1];
        entry[2] = blue & 0x3F;
        dacWriteComponent_ = 0;
        dacWriteEntry_ = static_cast<uint8_t>(dacWriteEntry_ + 1);
    }

    uint8_t mode_ = 3;
    bool noClearBit_ = false;
    uint8_t dac_[kDacBytes] = {};
    uint8_t paletteRegs_[kPaletteRegisters] = {};

    uint8_t dacWriteEntry_ = 0;  // the entry the next data bytes go to
    int dacWriteComponent_ = 0;  // 0 red, 1 green, 2 blue: the next data byte's
    uint8_t dacHold_[2] = {};    // red and green, held until blue comes
    bool dacRunOpen_ = false;
    TraceEvent dacRun_;
    std::unique_ptr<DacHistory> history_;

    // Last, so that what a palette upload touches lies together before it.
    uint8_t frameBuffer_[65536] = {};
};

}  // namespace pc
