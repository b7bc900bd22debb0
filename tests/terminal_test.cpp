// The terminal display's parts that need no terminal: key decoding, the
// cells of each mode, the 4:3 fit, and the painter's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/utf8.h"
#include "host/screen/colour.h"
#include "host/screen/keymap.h"
#include "host/terminal/terminal.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_painter.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using host::PcKeystroke;
using testing_support::InstallFreshMachine;

// Every piece read at the same moment; `timeout`: then a long wait.
std::vector<PcKeystroke> Decode(const std::vector<std::string>& pieces, bool timeout) {
    host::TerminalKeyDecoder decoder;
    std::vector<PcKeystroke> out;
    for (const std::string& p : pieces) decoder.Feed(reinterpret_cast<const uint8_t*>(p.data()), p.size(), 0, out);
    if (timeout) decoder.Expire(1000000000000LL, out);
    return out;
}

void ExpectKeys(const std::vector<PcKeystroke>& got, const std::vector<PcKeystroke>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].character, want[i].character) << i;
        EXPECT_EQ(got[i].scan, want[i].scan) << i;
    }
}

TEST(TerminalKeys, CharactersSequencesAndTheLoneEscape) {
    const PcKeystroke esc{27, 0x01};
    const struct {
        std::vector<std::string> input;
        bool timeout;
        std::vector<PcKeystroke> keys;
    } cases[] = {
        {{"a"}, false, {{'a', 0x1E}}},
        {{"Q!"}, false, {{'Q', 0x10}, {'!', 0x02}}},
        {{"\r"}, false, {{13, 0x1C}}},
        {{"\x7f"}, false, {{8, 0x0E}}},
        {{"\t"}, false, {{9, 0x0F}}},
        {{"\x01"}, false, {{1, 0x1E}}},  // Ctrl-A on the A key
        {{"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"}, false, {{0, 0x48}, {0, 0x50}, {0, 0x4D}, {0, 0x4B}}},
        {{"\x1bOA"}, false, {{0, 0x48}}},     // application cursor mode
        {{"\x1b[1;5C"}, false, {{0, 0x4D}}},  // Ctrl-Right: still Right
        {{"\x1bOP", "\x1bOS"}, false, {{0, 0x3B}, {0, 0x3E}}},
        {{"\x1b[15~", "\x1b[21~", "\x1b[23~", "\x1b[24~"}, false, {{0, 0x3F}, {0, 0x44}, {0, 0x85}, {0, 0x86}}},
        {{"\x1b[[A", "\x1b[[E"}, false, {{0, 0x3B}, {0, 0x3F}}},  // the Linux console's F1, F5
        {{"\x1b[H", "\x1b[4~", "\x1b[5~", "\x1b[6~", "\x1b[2~", "\x1b[3~"},
         false,
         {{0, 0x47}, {0, 0x4F}, {0, 0x49}, {0, 0x51}, {0, 0x52}, {0, 0x53}}},
        {{"\x1b[", "A"}, false, {{0, 0x48}}},  // a sequence split over two reads
        {{"\x1b", "[A"}, false, {{0, 0x48}}},  // ... even after its ESC
        {{"\x1b"}, false, {}},                 // an ESC alone waits ...
        {{"\x1b"}, true, {esc}},               // ... and is ESC when nothing follows
        {{"\x1b", "x"}, false, {{0, 0x2D}}},
        {{"\x1b\x1b"}, true, {esc, esc}},
        {{"\x1b\r"}, false, {esc, {13, 0x1C}}},  // ESC and a control key: both
        // Alt and a key: no character, the key's scan code; never ESC.
        {{"\x1bx", "\x1bX"}, false, {{0, 0x2D}, {0, 0x2D}}},
        {{"\0331", "\0339", "\0330", "\033-", "\033="}, false, {{0, 0x78}, {0, 0x80}, {0, 0x81}, {0, 0x82}, {0, 0x83}}},
        {{"\x1b!", "\x1b;", "\x1b "}, false, {{0, 0x78}, {0, 0x27}, {0, 0x39}}},
        {{"\x1bx\x1b"}, true, {{0, 0x2D}, esc}},
        {{"\x1bO"}, true, {{0, 0x18}}},      // ESC O alone: Alt and O
        {{"\x1b[99~"}, false, {}},           // unknown: dropped
        {{"\xc3\xa9"}, false, {{0x82, 0}}},  // e acute, the PC's 82h
        {{"\xe2\x82\xac"}, false, {}},       // the euro sign has no PC character
        {{"\xc3"}, true, {}},                // half a character: dropped
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& p : c.input) shown += p;
        SCOPED_TRACE(testing::PrintToString(shown));
        ExpectKeys(Decode(c.input, c.timeout), c.keys);
    }
}

