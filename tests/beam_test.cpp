// The DAC as the beam saw it: which line of a frame shows each write.
#include <gtest/gtest.h>

#include <string.h>

#include "machine/beam.h"
#include "machine/machine.h"

namespace {

struct Case {
    const char* what;
    uint32_t frame;  // frame whose lines the write is placed against
    int line;        // line of that frame the beam is on (may be past 448)
    int64_t offset;  // ticks into that line
    int firstShown;  // first line of frame 5 that shows it; 400: none
};

// One write of entry 9 (a new green), placed relative to the lines of
// frame 5 or the frame before, and the first line of frame 5 that shows it.
TEST(BeamTest, AWriteShowsFromTheLineAfterTheBeamWasOn) {
    const Case cases[] = {
        {"during the blank before the frame", 4, 420, 300, 0},
        {"in the last line before the frame", 4, 448, 799, 0},
        {"at the very moment line 0 begins", 5, 0, 0, 1},
        {"early in line 0", 5, 0, 1, 1},
        {"late in line 17", 5, 17, 799, 18},
        {"at the moment line 18 begins", 5, 18, 0, 19},
        {"in line 398", 5, 398, 400, 399},
        {"in line 399, the last one shown", 5, 399, 10, 400},
        {"in the border below the picture", 5, 405, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t dac[768] = {};
        pc::DacHistory history(dac);
        const uint8_t rgb[3] = {0, 0x2A, 0};
        history.Write(pc::LineStartTime(c.frame, c.line) + c.offset, 9, rgb);
        pc::FrameColours colours = history.Compose(5);
        for (int line = 0; line < pc::kPictureLines; ++line)
            ASSERT_EQ(colours.LineDac(line)[9 * 3 + 1], line >= c.firstShown ? 0x2A : 0) << "line " << line;
        EXPECT_EQ(colours.Changed(), c.firstShown > 0 && c.firstShown < pc::kPictureLines);
    }
}

// Entries written on three lines of frame 2: each shows whole, all three of
// its components, from the line after its own.
TEST(BeamTest, EachEntryLandsWholeOnTheLineAfterItsWrite) {
    uint8_t dac[768] = {};
    pc::DacHistory history(dac);
    const uint8_t three[3] = {0x3F, 0x20, 0x10}, four[3] = {1, 2, 3}, five[3] = {4, 5, 6};
    history.Write(pc::LineStartTime(2, 100) + 700, 3, three);
    history.Write(pc::LineStartTime(2, 101) + 100, 4, four);
    history.Write(pc::LineStartTime(2, 103) + 50, 5, five);
    pc::FrameColours colours = history.Compose(2);
    ASSERT_EQ(colours.bands.size(), 4u);
    const uint8_t none[3] = {0, 0, 0};
    const struct {
        int line;
        const uint8_t *three, *four, *five;
    } expected[] = {{100, none, none, none},
                    {101, three, none, none},
                    {102, three, four, none},
                    {103, three, four, none},
                    {104, three, four, five}};
    for (const auto& e : expected) {
        const uint8_t* shown = colours.LineDac(e.line);
        EXPECT_EQ(0, memcmp(shown + 9, e.three, 3)) << "entry 3, line " << e.line;
        EXPECT_EQ(0, memcmp(shown + 12, e.four, 3)) << "entry 4, line " << e.line;
        EXPECT_EQ(0, memcmp(shown + 15, e.five, 3)) << "entry 5, line " << e.line;
    }
    // The next frame shows them on every line.
    pc::FrameColours next = history.Compose(3);
    EXPECT_FALSE(next.Changed());
    EXPECT_EQ(0, memcmp(next.LineDac(0) + 15, five, 3));
    // A picture row shows its first line: row 51 is lines 102 and 103.
    EXPECT_EQ(0, memcmp(colours.RowDac(51) + 15, none, 3));
    EXPECT_EQ(0, memcmp(colours.RowDac(52) + 15, five, 3));
}

TEST(BeamTest, WritesThatChangeNothingMakeNoBand) {
    uint8_t dac[768] = {};
    dac[30] = 5;
    pc::DacHistory history(dac);
    // The same value again, and a change undone within one line.
    const uint8_t same[3] = {5, 0, 0}, other[3] = {5, 7, 0};
    history.Write(pc::LineStartTime(1, 10) + 5, 10, same);
    history.Write(pc::LineStartTime(1, 20) + 5, 10, other);
    history.Write(pc::LineStartTime(1, 20) + 600, 10, same);
    // A whole-DAC write of what is already there.
    history.Sync(pc::LineStartTime(1, 30), dac);
    EXPECT_FALSE(history.Compose(1).Changed());

    // A whole-DAC write that changes two entries lands at once.
    uint8_t changed[768];
    memcpy(changed, dac, 768);
    changed[0] = 1;
    changed[767] = 2;
    history.Sync(pc::LineStartTime(1, 40) + 1, changed);
    pc::FrameColours colours = history.Compose(1);
    ASSERT_EQ(colours.bands.size(), 2u);
    EXPECT_EQ(colours.bands[1].firstLine, 41);
    EXPECT_EQ(0, memcmp(colours.bands[1].dac, changed, 768));
}

TEST(BeamTest, OldWritesAreFoldedAwayWithoutChangingRecentFrames) {
    uint8_t dac[768] = {};
    pc::DacHistory history(dac);
    // A long run: every frame, all 256 entries written in the middle of the
    // picture with a value that tells the frames apart.
    const uint32_t frames = 40;
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        const uint8_t v = static_cast<uint8_t>(frame & 0x3F), rgb[3] = {v, v, v};
        for (int e = 0; e < 256; ++e) history.Write(pc::LineStartTime(frame, 200) + 3 * e, e, rgb);
    }
    EXPECT_LT(history.Kept(), 3u * 256) << "writes of long-gone frames are still kept";
    // The last frame: the previous frame's values down to line 200, its own
    // from line 201 (its writes all fall within line 200).
    pc::FrameColours last = history.Compose(frames);
    EXPECT_EQ(last.LineDac(0)[0], frames - 1);
    EXPECT_EQ(last.LineDac(200)[767], frames - 1);
    EXPECT_EQ(last.LineDac(201)[767], frames);
    EXPECT_EQ(history.Compose(frames - 1).LineDac(0)[5], frames - 2);
}

TEST(BeamTest, ScanLines) {
    EXPECT_EQ(pc::ScanLineAt(0), 0);
    EXPECT_EQ(pc::ScanLineAt(pc::kRetraceStart), 412);
    EXPECT_EQ(pc::ScanLineAt(pc::kTicksPerFrame - 1), 448);
    EXPECT_EQ(pc::ScanLineAt(pc::RetraceStartTime(7) + 37 * pc::kTicksPerLine), 0);
    EXPECT_EQ(pc::LineStartTime(1, 0), 0);
    EXPECT_EQ(pc::LineStartTime(8, 0), pc::RetraceStartTime(7) + 37 * pc::kTicksPerLine);
}

}  // namespace
