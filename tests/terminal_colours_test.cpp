// The terminal's colour depth and the emulated colours put into it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "host/terminal/terminal_colours.h"

namespace {

using host::ColourDepth;

TEST(TerminalColours, DepthFollowsTheOptionElseColortermElseTerminfo) {
    const struct {
        const char* option;
        const char* colorterm;
        const char* term;
        int colours;
        bool ok;
        ColourDepth depth;
    } cases[] = {
        {"", "truecolor", "xterm-256color", 256, true, ColourDepth::k24Bit},
        {"", "24bit", "xterm", 8, true, ColourDepth::k24Bit},
        {"", "", "xterm-256color", 256, true, ColourDepth::k256},
        {"", "yes", "tmux-256color", 256, true, ColourDepth::k256},  // COLORTERM set, but not to 24-bit
        {"", "", "xterm-direct", 16777216, true, ColourDepth::k24Bit},
        {"", "", "rxvt-88color", 88, true, ColourDepth::k16},
        {"", "", "xterm", 8, true, ColourDepth::k16},
        {"", "", "linux", 16, true, ColourDepth::k16},
        {"", "", "dumb", 0, false, ColourDepth::k16},
        {"", "", "vt100", 0, false, ColourDepth::k16},
        {"", "", "no-such-terminal", -1, false, ColourDepth::k16},
        {"", "", "", -1, false, ColourDepth::k16},
        {"16", "truecolor", "xterm-256color", 256, true, ColourDepth::k16},
        {"256", "", "dumb", 0, true, ColourDepth::k256},
        {"24bit", "", "vt100", 0, true, ColourDepth::k24Bit},
    };
    for (const auto& c : cases) {
        host::TerminalDescription t{c.colorterm, c.term, c.colours};
        ColourDepth depth = ColourDepth::k16;
        std::string error;
        SCOPED_TRACE(std::string(c.option) + "/" + c.colorterm + "/" + c.term);
        ASSERT_EQ(host::ChooseColourDepth(c.option, t, depth, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(depth, c.depth);
        } else {
            EXPECT_NE(error.find("--display=none"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            if (*c.term) {
                EXPECT_NE(error.find(c.term), std::string::npos) << error;
            }
        }
    }
}

// What terminfo on this machine says of a few terminals every Debian has.
TEST(TerminalColours, TerminfoGivesTheNumberOfColours) {
    const char* saved = getenv("TERM");
    std::string keep = saved ? saved : "";
    const struct {
        const char* term;
        int colours;
    } cases[] = {{"xterm-256color", 256}, {"xterm", 8}, {"linux", 8}, {"dumb", 0}, {"vt100", 0}, {"no-such-term", -1}};
    for (const auto& c : cases) {
        setenv("TERM", c.term, 1);
        EXPECT_EQ(host::DescribeTerminal().terminfoColours, c.colours) << c.term;
    }
    if (saved)
        setenv("TERM", keep.c_str(), 1);
    else
        unsetenv("TERM");
}

uint32_t Xterm256(int index) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    int i = index - 16;
    return static_cast<uint32_t>(levels[i / 36]) << 16 | static_cast<uint32_t>(levels[i / 6 % 6]) << 8 |
           static_cast<uint32_t>(levels[i % 6]);
}

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0}) {
        int e = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        d += e * e;
    }
    return d;
}

TEST(TerminalColours, Nearest256IsAsNearAsAnyCubeOrGreyEntry) {
    // Every 5th level on each axis, and the greys: the entry chosen is as
    // near as the best of all 240 by exhaustive search.
    for (uint32_t r = 0; r < 256; r += 5)
        for (uint32_t g = 0; g < 256; g += 5)
            for (uint32_t b = 0; b < 256; b += 5) {
                uint32_t rgb = r << 16 | g << 8 | b;
                int best = 1 << 30;
                for (int i = 16; i < 256; ++i) best = std::min(best, Distance(rgb, Xterm256(i)));
                uint8_t chosen = host::Nearest256(rgb);
                ASSERT_GE(chosen, 16);
                ASSERT_EQ(Distance(rgb, Xterm256(chosen)), best) << std::hex << rgb;
            }
    EXPECT_EQ(host::Nearest256(0x000000), 16);
    EXPECT_EQ(host::Nearest256(0xFFFFFF), 231);
    EXPECT_EQ(host::Nearest256(0x808080), 244);  // the ramp's 128
    EXPECT_EQ(host::Nearest256(0x5F87AF), 16 + 36 * 1 + 6 * 2 + 3);
}

TEST(TerminalColours, SixteenAreThePcTextColoursInAnsiOrder) {
    const uint32_t pc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // ANSI's black, red, green, yellow, blue, magenta, cyan, white.
    const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(host::TextColour16(static_cast<uint8_t>(i)), pc[i]) << i;
        EXPECT_EQ(host::Nearest16(pc[i]), i);
        std::string fg, bg;
        host::AppendSgrColour(38, pc[i], ColourDepth::k16, fg);
        host::AppendSgrColour(48, pc[i], ColourDepth::k16, bg);
        EXPECT_EQ(fg, std::to_string(foreground[i]));
        EXPECT_EQ(bg, std::to_string(foreground[i] + 10));
    }
    EXPECT_EQ(host::Nearest16(0xB06010), 6);  // near brown, not yellow
}

TEST(TerminalColours, SgrParametersAtEachDepth) {
    const struct {
        int which;
        uint32_t rgb;
        ColourDepth depth;
        const char* sgr;
    } cases[] = {
        {38, 0x010203, ColourDepth::k24Bit, "38;2;1;2;3"}, {48, 0xFF0000, ColourDepth::k256, "48;5;196"},
        {38, 0x1000000, ColourDepth::k24Bit, "39"},        {48, 0x1000000, ColourDepth::k16, "49"},
        {38, 0x1000000, ColourDepth::k256, "39"},
    };
    for (const auto& c : cases) {
        std::string out;
        host::AppendSgrColour(c.which, c.rgb, c.depth, out);
        EXPECT_EQ(out, c.sgr);
    }
}

}  // namespace