TEST(TerminalKeys, AnEscapeIsTheKeyOnlyAfterTheTimeoutWithNothingAfterIt) {
    // ESC, then "[A" a gap later: a link that splits the sequence after its
    // ESC must still give Up; a real ESC followed by typing gives ESC.
    const int64_t ms = 1000000;
    const PcKeystroke esc{27, 0x01}, up{0, 0x48};
    const PcKeystroke bracket = host::KeystrokeForCharacter('['), a = host::KeystrokeForCharacter('A');
    const int limit = host::TerminalKeyDecoder::kEscapeTimeoutMs;
    const struct {
        int gapMs;
        std::vector<PcKeystroke> keys;
    } cases[] = {
        {0, {up}},
        {5, {up}},
        {limit - 1, {up}},
        {limit, {esc, bracket, a}},
        {limit + 1, {esc, bracket, a}},
        {500, {esc, bracket, a}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMs);
        // Read only when the bytes come ...
        {
            host::TerminalKeyDecoder decoder;
            std::vector<PcKeystroke> out;
            decoder.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, 7 * ms, out);
            EXPECT_TRUE(out.empty());
            decoder.Feed(reinterpret_cast<const uint8_t*>("[A"), 2, (7 + c.gapMs) * ms, out);
            ExpectKeys(out, c.keys);
        }
        // ... or, as the terminal screen does, also woken at the deadline.
        {
            host::TerminalKeyDecoder decoder;
            std::vector<PcKeystroke> out;
            decoder.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, 7 * ms, out);
            ASSERT_TRUE(decoder.Waiting());
            EXPECT_EQ(decoder.Deadline(), (7 + limit) * ms);
            decoder.Expire(std::min<int64_t>(7 + c.gapMs, decoder.Deadline() / ms) * ms, out);
            decoder.Feed(reinterpret_cast<const uint8_t*>("[A"), 2, (7 + c.gapMs) * ms, out);
            ExpectKeys(out, c.keys);
        }
    }
}

TEST(TerminalKeys, RepliesOfAnyLengthAndSplitAnywhereNeverBecomeKeys) {
    const std::string longCsi = "\x1b[?" + std::string(200, '1') + "c";
    const std::string longDcs = "\x1bP1+r" + std::string(10000, '4') + "\x1b\\";
    const std::string replies[] = {
        "\x1b[?63;1;4c",                     // DA1
        "\x1b[>41;379;0c",                   // DA2
        "\x1b[?1070;2$y",                    // DECRPM
        "\x1b[?1;0;256S",                    // XTSMGRAPHICS
        "\x1b[?2;0;1000;1000S",              //
        "\x1b[6;20;10t",                     // cell size
        "\x1b[4;600;800t",                   // window size
        "\x1bP1+r524742=382F382F38\x1b\\",   // XTGETTCAP
        "\x1bP0+r524742\x1b\\",              //
        "\x1bP1$r0;38:2::1:2:3m\x1b\\",      // DECRQSS
        "\x1b]4;1;rgb:cdcd/0000/0000\x07",   // OSC 4, ended by BEL
        "\x1b]11;rgb:0000/0000/0000\x1b\\",  // OSC 11, ended by ST
        "\x1b_Gi=31;EINVAL:bad\x1b\\",       // the kitty graphics reply
        longCsi,
        longDcs,
    };
    const PcKeystroke a = host::KeystrokeForCharacter('a'), b = host::KeystrokeForCharacter('b');
    for (const std::string& reply : replies) {
        SCOPED_TRACE(testing::PrintToString(reply.substr(0, 40)));
        const std::string input = "a" + reply + "b\x1b[A";
        // Split into two reads at every byte, and a third time into one read
        // a byte; the reads 10 ms apart.
        for (size_t cut = 0; cut <= input.size(); ++cut) {
            if (cut > 60 && cut + 60 < input.size()) continue;  // the long ones' middles are alike
            host::TerminalKeyDecoder decoder;
            decoder.KeepReplies(true);
            std::vector<PcKeystroke> out;
            decoder.Feed(reinterpret_cast<const uint8_t*>(input.data()), cut, 0, out);
            decoder.Feed(reinterpret_cast<const uint8_t*>(input.data()) + cut, input.size() - cut, 10000000, out);
            SCOPED_TRACE(cut);
            ExpectKeys(out, {a, b, {0, 0x48}});
            EXPECT_EQ(decoder.TakeReplies(), reply.size() <= host::TerminalKeyDecoder::kReplyKept
                                                 ? std::vector<std::string>{reply}
                                                 : std::vector<std::string>{});
            EXPECT_FALSE(decoder.Waiting());
        }
        host::TerminalKeyDecoder decoder;
        std::vector<PcKeystroke> out;
        for (size_t i = 0; i < input.size(); ++i)
            decoder.Feed(reinterpret_cast<const uint8_t*>(input.data()) + i, 1, static_cast<int64_t>(i) * 10000000,
                         out);
        ExpectKeys(out, {a, b, {0, 0x48}});
    }
    // A reply that never ends is dropped after its timeout, and typing goes
    // on; one cut short by a new sequence leaves that sequence whole.
    const int64_t ms = 1000000;
    host::TerminalKeyDecoder decoder;
    std::vector<PcKeystroke> out;
    auto feed = [&](const std::string& bytes, int64_t at) {
        decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at, out);
    };
    feed("\x1b]11;rgb:00", 0);
    decoder.Expire((host::TerminalKeyDecoder::kReplyTimeoutMs - 1) * ms, out);
    EXPECT_TRUE(decoder.Waiting());
    feed("a", 2000 * ms);
    feed("\x1bP1$r\x1b[B", 3000 * ms);
    ExpectKeys(out, {a, {0, 0x50}});
}

