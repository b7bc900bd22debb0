// The picture as the beam drew it: which colours each scan line showed.
//
// The VGA reads the DAC as it draws. Frame N is the 449 lines drawn between
// retrace N-1 and retrace N; of them, lines 0 to 399 show the picture (row
// y on lines 2y and 2y + 1), and each line shows the DAC as it stood when
// the beam began it. A DAC write made while the beam is at some line shows
// from the next line on, and lines drawn before it keep the old colour. So a
// palette upload that runs past the blank at the bottom of the frame tears
// the picture: its first lines show the last entries still in their old
// colours.
//
// The DAC takes an entry whole: red and green wait in its holding register
// and the entry's 18 bits go into the colour table with the blue byte, so a
// line never shows an entry with a new red and an old green and blue.
// DacHistory keeps the DAC's entry writes of the last frames with their
// times, and composes any of those frames line by line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pc {

constexpr int kPictureLines = 400;

// Machine time at which the beam begins line `line` (0 to 448) of frame
// `frame`. Frame 1 begins at time 0; frame 0 lies wholly before it.
int64_t LineStartTime(uint32_t frame, int line);

// The scan line (0 to 448) that the beam is drawing at `time`.
int ScanLineAt(int64_t time);

// One frame's colours: from each band's first line until the next band's,
// every line shows that band's DAC (768 bytes, 6-bit red, green, blue).
struct FrameColours {
    struct Band {
        int firstLine;
        uint8_t dac[768];
    };
    std::vector<Band> bands;  // the first from line 0; first lines ascending

    // True when the colour table changed while the frame was drawn.
    bool Changed() const { return bands.size() > 1; }
    // The DAC that line `line` (0 to 399) shows.
    const uint8_t* LineDac(int line) const;
    // The DAC that picture row `row` (0 to 199) shows at one line per row:
    // its first line, 2 x row.
    const uint8_t* RowDac(int row) const { return LineDac(2 * row); }
};

// The colour table for a whole frame at once, as an ideal machine shows it.
FrameColours UniformColours(const uint8_t dac[768]);

class DacHistory {
public:
    // Starts with the DAC as it has stood from the beginning.
    explicit DacHistory(const uint8_t dac[768]);

    // Entry `entry` (0 to 255) took `rgb` (6-bit red, green, blue) at
    // `time`. Times never go back.
    void Write(int64_t time, int entry, const uint8_t rgb[3]);
    // The whole DAC is `dac` from `time` on (a BIOS call, a mode set): the
    // entries that differ are written at that moment.
    void Sync(int64_t time, const uint8_t dac[768]);

    // Frame `frame` line by line. Writes older than the frame before the
    // newest one written to may be forgotten; a frame older than what is
    // kept is composed from the oldest state kept.
    FrameColours Compose(uint32_t frame) const;

    // Writes kept, for tests of the forgetting.
    size_t Kept() const { return changes_.size() - head_; }

private:
    struct Change {
        int64_t time;
        uint8_t entry;
        uint8_t rgb[3];
    };
    void Forget(int64_t before);

    uint8_t base_[768];     // the DAC before the first change kept
    uint8_t current_[768];  // the DAC after the last change
    std::vector<Change> changes_;
    size_t head_ = 0;  // changes_ before this index are folded into base_
};

}  // namespace pc
