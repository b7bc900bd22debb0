#include "machine/beam.h"

#include <string.h>

#include "machine/vga.h"

namespace pc {

int64_t LineStartTime(uint32_t frame, int line) {
    return (static_cast<int64_t>(frame) - 1) * kTicksPerFrame + static_cast<int64_t>(line) * kTicksPerLine;
}

int ScanLineAt(int64_t time) {
    int64_t position = time % kTicksPerFrame;
    if (position < 0) position += kTicksPerFrame;
    return static_cast<int>(position / kTicksPerLine);
}

const uint8_t* FrameColours::LineDac(int line) const {
    // Few bands, and those in order: the last one that has begun.
    const Band* shown = &bands.front();
    for (const Band& band : bands) {
        if (band.firstLine > line) break;
        shown = &band;
    }
    return shown->dac;
}

FrameColours UniformColours(const uint8_t dac[768]) {
    FrameColours colours;
    colours.bands.resize(1);
    colours.bands[0].firstLine = 0;
    memcpy(colours.bands[0].dac, dac, 768);
    return colours;
}

DacHistory::DacHistory(const uint8_t dac[768]) {
    memcpy(base_, dac, 768);
    memcpy(current_, dac, 768);
}

void DacHistory::Write(int64_t time, int entry, const uint8_t rgb[3]) {
    memcpy(current_ + entry * 3, rgb, 3);
    changes_.push_back(Change{time, static_cast<uint8_t>(entry), {rgb[0], rgb[1], rgb[2]}});
    // Someone may still ask for the frame being drawn and the one before
    // it (a listener called late); older writes only matter as the state
    // they left.
    uint32_t frame = FrameAt(time) + 1;  // the frame the beam is drawing
    if (frame >= 2) Forget(LineStartTime(frame - 1, 0));
}

void DacHistory::Sync(int64_t time, const uint8_t dac[768]) {
    for (int e = 0; e < 256; ++e)
        if (memcmp(dac + e * 3, current_ + e * 3, 3) != 0) Write(time, e, dac + e * 3);
}

void DacHistory::Forget(int64_t before) {
    while (head_ < changes_.size() && changes_[head_].time < before) {
        memcpy(base_ + changes_[head_].entry * 3, changes_[head_].rgb, 3);
        ++head_;
    }
    if (head_ > 4096 && head_ * 2 > changes_.size()) {
        changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

FrameColours DacHistory::Compose(uint32_t frame) const {
    FrameColours colours;
    const int64_t start = LineStartTime(frame, 0);
    uint8_t state[768];
    memcpy(state, base_, 768);
    size_t i = head_;
    // A write at the very moment a line begins is not yet on it: the line
    // shows what was there before, as a listener at that moment sees it.
    while (i < changes_.size() && changes_[i].time < start) {
        memcpy(state + changes_[i].entry * 3, changes_[i].rgb, 3);
        ++i;
    }
    colours.bands.emplace_back();
    colours.bands.back().firstLine = 0;
    memcpy(colours.bands.back().dac, state, 768);
    while (i < changes_.size()) {
        int line = static_cast<int>((changes_[i].time - start) / kTicksPerLine) + 1;
        if (line >= kPictureLines) break;
        const int64_t lineStart = start + static_cast<int64_t>(line) * kTicksPerLine;
        while (i < changes_.size() && changes_[i].time < lineStart) {
            memcpy(state + changes_[i].entry * 3, changes_[i].rgb, 3);
            ++i;
        }
        if (memcmp(state, colours.bands.back().dac, 768) != 0) {
            colours.bands.emplace_back();
            colours.bands.back().firstLine = line;
            memcpy(colours.bands.back().dac, state, 768);
        }
    }
    return colours;
}

}  // namespace pc