TEST(TerminalKeys, WaitingOnlyWhileAnEscapeMayStillBecomeASequence) {
    host::TerminalKeyDecoder decoder;
    std::vector<PcKeystroke> out;
    decoder.Feed(reinterpret_cast<const uint8_t*>("\x1b["), 2, 0, out);
    EXPECT_TRUE(decoder.Waiting());
    decoder.Feed(reinterpret_cast<const uint8_t*>("A"), 1, 0, out);
    EXPECT_FALSE(decoder.Waiting());
    decoder.Expire(1000000000000LL, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].scan, 0x48);
}

TEST(TerminalFit, PictureAreaIsFourToThreeInHalfBlocksAndCentred) {
    const struct {
        int columns, rows;
        host::ViewRect area;
    } cases[] = {
        {160, 50, {13, 0, 133, 50}}, {80, 25, {7, 0, 66, 25}}, {100, 30, {10, 0, 80, 30}}, {120, 40, {7, 0, 106, 40}},
        {200, 60, {20, 0, 160, 60}}, {80, 40, {0, 5, 80, 30}}, {1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        host::ViewRect a = host::FitHalfBlocks(c.columns, c.rows);
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(a.x, c.area.x);
        EXPECT_EQ(a.y, c.area.y);
        EXPECT_EQ(a.w, c.area.w);
        EXPECT_EQ(a.h, c.area.h);
    }
}

TEST(TerminalCells, Mode13HalvesAreAreaMeansSoThinRowsAndColumnsShow) {
    auto machine = InstallFreshMachine();
    SetVideoMode(0x13);
    // At 160 x 50 the picture is 133 x 50 cells from column 13; a half cell
    // covers 2 pixel rows and 320/133 pixel columns. One white row (2) and
    // one white column (319) on black: samples at the halves' centres would
    // miss both.
    for (uint16_t x = 0; x < 320; ++x) FrameBufferWrite(static_cast<uint16_t>(2 * 320 + x), 15);
    for (uint16_t y = 0; y < 200; ++y) FrameBufferWrite(static_cast<uint16_t>(y * 320 + 319), 15);
    std::vector<host::TerminalCell> cells;
    int row, column;
    host::ScreenCells(*machine, 0, 160, 50, cells, row, column);
    EXPECT_EQ(row, -1) << "no cursor in the picture";
    const host::TerminalCell& first = cells[13];
    EXPECT_EQ(first.character, 0x2580u) << "upper half block";
    EXPECT_EQ(first.foreground, 0x000000u) << "rows 0 and 1";
    EXPECT_EQ(first.background, 0x808080u) << "rows 2 and 3: half white";
    const host::TerminalCell& below = cells[160 + 20];
    EXPECT_EQ(below.character, static_cast<uint32_t>(' ')) << "one colour: a blank";
    EXPECT_EQ(below.background, 0u);
    // The last cell column covers 320/133 pixels, the white one of them whole.
    const uint32_t edge = (255 * 133 + 160) / 320;
    EXPECT_EQ(cells[5 * 160 + 13 + 132].background, edge << 16 | edge << 8 | edge);
}

TEST(TerminalCells, AroundTheScreenTheOverscanColourThroughTheDac) {
    auto machine = InstallFreshMachine();
    uint8_t regs[17];
    ReadPaletteRegs(regs);
    regs[16] = 0x3F;  // the border: colour 3Fh, white in the text DAC
    WritePaletteRegs(regs);
    uint8_t dark[3] = {0x10, 0x20, 0x30};
    WriteDacBlock(0x3F, 1, dark);
    std::vector<host::TerminalCell> cells;
    int row, column;
    host::ScreenCells(*machine, 0, 100, 30, cells, row, column);
    const uint32_t border = host::DacTo8(0x10) << 16 | host::DacTo8(0x20) << 8 | host::DacTo8(0x30);
    EXPECT_EQ(cells[0].background, border);
    EXPECT_EQ(cells[29 * 100 + 99].background, border);
    EXPECT_EQ(cells[2 * 100 + 10].background, 0u) << "the text screen's own black from column 10, row 2";
    EXPECT_EQ(cells[2 * 100 + 9].background, border);
    SetVideoMode(0x13);
    WritePaletteRegs(regs);
    WriteDacBlock(0x3F, 1, dark);
    host::ScreenCells(*machine, 0, 200, 60, cells, row, column);
    EXPECT_EQ(cells[0].background, border) << "left of the picture";
    EXPECT_EQ(cells[20].background, 0u) << "the picture, black";
}

TEST(TerminalCells, TextCellsCentredWithTheirColoursAndTheCursor) {
    auto machine = InstallFreshMachine();
    SetTextColour(15);
    WriteText("Hi\x01");
    std::vector<host::TerminalCell> cells;
    int row, column;
    host::ScreenCells(*machine, 0, 100, 30, cells, row, column);
    const size_t origin = 2 * 100 + 10;  // (100 - 80) / 2, (30 - 25) / 2
    EXPECT_EQ(cells[origin].character, static_cast<uint32_t>('H'));
    EXPECT_EQ(cells[origin].foreground, 0xFFFFFFu);
    EXPECT_EQ(cells[origin].background, 0u);
    EXPECT_EQ(cells[origin + 2].character, 0x263Au) << "the PC's smiley";
    EXPECT_EQ(cells[origin + 3].character, static_cast<uint32_t>(' '));
    EXPECT_EQ(cells[origin + 3].foreground, cells[origin + 3].background) << "a blank's foreground is not kept";
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 13);
}

