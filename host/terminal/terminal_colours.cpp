/*
 * Works out how many colours the terminal can show and writes 0xRRGGBB colours as SGR parameters
 * for it. The environment and terminfo facts go into the choice of a depth; AppendSgrColour then
 * writes a colour exactly at 24 bits, or as the nearest palette entry at the lower depths. Those
 * searches share one palette, built at first use, with its OKLab values and two caches of answers.
 * SetTerminalPalette changes that palette in place, so a number found before the call may differ
 * from one found after it.
 */
#include "host/terminal/terminal_colours.h"

#include <curses.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <term.h>
#include <unistd.h>

#include <cmath>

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
        // With a status pointer, setupterm returns an error for an unknown TERM instead of
        // printing a message and ending the process. It also replaces the global cur_term, hence
        // the saved pointer put back below.
        if (setupterm(d.term.c_str(), STDOUT_FILENO, &status) == OK) {
            d.terminfoColours = tigetnum(const_cast<char*>("colors"));
            // 0 keeps "has an entry but no colours" apart from the -1 of "no entry", which the
            // error message in ChooseColourDepth relies on.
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
        // COLORTERM is asked before the terminfo count, because many terminals that take 24-bit
        // colour run under a TERM whose entry says 256. An `option` that is none of the three
        // words lands here too, as an empty one does.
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

const uint32_t kXterm16[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                               0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

uint32_t Xterm256(int index) {
    if (index < 16) return kXterm16[index];
    if (index >= 232) {
        uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    // Index 208 gives i = 192: red level 192 / 36 = 5, green 32 % 6 = 2, blue 192 % 6 = 0, so
    // 0xFF8700.
    int i = index - 16;
    return static_cast<uint32_t>(kCubeLevels[i / 36]) << 16 | static_cast<uint32_t>(kCubeLevels[i / 6 % 6]) << 8 |
           static_cast<uint32_t>(kCubeLevels[i % 6]);
}

struct Lab {
    float l, a, b;
};

// Undoes the sRGB transfer curve, since the OKLab matrices expect linear light.
float Linear(uint32_t v) {
    float c = static_cast<float>(v) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// sRGB to OKLab (Ottosson's matrices).
Lab ToOklab(uint32_t rgb) {
    float r = Linear(rgb >> 16 & 0xFF), g = Linear(rgb >> 8 & 0xFF), b = Linear(rgb & 0xFF);
    float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float Distance(const Lab& x, const Lab& y) {
    float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    // Left squared: only the order of distances matters, and a root would not change it.
    return dl * dl + da * da + db * db;
}

// The terminal's colours in OKLab, and the answers found so far: a colour
// of the picture asks again and again, and the search is 256 distances.
struct Palette {
    uint32_t rgb[256];
    Lab lab[256];
    struct Slot {
        // Nearest masks colours to 24 bits, so this value never matches one.
        uint32_t key = 0xFFFFFFFF;  // the colour, or none
        uint8_t nearest;
    };
    // One cache for each count searched: the same colour can have a different answer among 16 and
    // among 256.
    Slot cache16[4096], cache256[4096];
    Palette() {
        for (int i = 0; i < 256; ++i) Set(i, Xterm256(i));
    }
    void Set(int i, uint32_t colour) {
        rgb[i] = colour;
        lab[i] = ToOklab(colour);
        // A new colour at one index can beat the cached answer for any key, so every slot is
        // emptied.
        for (Slot& slot : cache16) slot.key = 0xFFFFFFFF;
        for (Slot& slot : cache256) slot.key = 0xFFFFFFFF;
    }
    uint8_t Nearest(uint32_t colour, int count, Slot* cache) {
        colour &= 0xFFFFFF;
        // The product wraps at 32 bits and its top 12 pick one of 4096 slots. Colours that share a
        // slot overwrite each other, which costs a new search but never a wrong answer.
        Slot& slot = cache[(colour * 2654435761u) >> 20];
        if (slot.key == colour) return slot.nearest;
        Lab want = ToOklab(colour);
        int best = 0;
        float bestDistance = Distance(want, lab[0]);
        for (int i = 1; i < count; ++i) {
            float d = Distance(want, lab[i]);
            // Strictly less, so the lowest index wins a tie: with the default palette white gives
            // 15, not the cube's 231.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        slot.key = colour;
        slot.nearest = static_cast<uint8_t>(best);
        return slot.nearest;
    }
};

Palette& TerminalPalette() {
    static Palette palette;
    return palette;
}

struct TextColours {
    uint32_t rgb[16];
    TextColours() {
        uint8_t dac[192], regs[17];
        pc::TextDefaultDac(dac);
        pc::DefaultPaletteRegs(0x03, regs);
        for (int i = 0; i < 16; ++i) {
            // The mask keeps the entry within 0-63, the 64 three-byte entries that `dac` holds.
            rgb[i] = DacRgb(dac + (regs[i] & 0x3F) * 3);
        }
    }
};

const TextColours& Text16() {
    static const TextColours colours;
    return colours;
}

}  // namespace

void SetTerminalPalette(const uint32_t palette[16]) {
    // An unknown entry goes back to xterm's default, even if an earlier call had set it.
    for (int i = 0; i < 16; ++i) TerminalPalette().Set(i, palette[i] <= 0xFFFFFF ? palette[i] : kXterm16[i]);
}

uint32_t TerminalColour(int index) { return TerminalPalette().rgb[index & 0xFF]; }

uint8_t Nearest256(uint32_t rgb) { return TerminalPalette().Nearest(rgb, 256, TerminalPalette().cache256); }

uint8_t Nearest16(uint32_t rgb) { return TerminalPalette().Nearest(rgb, 16, TerminalPalette().cache16); }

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
        // The bright eight are 90-97 and 100-107.
        int ansi = Nearest16(rgb);
        // For number 12 the bright bit is set and 12 & 7 = 4, giving 94 as foreground and 104 as
        // background.
        int base = which == 38 ? (ansi & 8 ? 90 : 30) : (ansi & 8 ? 100 : 40);
        snprintf(buf, sizeof buf, "%d", base + (ansi & 7));
    }
    out += buf;
}

}  // namespace host
