// The emulated VGA: the video mode, the DAC and its ports 3C8h and 3C9h,
// the palette registers, the mode-13h frame buffer, and the timing of the
// display that port 3DAh reports.
//
// Time is counted in ticks of the 25.175 MHz dot clock of mode 13h, so a
// line (800 dots), a frame (449 lines) and a millisecond (25 175 dots) are
// all whole numbers of ticks and virtual runs are exact.
#pragma once

#include <stdint.h>

#include <memory>

#include "machine/beam.h"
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