TEST(TerminalCells, ATerminalBelow80x25SaysWhatItNeedsAndCropsNothing) {
    auto machine = InstallFreshMachine();
    SetTextColour(15);
    WriteText("Hi");
    for (const auto& size : {std::pair<int, int>{79, 25}, {80, 24}, {40, 10}, {12, 3}, {3, 1}}) {
        std::vector<host::TerminalCell> cells;
        int row, column;
        host::ScreenCells(*machine, 0, size.first, size.second, cells, row, column);
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        ASSERT_EQ(cells.size(), static_cast<size_t>(size.first * size.second));
        EXPECT_EQ(column, -1) << "no cursor";
        std::string text;
        int lines = 0;
        for (int r = 0; r < size.second; ++r) {
            std::string line;
            for (int c = 0; c < size.first; ++c) {
                const host::TerminalCell& cell = cells[static_cast<size_t>(r) * size.first + c];
                line += static_cast<char>(cell.character);
                EXPECT_EQ(cell.background, host::kTerminalDefault);
            }
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            ++lines;
            text = line;
            EXPECT_EQ(r, (size.second - 1) / 2) << "the middle row";
            size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
            EXPECT_LE(static_cast<int>(first) - static_cast<int>(size.first - 1 - last), 1) << "centred: " << line;
            EXPECT_GE(static_cast<int>(first) - static_cast<int>(size.first - 1 - last), -1) << "centred: " << line;
        }
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(text.find("Hi"), std::string::npos) << "no part of the screen";
        if (size.first >= 39) {
            EXPECT_NE(text.find("80 x 25"), std::string::npos) << text;
            EXPECT_NE(text.find(std::to_string(size.first) + " x " + std::to_string(size.second)), std::string::npos);
        } else if (size.first >= 12) {
            EXPECT_NE(text.find("80x25"), std::string::npos) << text;
        }
    }
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What a terminal shows after the painter's output: the cells' characters
// and colours (24-bit, or the terminal's own), for the cursor moves and
// colour codes the painter writes.
struct ShownCell {
    uint32_t character = ' ';
    uint32_t foreground = host::kTerminalDefault, background = host::kTerminalDefault;
};
class TerminalModel {
public:
    TerminalModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}
    void Feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            unsigned char c = bytes[i];
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                ASSERT_LT(end, bytes.size()) << "an unfinished sequence";
                Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
            } else if (c == 0x18) {
                ++i;
            } else {
                uint32_t code = c;
                int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                if (more) code &= 0x3F >> more;
                ++i;
                for (; more > 0; --more) code = (code << 6) | (bytes[i++] & 0x3F);
                ASSERT_TRUE(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_)
                    << "a character where the cursor is not known";
                ShownCell& cell = cells_[row_ * columns_ + column_];
                cell.character = code;
                cell.foreground = foreground_;
                cell.background = background_;
                if (column_ + 1 < columns_) ++column_;
            }
        }
    }
    const ShownCell& At(int row, int column) const { return cells_[row * columns_ + column]; }

