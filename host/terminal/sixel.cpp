#include "host/terminal/sixel.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "host/screen/colour.h"

namespace host {

uint8_t SixelPercentTo8Bit(uint8_t percent) {
    if (percent > 100) percent = 100;
    return static_cast<uint8_t>((percent * 65535 / 100) >> 8);
}

uint8_t SixelPercentFor8Bit(uint8_t value) {
    // A table once: the lowest percentage of the least error for each value.
    static const struct Table {
        uint8_t percent[256];
        Table() {
            for (int v = 0; v < 256; ++v) {
                int best = 0;
                for (int p = 1; p <= 100; ++p)
                    if (abs(SixelPercentTo8Bit(static_cast<uint8_t>(p)) - v) <
                        abs(SixelPercentTo8Bit(static_cast<uint8_t>(best)) - v))
                        best = p;
                percent[v] = static_cast<uint8_t>(best);
            }
        }
    } table;
    return table.percent[value];
}

uint8_t SixelPercentForDac(uint8_t value) { return SixelPercentFor8Bit(DacTo8(value)); }

namespace {

void AppendDefinitions(const std::vector<SixelRegister>& registers, std::string& out) {
    char buf[32];
    for (const SixelRegister& r : registers) {
        int n = snprintf(buf, sizeof buf, "#%d;2;%d;%d;%d", r.number, r.r, r.g, r.b);
        out.append(buf, static_cast<size_t>(n));
    }
}

// `count` sixels of `value` (0-63), with a repeat where it is shorter.
void AppendRun(int value, int count, std::string& out) {
    char c = static_cast<char>('?' + value);
    if (count > 3) {
        char buf[16];
        int n = snprintf(buf, sizeof buf, "!%d", count);
        out.append(buf, static_cast<size_t>(n));
        out += c;
    } else {
        out.append(static_cast<size_t>(count), c);
    }
}

}  // namespace

void AppendSixelImage(const uint8_t* pixels, int width, int height, int scale,
                      const std::vector<SixelRegister>& registers, std::string& out, const SixelBorder* border) {
    if (width <= 0 || height <= 0 || scale <= 0) return;
    const int pictureWidth = width * scale, pictureHeight = height * scale;
    int imageWidth = pictureWidth, imageHeight = pictureHeight, left = 0, top = 0, borderColour = -1;
    if (border) {
        imageWidth = std::max(border->width, pictureWidth);
        imageHeight = std::max(border->height, pictureHeight);
        left = std::min(std::max(border->left, 0), imageWidth - pictureWidth);
        top = std::min(std::max(border->top, 0), imageHeight - pictureHeight);
        borderColour = border->colour & 0xFF;
    }
    char buf[64];
    // 9: square pixels; 1: pixels not drawn keep what is under them.
    int n = snprintf(buf, sizeof buf, "\x1bP9;1;0q\"1;1;%d;%d", imageWidth, imageHeight);
    out.append(buf, static_cast<size_t>(n));
    AppendDefinitions(registers, out);
    // Each register's runs in a band: columns of one six-bit value, in the
    // image's columns. A band is gone through once, column by column, and
    // each register's runs are written from its own list, so the cost
    // follows the pixels and not the registers times the width.
    struct Run {
        int x, length;
        uint8_t bits;
    };
    std::vector<std::vector<Run>> runs(256);
    int order[256];
    auto add = [&](int colour, int x, int length, uint8_t bits) {
        std::vector<Run>& list = runs[colour];
        if (!list.empty() && list.back().x + list.back().length == x && list.back().bits == bits)
            list.back().length += length;
        else
            list.push_back({x, length, bits});
    };
    for (int band = 0; band * 6 < imageHeight; ++band) {
        // The band's distinct rows (a stored row, or the border: null), with
        // the bits of the image rows they make.
        int distinct = 0;
        const uint8_t* source[6];
        uint8_t rowBits[6];
        uint8_t borderBits = 0, allBits = 0;
        for (int i = 0; i < 6; ++i) {
            const int y = band * 6 + i;
            if (y >= imageHeight) break;
            const bool inPicture = y >= top && y < top + pictureHeight;
            const uint8_t* row = inPicture ? pixels + static_cast<size_t>((y - top) / scale) * width : nullptr;
            const uint8_t bit = static_cast<uint8_t>(1 << i);
            allBits = static_cast<uint8_t>(allBits | bit);
            if (!inPicture) borderBits = static_cast<uint8_t>(borderBits | bit);
            if (distinct > 0 && source[distinct - 1] == row) {
                rowBits[distinct - 1] = static_cast<uint8_t>(rowBits[distinct - 1] | bit);
                continue;
            }
            source[distinct] = row;
            rowBits[distinct] = bit;
            ++distinct;
        }
        // The registers in this band, in the order they are first met row
        // by row.
        bool seen[256] = {};
        int colours = 0;
        auto meet = [&](int c) {
            if (!seen[c]) {
                seen[c] = true;
                order[colours++] = c;
            }
        };
        for (int r = 0; r < distinct; ++r) {
            if (!source[r] || left > 0) meet(borderColour);
            if (!source[r]) continue;
            for (int x = 0; x < width; ++x) meet(source[r][x]);
            if (left + pictureWidth < imageWidth) meet(borderColour);
        }
        for (int k = 0; k < colours; ++k) runs[order[k]].clear();
        if (left > 0) add(borderColour, 0, left, allBits);
        for (int x = 0; x < width; ++x) {
            // The value of each register in this column (at most seven).
            int here[7], count = 0;
            uint8_t value[7];
            for (int r = 0; r < distinct; ++r) {
                if (!source[r]) continue;
                int c = source[r][x], j = 0;
                while (j < count && here[j] != c) ++j;
                if (j == count) {
                    here[count] = c;
                    value[count++] = 0;
                }
                value[j] = static_cast<uint8_t>(value[j] | rowBits[r]);
            }
            if (borderBits) {
                int j = 0;
                while (j < count && here[j] != borderColour) ++j;
                if (j == count) {
                    here[count] = borderColour;
                    value[count++] = 0;
                }
                value[j] = static_cast<uint8_t>(value[j] | borderBits);
            }
            for (int j = 0; j < count; ++j) add(here[j], left + x * scale, scale, value[j]);
        }
        if (left + pictureWidth < imageWidth)
            add(borderColour, left + pictureWidth, imageWidth - left - pictureWidth, allBits);
        for (int k = 0; k < colours; ++k) {
            if (k > 0) out += '$';  // back to the band's start for the next register
            n = snprintf(buf, sizeof buf, "#%d", order[k]);
            out.append(buf, static_cast<size_t>(n));
            int at = 0;
            for (const Run& run : runs[order[k]]) {
                if (run.x > at) AppendRun(0, run.x - at, out);
                AppendRun(run.bits, run.length, out);
                at = run.x + run.length;
            }
        }
        if ((band + 1) * 6 < imageHeight) out += '-';
    }
    out += "\x1b\\";
}

void AppendRegisterUpdate(const std::vector<SixelRegister>& registers, std::string& out) {
    if (registers.empty()) return;
    out += "\x1bP0;1;0q";
    AppendDefinitions(registers, out);
    out += "\x1b\\";
}

}  // namespace host
