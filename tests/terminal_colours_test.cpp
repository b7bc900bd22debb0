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

// The picture's colours on the terminal's own palette, by distance in
// OKLab; the expected numbers were worked out apart from this code (in
// double precision, from Ottosson's matrices).
TEST(TerminalColours, PictureColoursGoToTheNearestColourTheTerminalShows) {
    const uint32_t unknown[16] = {0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000,
                                  0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000,
                                  0x1000000, 0x1000000, 0x1000000, 0x1000000};
    host::SetTerminalPalette(unknown);  // xterm's defaults
    const struct {
        uint32_t rgb;
        int of16, of256;
    } xterm[] = {
        {0x000061, 4, 17},   // the navy: xterm's blue of 16; the cube's (0,0,95), not a grey
        {0x1F0039, 0, 17},   // a purple tint: nearer the navy than the grey 233
        {0x717171, 8, 243},  // a tile grey
        {0x005961, 8, 23},   // the cyan of the stripes' dark end
        {0xFF00F7, 13, 13},  // magenta: 13 and 201 are alike, the first is taken
        {0x000000, 0, 0},    //
        {0xFFFFFF, 15, 15},  //
    };
    for (const auto& c : xterm) {
        EXPECT_EQ(host::Nearest16(c.rgb), c.of16) << std::hex << c.rgb;
        EXPECT_EQ(host::Nearest256(c.rgb), c.of256) << std::hex << c.rgb;
    }
    // A terminal whose colour 1 is a dark purple (its OSC 4 answer): the
    // tint goes there, at both depths; the rest stay xterm's.
    uint32_t answered[16];
    for (int i = 0; i < 16; ++i) answered[i] = unknown[i];
    answered[1] = 0x200038;
    host::SetTerminalPalette(answered);
    EXPECT_EQ(host::TerminalColour(1), 0x200038u);
    EXPECT_EQ(host::TerminalColour(4), 0x0000EEu);
    EXPECT_EQ(host::TerminalColour(231), 0xFFFFFFu);
    EXPECT_EQ(host::Nearest16(0x1F0039), 1);
    EXPECT_EQ(host::Nearest256(0x1F0039), 1);
    std::string fg, bg;
    host::AppendSgrColour(38, 0x1F0039, ColourDepth::k16, fg);
    host::AppendSgrColour(48, 0xFFFFFF, ColourDepth::k16, bg);
    EXPECT_EQ(fg, "31");
    EXPECT_EQ(bg, "107");
    host::SetTerminalPalette(unknown);
    EXPECT_EQ(host::Nearest16(0x1F0039), 0) << "a new palette forgets the old answers";
}

TEST(TerminalColours, SgrParametersAtEachDepth) {
    const struct {
        int which;
        uint32_t rgb;
        ColourDepth depth;
        const char* sgr;
    } cases[] = {
        {38, 0x010203, ColourDepth::k24Bit, "38;2;1;2;3"}, {48, 0xFF0000, ColourDepth::k256, "48;5;9"},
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