private:
    void Sequence(const std::string& params, char final) {
        std::vector<int> n;
        if (!params.empty() && params[0] == '?') return;  // cursor shown or hidden
        std::stringstream in(params);
        std::string part;
        while (std::getline(in, part, ';')) n.push_back(part.empty() ? 0 : std::stoi(part));
        if (final == 'H') {
            row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
            column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
        } else if (final == 'C') {
            column_ = std::min(columns_ - 1, column_ + (n.empty() || n[0] == 0 ? 1 : n[0]));
        } else if (final == 'D') {
            column_ = std::max(0, column_ - (n.empty() || n[0] == 0 ? 1 : n[0]));
        } else if (final == 'J') {
            for (ShownCell& cell : cells_) cell = ShownCell{' ', foreground_, background_};
        } else if (final == 'm') {
            if (n.empty()) n.push_back(0);
            for (size_t k = 0; k < n.size(); ++k) {
                if (n[k] == 0) {
                    foreground_ = background_ = host::kTerminalDefault;
                } else if (n[k] == 39) {
                    foreground_ = host::kTerminalDefault;
                } else if (n[k] == 49) {
                    background_ = host::kTerminalDefault;
                } else if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() && n[k + 1] == 2) {
                    uint32_t rgb = static_cast<uint32_t>(n[k + 2]) << 16 | n[k + 3] << 8 | n[k + 4];
                    (n[k] == 38 ? foreground_ : background_) = rgb;
                    k += 4;
                } else {
                    ADD_FAILURE() << "an unknown colour code " << params;
                }
            }
        } else {
            ADD_FAILURE() << "an unknown sequence " << params << final;
        }
    }
    int columns_, rows_;
    std::vector<ShownCell> cells_;
    int row_ = -1, column_ = -1;
    uint32_t foreground_ = host::kTerminalDefault, background_ = host::kTerminalDefault;
};

// What a person sees in a cell: the colours of its upper and lower halves,
// and the character of a text cell with its colours.
struct Seen {
    uint32_t character, upper, lower;
    bool operator==(const Seen& o) const { return character == o.character && upper == o.upper && lower == o.lower; }
};
Seen SeenAs(uint32_t character, uint32_t foreground, uint32_t background) {
    if (character == 0x2580) return {0x2580, foreground, background};
    if (character == 0x2584) return {0x2580, background, foreground};
    if (character == ' ') return {0x2580, background, background};
    if (character == 0x2588) return {0x2580, foreground, foreground};
    return {character, foreground, background};
}

