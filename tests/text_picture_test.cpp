// The text screen as a picture: the font's dots in the cells, the ninth dot
// column, the cursor's blink, the colours through the palette registers and
// the DAC, and the text-mode snapshot as a PNG.
#include <gtest/gtest.h>
#include <string.h>

#include "host/record/snapshot.h"
#include "host/screen/font.h"
#include "host/screen/text_picture.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing_support::InstallFreshMachine;

uint8_t Dot(const host::IndexedPicture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; }

// The dots of one 9 x 16 cell as the expected colour numbers.
void ExpectCell(const host::IndexedPicture& p, int row, int column, uint8_t ch, uint8_t fg, uint8_t bg) {
    for (int line = 0; line < 16; ++line) {
        uint8_t bits = host::kFontGlyphs[ch][line];
        for (int dot = 0; dot < 9; ++dot) {
            bool on = dot < 8 ? (bits & (0x80 >> dot)) != 0 : (host::RepeatsEighthDot(ch) && (bits & 1));
            ASSERT_EQ(Dot(p, column * 9 + dot, row * 16 + line), on ? fg : bg)
                << "character " << int(ch) << " line " << line << " dot " << dot;
        }
    }
}

TEST(TextPicture, CellsAreTheFontsDotsWithTheNinthColumnOnlyForLineDrawing) {
    auto machine = InstallFreshMachine();
    SetTextColour(14);
    // 'A' leaves its ninth column blank; the horizontal line (C4h) and the
    // full block (DBh) carry their eighth dot into it so that lines join.
    WriteText("A\xC4\xDB\x01");
    host::IndexedPicture p;
    host::RenderTextScreen(*machine, 8, p);  // frame 8: the cursor is off
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    ExpectCell(p, 0, 0, 'A', 14, 0);
    ExpectCell(p, 0, 1, 0xC4, 14, 0);
    ExpectCell(p, 0, 2, 0xDB, 14, 0);
    ExpectCell(p, 0, 3, 0x01, 14, 0);
    EXPECT_EQ(Dot(p, 8, 5), 0) << "'A' has no ninth dot";
    EXPECT_EQ(Dot(p, 2 * 9 + 8, 5), 14) << "the block reaches the ninth dot";
    // The font has the PC's symbols, not blanks, for the control codes.
    int dots = 0;
    for (int line = 0; line < 16; ++line) dots += host::kFontGlyphs[0x01][line] != 0;
    EXPECT_GT(dots, 4);
}

TEST(TextPicture, ColoursGoThroughThePaletteRegistersAndTheDac) {
    auto machine = InstallFreshMachine();
    host::IndexedPicture p;
    host::RenderTextScreen(*machine, 0, p);
    // Mode 3's defaults: colour 6 is brown through register 14h, colour 7
    // light grey, colour 15 white.
    EXPECT_EQ(p.palette[6 * 3 + 0], 170);
    EXPECT_EQ(p.palette[6 * 3 + 1], 85);
    EXPECT_EQ(p.palette[6 * 3 + 2], 0);
    EXPECT_EQ(p.palette[7 * 3 + 1], 170);
    EXPECT_EQ(p.palette[15 * 3 + 2], 255);
    // Point register 7 at DAC entry 20h and change that entry.
    uint8_t regs[17];
    ReadPaletteRegs(regs);
    regs[7] = 0x20;
    WritePaletteRegs(regs);
    uint8_t entry[3] = {0x3F, 0x00, 0x15};
    WriteDacBlock(0x20, 1, entry);
    host::RenderTextScreen(*machine, 0, p);
    EXPECT_EQ(p.palette[7 * 3 + 0], 255);
    EXPECT_EQ(p.palette[7 * 3 + 1], 0);
    EXPECT_EQ(p.palette[7 * 3 + 2], 85);
}

