#include "host/terminal/terminal_colours.h"

#include <curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <term.h>
#include <unistd.h>

#include "host/screen/colour.h"
#include "machine/default_palettes.h"

namespace host {

TerminalDescription DescribeTerminal() {
    TerminalDescription d;
    const char* colorterm = getenv("COLORTERM");
    const char* term = getenv("TERM");
    d.colorterm = colorterm ? colorterm : "";
    d.term = term ? term : "";
    if (!d.term.empty()) {
        int status = 0;
        TERMINAL* previous = cur_term;
        if (setupterm(d.term.c_str(), STDOUT_FILENO, &status) == OK) {
            d.terminfoColours = tigetnum(const_cast<char*>("colors"));
            if (d.terminfoColours < 0) d.terminfoColours = 0;  // no colours at all
            del_curterm(cur_term);
        }
        set_curterm(previous);
    }
    return d;
}

bool ChooseColourDepth(const std::string& option, const TerminalDescription& t, ColourDepth& depth,
                       std::string& error) {
    if (option == "24bit") {
        depth = ColourDepth::k24Bit;
    } else if (option == "256") {
        depth = ColourDepth::k256;
    } else if (option == "16") {
        depth = ColourDepth::k16;
    } else if (t.colorterm == "truecolor" || t.colorterm == "24bit" || t.terminfoColours >= 0x1000000) {
        depth = ColourDepth::k24Bit;
    } else if (t.terminfoColours >= 256) {
        depth = ColourDepth::k256;
    } else if (t.terminfoColours >= 8) {
        depth = ColourDepth::k16;
    } else {
        std::string name = t.term.empty() ? "with TERM unset" : "'" + t.term + "'";
        if (t.terminfoColours < 0 && !t.term.empty()) name += " (not in terminfo)";
        error = "the terminal " + name +
                " shows no colours: run with --display=none (and --snapshot or --record), or say "
                "--colors=24bit|256|16 if it does";
        return false;
    }
    return true;
}

namespace {

const int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Distance(uint32_t a, uint32_t b) {
    int dr = static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF);
    int dg = static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

int NearestLevel(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (abs(kCubeLevels[i] - v) < abs(kCubeLevels[best] - v)) best = i;
    return best;
}

uint32_t Colour256(int index) {
    if (index >= 232) {
        uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    int i = index - 16;
    return static_cast<uint32_t>(kCubeLevels[i / 36]) << 16 | static_cast<uint32_t>(kCubeLevels[i / 6 % 6]) << 8 |
           static_cast<uint32_t>(kCubeLevels[i % 6]);
}

struct TextColours {
    uint32_t rgb[16];
    TextColours() {
        uint8_t dac[192], regs[17];
        pc::TextDefaultDac(dac);
        pc::DefaultPaletteRegs(0x03, regs);
        for (int i = 0; i < 16; ++i) {
            rgb[i] = DacRgb(dac + (regs[i] & 0x3F) * 3);
        }
    }
};

const TextColours& Text16() {
    static const TextColours colours;
    return colours;
}

}  // namespace

uint8_t Nearest256(uint32_t rgb) {
    // The cube's nearest point is the nearest level on each axis; the grey
    // ramp's, the nearest step to the mean.
    int r = NearestLevel(static_cast<int>(rgb >> 16 & 0xFF)), g = NearestLevel(static_cast<int>(rgb >> 8 & 0xFF)),
        b = NearestLevel(static_cast<int>(rgb & 0xFF));
    int cube = 16 + 36 * r + 6 * g + b;
    int mean = static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3;
    int step = (mean - 8 + 5) / 10;
    if (step < 0) step = 0;
    if (step > 23) step = 23;
    int best = cube;
    for (int grey = 232 + (step > 0 ? step - 1 : 0); grey <= 232 + (step < 23 ? step + 1 : 23); ++grey)
        if (Distance(rgb, Colour256(grey)) < Distance(rgb, Colour256(best))) best = grey;
    return static_cast<uint8_t>(best);
}

uint8_t Nearest16(uint32_t rgb) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (Distance(rgb, Text16().rgb[i]) < Distance(rgb, Text16().rgb[best])) best = i;
    return static_cast<uint8_t>(best);
}

uint32_t TextColour16(uint8_t number) { return Text16().rgb[number & 15]; }

void AppendSgrColour(int which, uint32_t rgb, ColourDepth depth, std::string& out) {
    char buf[32];
    if (rgb > 0xFFFFFF) {
        snprintf(buf, sizeof buf, "%d", which + 1);
    } else if (depth == ColourDepth::k24Bit) {
        snprintf(buf, sizeof buf, "%d;2;%u;%u;%u", which, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    } else if (depth == ColourDepth::k256) {
        snprintf(buf, sizeof buf, "%d;5;%u", which, Nearest256(rgb));
    } else {
        // ANSI numbers red as 1 and blue as 4, the PC the other way round;
        // the bright eight are 90-97 and 100-107.
        int pc = Nearest16(rgb);
        int ansi = (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2;
        int base = which == 38 ? (pc & 8 ? 90 : 30) : (pc & 8 ? 100 : 40);
        snprintf(buf, sizeof buf, "%d", base + ansi);
    }
    out += buf;
}

}  // namespace host