// Whether the model terminal shows every cell of `cells` as a person would
// see it; else the first cell that differs.
::testing::AssertionResult ShowsCells(const TerminalModel& terminal, const std::vector<host::TerminalCell>& cells,
                                      int columns, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const host::TerminalCell& want = cells[static_cast<size_t>(r) * columns + c];
            const ShownCell& got = terminal.At(r, c);
            if (!(SeenAs(want.character, want.foreground, want.background) ==
                  SeenAs(got.character, got.foreground, got.background)))
                return ::testing::AssertionFailure() << "cell " << r << "," << c;
        }
    return ::testing::AssertionSuccess();
}

TEST(TerminalPainter, TheTerminalShowsEveryFrameAsItsCells) {
    // Frames of half blocks, blanks, text and the terminal's own colour, each
    // a little different from the one before, through a model terminal.
    const int columns = 23, rows = 5;
    host::TerminalPainter painter;
    painter.Reset(columns, rows);
    TerminalModel terminal(columns, rows);
    const uint32_t palette[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x102030, host::kTerminalDefault};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<host::TerminalCell> cells(columns * rows);
    for (int frame = 0; frame < 300; ++frame) {  // past the painter's table stamps wrapping
        for (auto& cell : cells) {
            if (frame > 0 && next(3) != 0) continue;  // most cells stay
            uint32_t upper = palette[next(5)], lower = palette[next(6)];
            switch (next(4)) {
                case 0: cell = {' ', lower, lower}; break;
                case 1: cell = {'A' + next(26), upper, lower}; break;
                default:
                    cell = upper == lower ? host::TerminalCell{' ', lower, lower}
                                          : host::TerminalCell{0x2580, upper, lower};
            }
        }
        std::string out;
        painter.Paint(cells, -1, -1, out);
        terminal.Feed(out);
        ASSERT_TRUE(ShowsCells(terminal, cells, columns, rows)) << "frame " << frame;
    }
}

TEST(TerminalPainter, AHalfBlockEitherWayUpAndForwardOverCellsThatStay) {
    host::TerminalPainter painter;
    painter.Reset(6, 1);
    const uint32_t a = 0x112233, b = 0x445566;
    // Stripes that swap from cell to cell, then a cell of the upper colour
    // alone: one colour code for all of them.
    std::vector<host::TerminalCell> cells = {{0x2580, a, b}, {0x2580, b, a}, {0x2580, a, b},
                                             {0x2580, b, a}, {' ', a, a},    {' ', b, b}};
    std::string out;
    painter.Paint(cells, -1, -1, out);
    EXPECT_EQ(Count(out, "38;2"), 1) << out;
    EXPECT_EQ(Count(out, "48;2"), 1) << out;
    TerminalModel terminal(6, 1);
    terminal.Feed(out);
    EXPECT_TRUE(ShowsCells(terminal, cells, 6, 1));
    // Two cells of a row change: the cursor goes forward over the others.
    cells[0] = {'x', a, b};
    cells[4] = {'y', a, b};
    out.clear();
    painter.Paint(cells, -1, -1, out);
    EXPECT_NE(out.find("\x1b[3C"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "H"), 1) << "only the first cell is addressed: " << out;
    terminal.Feed(out);
    EXPECT_EQ(terminal.At(0, 4).character, 'y');
    EXPECT_EQ(terminal.At(0, 0).character, 'x');
}

TEST(TerminalPainter, ARowOfTwoColourPairsByTurnsSetsEachPairOnce) {
    host::TerminalPainter painter;
    painter.Reset(12, 1);
    const uint32_t a = 0x102030, b = 0x405060, c = 0x708090, d = 0xA0B0C0;
    std::vector<host::TerminalCell> cells;
    for (int k = 0; k < 12; ++k)
        cells.push_back(k % 2 ? host::TerminalCell{0x2580, c, d} : host::TerminalCell{0x2580, a, b});
    std::string out;
    painter.Paint(cells, -1, -1, out);
    // Each pair's two colours once, the cells of the other pair stepped over.
    EXPECT_EQ(Count(out, "38;2"), 2) << out;
    EXPECT_EQ(Count(out, "48;2"), 2) << out;
    TerminalModel terminal(12, 1);
    terminal.Feed(out);
    EXPECT_TRUE(ShowsCells(terminal, cells, 12, 1));
}