TEST(TextPicture, TheCursorBlinksEveryEightFramesOnItsTwoLines) {
    auto machine = InstallFreshMachine();
    SetTextColour(12);
    WriteText("ab");  // the cursor is now at row 0, column 2
    const int x = 2 * 9;
    const struct {
        uint32_t frame;
        bool shown;
    } cases[] = {{0, true}, {7, true}, {8, false}, {15, false}, {16, true}, {1000, false}};
    for (const auto& c : cases) {
        host::IndexedPicture p;
        host::RenderTextScreen(*machine, c.frame, p);
        SCOPED_TRACE(c.frame);
        for (int line = 0; line < 16; ++line) {
            bool cursorLine = line == 13 || line == 14;
            // The cursor takes the foreground of the cell under it (a blank
            // of the cleared screen, attribute 07h), not the text colour.
            EXPECT_EQ(Dot(p, x, line), cursorLine && c.shown ? 7 : 0) << "line " << line;
            EXPECT_EQ(Dot(p, x + 8, line), cursorLine && c.shown ? 7 : 0) << "line " << line;
            EXPECT_EQ(Dot(p, x + 9, line), 0) << "the cursor stays in its cell";
        }
        ExpectCell(p, 0, 1, 'b', 12, 0);
    }
}

TEST(TextPicture, FortyColumnModesAreHalfAsWide) {
    auto machine = InstallFreshMachine();
    SetVideoMode(0x01);
    WriteText("W");
    host::IndexedPicture p;
    host::RenderTextScreen(*machine, 8, p);
    EXPECT_EQ(p.width, 360);
    EXPECT_EQ(p.height, 400);
    ExpectCell(p, 0, 0, 'W', 7, 0);
}

TEST(TextPicture, TextSnapshotIsAnIndexedPngOfTheScreen) {
    auto machine = InstallFreshMachine();
    WriteText("Hello");
    std::string png, error;
    ASSERT_TRUE(host::PictureSnapshot(*machine, png, error)) << error;
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
    // IHDR: 720 x 400, 8 bits, colour type 3 (indexed).
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 720u);
    EXPECT_EQ(be32(20), 400u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
}

TEST(TextPicture, UnicodeOfEveryCharacterMapsBack) {
    for (int c = 1; c < 256; ++c) {
        if (c == 0x20) continue;
        EXPECT_EQ(host::PcCharacterFor(host::kPcCharacterUnicode[c]), c) << c;
    }
    EXPECT_EQ(host::PcCharacterFor(0x00E9), 0x82);  // e acute
    EXPECT_EQ(host::PcCharacterFor(0x20AC), -1);    // the euro sign has no PC character
}

}  // namespace

namespace {

// The window below 720 wide shows the adapter's 8-dot cells: the 9-dot
// picture without each cell's ninth column, the cursor and the line
// drawing characters included, in 80 and 40 columns.
TEST(TextPicture, EightDotCellsAreTheNineDotOnesWithoutTheNinthColumn) {
    for (uint8_t mode : {0x03, 0x01}) {
        auto machine = InstallFreshMachine();
        SetVideoMode(mode);
        SetTextColour(0x1E);
        WriteText("A\xC4\xDB\xB3 line\r\n");
        host::IndexedPicture nine, eight;
        for (uint32_t frame : {0u, 8u}) {  // the cursor on, and off
            host::RenderTextScreen(*machine, frame, nine);
            host::RenderTextScreen(*machine, frame, eight, 8);
            ASSERT_EQ(eight.width, nine.width / 9 * 8);
            ASSERT_EQ(eight.height, nine.height);
            EXPECT_EQ(memcmp(eight.palette, nine.palette, sizeof eight.palette), 0);
            int wrong = 0;
            for (int y = 0; y < nine.height; ++y)
                for (int x = 0; x < eight.width; ++x) wrong += Dot(eight, x, y) != Dot(nine, x / 8 * 9 + x % 8, y);
            EXPECT_EQ(wrong, 0) << "mode " << int(mode) << " frame " << frame;
        }
    }
}

}  // namespace
