#include "host/terminal/sixel.h"

#include <stdio.h>
#include <stdlib.h>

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
                      const std::vector<SixelRegister>& registers, std::string& out) {
    if (width <= 0 || height <= 0 || scale <= 0) return;
    char buf[64];
    // 9: square pixels; 1: pixels not drawn keep what is under them.
    int n = snprintf(buf, sizeof buf, "\x1bP9;1;0q\"1;1;%d;%d", width * scale, height * scale);
    out.append(buf, static_cast<size_t>(n));
    AppendDefinitions(registers, out);
    const int outHeight = height * scale;
    std::vector<uint8_t> bits(static_cast<size_t>(width));
    for (int band = 0; band * 6 < outHeight; ++band) {
        // The stored row of each of the band's six rows (-1 below the image).
        int rows[6];
        for (int i = 0; i < 6; ++i) {
            int y = band * 6 + i;
            rows[i] = y < outHeight ? y / scale : -1;
        }
        // The registers in this band, in the order they are first met.
        bool seen[256] = {};
        int order[256], colours = 0;
        for (int i = 0; i < 6; ++i) {
            if (rows[i] < 0 || (i > 0 && rows[i] == rows[i - 1])) continue;
            const uint8_t* row = pixels + static_cast<size_t>(rows[i]) * width;
            for (int x = 0; x < width; ++x)
                if (!seen[row[x]]) {
                    seen[row[x]] = true;
                    order[colours++] = row[x];
                }
        }
        for (int k = 0; k < colours; ++k) {
            int colour = order[k];
            int last = -1;
            for (int x = 0; x < width; ++x) {
                uint8_t v = 0;
                for (int i = 0; i < 6; ++i)
                    if (rows[i] >= 0 && pixels[static_cast<size_t>(rows[i]) * width + x] == colour)
                        v = static_cast<uint8_t>(v | 1 << i);
                bits[static_cast<size_t>(x)] = v;
                if (v) last = x;
            }
            if (k > 0) out += '$';  // back to the band's start for the next register
            n = snprintf(buf, sizeof buf, "#%d", colour);
            out.append(buf, static_cast<size_t>(n));
            for (int x = 0; x <= last;) {
                int run = x;
                while (run <= last && bits[static_cast<size_t>(run)] == bits[static_cast<size_t>(x)]) ++run;
                AppendRun(bits[static_cast<size_t>(x)], (run - x) * scale, out);
                x = run;
            }
        }
        if ((band + 1) * 6 < outHeight) out += '-';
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