TEST(TerminalPainter, WritesOnlyWhatChangedAndColoursOnlyWhereTheyChange) {
    host::TerminalPainter painter;
    painter.Reset(4, 2);
    std::vector<host::TerminalCell> cells(8);
    for (auto& c : cells) c = {'x', 0xFF0000, 0x000000};
    std::string out;
    painter.Paint(cells, 1, 2, out);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "the first paint clears";
    EXPECT_EQ(Count(out, "x"), 8);
    EXPECT_EQ(Count(out, "38;2;255;0;0"), 1) << "one colour code for cells of one colour";
    EXPECT_EQ(Count(out, "48;2;0;0;0"), 1);
    EXPECT_EQ(Count(out, "\x1b[2;1H"), 1) << "no wrap: the second row is addressed";
    EXPECT_NE(out.rfind("\x1b[2;3H\x1b[?25h"), std::string::npos) << "the cursor shown at the end";

    out.clear();
    painter.Paint(cells, 1, 2, out);
    EXPECT_EQ(Count(out, "x"), 0) << "nothing changed, nothing written";
    EXPECT_EQ(Count(out, "38;2"), 0);

    out.clear();
    cells[5] = {'y', 0x00FF00, 0x000000};
    cells[6] = {'z', 0x00FF00, 0x000000};
    painter.Paint(cells, -1, -1, out);
    EXPECT_EQ(Count(out, "\x1b[2;2H"), 1);
    EXPECT_EQ(Count(out, "38;2;0;255;0"), 1);
    EXPECT_EQ(Count(out, "48;2"), 1) << "the painter does not know the colours yet";
    EXPECT_NE(out.find("yz"), std::string::npos) << "neighbours without a cursor move";
    EXPECT_EQ(Count(out, "?25h"), 0) << "no cursor wanted";

    out.clear();
    cells[0] = {' ', 0x0000FF, 0x0000FF};
    painter.Paint(cells, -1, -1, out);
    EXPECT_EQ(Count(out, "38;2"), 0) << "a blank needs no foreground";
    EXPECT_EQ(Count(out, "48;2;0;0;255"), 1);

    out.clear();
    cells[1] = {' ', host::kTerminalDefault, host::kTerminalDefault};
    painter.Paint(cells, -1, -1, out);
    EXPECT_NE(out.find("\x1b[49m"), std::string::npos) << "the terminal's own background";
}

// The cursor is hidden only while it shows: below 80 x 25 (no cursor) the
// terminal is told once, not at every frame; a cursor that stays where it
// is, over cells that stay, is neither hidden nor shown again.
TEST(TerminalPainter, TheCursorIsHiddenOnlyWhileItShows) {
    auto machine = InstallFreshMachine();
    SetTextColour(15);
    WriteText("Hi");
    host::TerminalPainter painter;
    painter.Reset(60, 20);
    std::vector<host::TerminalCell> cells;
    int row, column;
    std::string out;
    for (uint32_t frame = 0; frame < 5; ++frame) {
        host::ScreenCells(*machine, frame, 60, 20, cells, row, column);
        painter.Paint(cells, row, column, out);
    }
    EXPECT_EQ(Count(out, "\x1b[?25l"), 1) << "below 80 x 25";
    EXPECT_EQ(Count(out, "\x1b[?25h"), 0);

    painter.Reset(4, 2);
    cells.assign(8, {'x', 0xFF0000, 0x000000});
    const struct {
        int cell;  // changed to 'y' before the frame; -1: none
        int row, column;
        int hides, shows;
    } frames[] = {
        {-1, 1, 2, 1, 1},    // the first: hidden, drawn, shown
        {-1, 1, 2, 0, 0},    // nothing new
        {5, 1, 2, 1, 1},     // a cell drawn under it
        {-1, 0, 3, 1, 1},    // moved
        {-1, -1, -1, 1, 0},  // gone
        {6, -1, -1, 0, 0},   // still gone
        {-1, 0, 0, 0, 1},    // back
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(std::to_string(f.cell) + " " + std::to_string(f.row) + "," + std::to_string(f.column));
        if (f.cell >= 0) cells[static_cast<size_t>(f.cell)].character = 'y';
        out.clear();
        painter.Paint(cells, f.row, f.column, out);
        EXPECT_EQ(Count(out, "\x1b[?25l"), f.hides) << out;
        EXPECT_EQ(Count(out, "\x1b[?25h"), f.shows) << out;
        if (f.shows) {
            EXPECT_NE(
                out.rfind("\x1b[" + std::to_string(f.row + 1) + ";" + std::to_string(f.column + 1) + "H\x1b[?25h"),
                std::string::npos);
        }
    }
}

TEST(TerminalPainter, EveryFrameOfAPictureOfManyColourPairsAsItsCells) {
    // The picture as the terminal shows it: nearly every half block of a
    // pair of its own, pairs sharing colours with their neighbours, blanks
    // among them, and all of it changing as the colours move.
    auto machine = InstallFreshMachine();
    SetVideoMode(0x13);
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 320; ++x)
            FrameBufferWrite(static_cast<uint16_t>(y * 320 + x),
                             static_cast<uint8_t>(y < 40 ? 7 : (x / 5 + y / 3) % 64 + (x > 200 ? 64 : 0)));
    const int columns = 160, rows = 50;
    host::TerminalPainter painter;
    painter.Reset(columns, rows);
    TerminalModel terminal(columns, rows);
    std::vector<host::TerminalCell> cells;
    for (int frame = 0; frame < 12; ++frame) {
        PortOut(0x3C8, 0);
        for (int i = 0; i < 768; ++i) PortOut(0x3C9, static_cast<uint8_t>((i * 7 / 3 + frame * 5) & 0x3F));
        int row, column;
        host::ScreenCells(*machine, 0, columns, rows, cells, row, column);
        if (frame == 5) cells[3 * columns + 40] = {'A', 0x123456, 0x654321};  // a text cell among them
        std::string out;
        painter.Paint(cells, -1, -1, out);
        terminal.Feed(out);
        ASSERT_TRUE(ShowsCells(terminal, cells, columns, rows)) << "frame " << frame;
        int changed = 0;
        for (const host::TerminalCell& cell : cells) changed += cell.character == 0x2580;
        EXPECT_GT(changed, 2000) << "a picture of half blocks";
    }
}

TEST(TerminalPainter, ColourCodesAtEachDepthAreTheSgrParameters) {
    const struct {
        host::ColourDepth depth;
        uint32_t foreground, background;
    } cases[] = {
        {host::ColourDepth::k24Bit, 0x0A0B0C, 0xFFFFFF}, {host::ColourDepth::k256, 0x5F87AF, 0x080808},
        {host::ColourDepth::k256, 0x123456, 0xEEEEEE},   {host::ColourDepth::k16, 0xAA0000, 0x5555FF},
        {host::ColourDepth::k16, 0x000000, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        host::TerminalPainter painter;
        painter.Reset(2, 1);
        painter.SetDepth(c.depth);
        std::vector<host::TerminalCell> cells = {{'x', c.foreground, c.background},
                                                 {'y', host::kTerminalDefault, host::kTerminalDefault}};
        std::string out, want = "\x1b[";
        painter.Paint(cells, -1, -1, out);
        host::AppendSgrColour(38, c.foreground, c.depth, want);
        want += ';';
        host::AppendSgrColour(48, c.background, c.depth, want);
        want += "mx\x1b[39;49my";
        EXPECT_NE(out.find(want), std::string::npos) << out;
    }
}

TEST(TerminalPainter, TheCellAfterASymbolIsAddressedAfresh) {
    host::TerminalPainter painter;
    painter.Reset(4, 1);
    std::vector<host::TerminalCell> cells = {
        {0x263A, 0xFFFFFF, 0}, {'a', 0xFFFFFF, 0}, {0x2580, 0xFFFFFF, 0}, {'b', 0xFFFFFF, 0}};
    std::string out;
    painter.Paint(cells, -1, -1, out);
    // The smiley may take two columns somewhere; the half block never does.
    EXPECT_NE(out.find("\xe2\x98\xba\x1b[1;2Ha"), std::string::npos);
    EXPECT_NE(out.find("\xe2\x96\x80"
                       "b"),
              std::string::npos);
}

TEST(TerminalPainter, Utf8) {
    std::string out;
    host::AppendUtf8('A', out);
    host::AppendUtf8(0xE9, out);
    host::AppendUtf8(0x2580, out);
    EXPECT_EQ(out, "A\xc3\xa9\xe2\x96\x80");
}

}  // namespace
