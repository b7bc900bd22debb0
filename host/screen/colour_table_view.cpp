#include "host/screen/colour_table_view.h"

#include <stdio.h>

#include <algorithm>

#include "host/screen/colour.h"
#include "host/screen/font.h"

namespace host {

namespace {

constexpr int kLine = kGlyphHeight + 4;  // a status line, with a little space

uint32_t Rgb24(const uint8_t* dac, int entry) { return DacRgb(dac + entry * 3); }

// Black or white, whichever stands out against the colour.
bool Light(const uint8_t* dac, int entry) {
    return dac[entry * 3] * 3 + dac[entry * 3 + 1] * 6 + dac[entry * 3 + 2] > 63 * 10 / 2;
}

const char kKeyHelpTitle[] = "Launcher keys (the program never sees them)";

bool Overlap(const ViewRect& a, const ViewRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

// The key list in place of the grid, beside the picture or below it.
void LayOutKeyList(WatchLayout& l, int width, int free, const std::vector<KeyHelpLine>& keys) {
    // The margins on either side of the picture stay, as with the grid.
    const int margin = kTearMark + 1;
    bool found = false, bestFits = false;
    for (bool wide : {true, false}) {
        const ViewRect size = KeyHelpBox(keys, wide);
        for (bool beside : {true, false}) {
            ViewRect picture, box = size;
            if (beside) {
                picture = FitFourThree(std::max(1, width - size.w - 2 * margin), free);
                picture.x += margin;
                int left = picture.x + picture.w + margin;
                box.x = left + std::max(0, (width - left - size.w) / 2);
                box.y = std::max(0, (free - size.h) / 2);
            } else {
                picture = FitFourThree(std::max(1, width - 2 * margin), std::max(1, free - size.h - margin));
                picture.x += margin;
                picture.y = std::max(0, (free - (picture.h + margin + size.h)) / 2);
                box.x = std::max(0, (width - size.w) / 2);
                box.y = picture.y + picture.h + margin;
            }
            bool fits = box.x + box.w <= width && box.y + box.h <= free;
            // Whole in the window first, then the larger picture.
            if (!found || (fits && !bestFits) ||
                (fits == bestFits && picture.w * picture.h > l.picture.w * l.picture.h)) {
                found = true;
                bestFits = fits;
                l.picture = picture;
                l.keys = box;
            }
        }
    }
}

}  // namespace

WatchLayout LayOutWatch(int width, int height, bool table, const std::vector<KeyHelpLine>* keys) {
    WatchLayout l;
    l.table = table;
    int band = 2 * kLine;
    int free = table ? std::max(1, height - band) : height;
    if (table) l.status = {0, free, width, height - free};
    if (keys && !keys->empty()) {
        LayOutKeyList(l, width, free, *keys);
        return l;
    }
    if (!table) {
        l.picture = FitFourThree(width, height);
        return l;
    }
    // A margin on either side of the picture holds the marks of a torn
    // frame's line. The largest swatch that leaves the picture 320 dots
    // beside the grid; failing that the smallest, and the picture takes
    // what is left.
    const int margin = kTearMark + 1;
    int swatch = std::max(4, std::min(28, (free - 16) / 16));
    for (; swatch > 4; --swatch)
        if (FitFourThree(std::max(1, width - (16 * swatch + 16) - 2 * margin), free).w >= 320) break;
    int panel = 16 * swatch + 16;
    ViewRect beside = FitFourThree(std::max(1, width - panel - 2 * margin), free);
    beside.x += margin;
    l.swatch = swatch;
    l.grid.w = l.grid.h = 16 * swatch;
    l.picture = beside;
    l.grid.x = beside.x + beside.w + 8 + std::max(0, (width - beside.x - beside.w - panel) / 2);
    l.grid.y = std::max(0, (free - l.grid.h) / 2);
    return l;
}

int StatusColumns(const WatchLayout& l) { return std::max(0, (l.status.w - 16) / 8); }

int SwatchAt(const WatchLayout& l, int x, int y) {
    if (!l.table || l.swatch <= 0) return -1;
    if (x < l.grid.x || y < l.grid.y || x >= l.grid.x + l.grid.w || y >= l.grid.y + l.grid.h) return -1;
    return ((y - l.grid.y) / l.swatch) * 16 + (x - l.grid.x) / l.swatch;
}

bool PixelAt(const WatchLayout& l, const IndexedPicture& picture, int x, int y, int& px, int& py) {
    const ViewRect& v = l.picture;
    if (picture.width <= 0 || x < v.x || y < v.y || x >= v.x + v.w || y >= v.y + v.h) return false;
    px = static_cast<int>(static_cast<int64_t>(x - v.x) * picture.width / v.w);
    py = static_cast<int>(static_cast<int64_t>(y - v.y) * picture.height / v.h);
    return true;
}

std::string PointerLine(const pc::Machine& machine, const WatchState& watch, const IndexedPicture& picture, int px,
                        int py) {
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) return "";
    int colour = picture.pixels[static_cast<size_t>(py) * picture.width + px];
    int entry = colour;
    char buf[128];
    const uint8_t* dac = watch.ShownDac();
    if (machine.InMode13()) {
        snprintf(buf, sizeof buf, "x %d, y %d: colour %d, DAC %d %d %d", px, py, colour, dac[entry * 3],
                 dac[entry * 3 + 1], dac[entry * 3 + 2]);
    } else {
        // Text: the attribute colour reaches the DAC through its palette register.
        entry = machine.PaletteRegs()[colour & 0x0F] & 0x3F;
        snprintf(buf, sizeof buf, "x %d, y %d: attribute colour %d, DAC entry %d: %d %d %d", px, py, colour, entry,
                 dac[entry * 3], dac[entry * 3 + 1], dac[entry * 3 + 2]);
    }
    return buf;
}

void FillRect(const PixelSurface& s, int x, int y, int w, int h, uint32_t colour) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(s.width, x + w), y1 = std::min(s.height, y + h);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = s.pixels + static_cast<size_t>(yy) * s.pitch;
        for (int xx = x0; xx < x1; ++xx) row[xx] = colour;
    }
}

bool DrawPausedMark(const PixelSurface& s, const WatchLayout& layout) { return DrawMarginText(s, layout, " paused "); }

bool DrawMarginText(const PixelSurface& s, const WatchLayout& layout, const std::string& text) {
    const int w = static_cast<int>(text.size()) * 8, h = kGlyphHeight;
    const ViewRect& p = layout.picture;
    if (w > s.width || h > s.height) return false;
    const int below = s.height - (p.y + p.h), right = s.width - (p.x + p.w);
    const int x = std::min(std::max(0, p.x), s.width - w), y = std::min(std::max(0, p.y), s.height - h);
    // Below the picture, above it, left of it, right of it.
    const ViewRect places[] = {{x, p.y + p.h + (below - h) / 2, w, h},
                               {x, (p.y - h) / 2, w, h},
                               {(p.x - w) / 2, y, w, h},
                               {p.x + p.w + (right - w) / 2, y, w, h}};
    for (const ViewRect& r : places) {
        if (r.x < 0 || r.y < 0 || r.x + w > s.width || r.y + h > s.height) continue;
        if (Overlap(r, p) || Overlap(r, layout.keys) || Overlap(r, layout.status)) continue;
        DrawText(s, r.x, r.y, text, s.Pack(0, 0, 0), s.Pack(220, 220, 220));
        return true;
    }
    return false;
}

void DrawText(const PixelSurface& s, int x, int y, const std::string& text, uint32_t foreground, uint32_t background) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        int left = x + static_cast<int>(i) * 8;
        if (left >= s.width) return;
        for (int r = 0; r < kGlyphHeight; ++r) {
            int yy = y + r;
            if (yy < 0 || yy >= s.height) continue;
            uint32_t* row = s.pixels + static_cast<size_t>(yy) * s.pitch;
            for (int d = 0; d < 8; ++d) {
                int xx = left + d;
                if (xx < 0 || xx >= s.width) continue;
                row[xx] = (kFontGlyphs[c][r] & (0x80 >> d)) ? foreground : background;
            }
        }
    }
}

void DrawSwatches(const PixelSurface& s, const WatchLayout& l, const WatchState& watch, int pointed) {
    if (!l.table || l.swatch <= 0) return;
    const uint8_t* dac = watch.ShownDac();
    uint32_t black = s.Pack(0, 0, 0), white = s.Pack(255, 255, 255);
    FillRect(s, l.grid.x - 2, l.grid.y - 2, l.grid.w + 4, l.grid.h + 4, s.Pack(64, 64, 64));
    for (int e = 0; e < 256; ++e) {
        int x = l.grid.x + (e % 16) * l.swatch, y = l.grid.y + (e / 16) * l.swatch;
        uint32_t rgb = Rgb24(dac, e);
        FillRect(s, x, y, l.swatch, l.swatch, s.Pack(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
        int frames = (e == pointed ? 2 : 0) + (watch.LastUploaded(e) ? 1 : 0);
        if (frames == 0) continue;
        // Outlined: written by the last upload; a double frame: pointed at.
        uint32_t line = Light(dac, e) ? black : white;
        for (int k = 0; k < frames && 2 * k + 2 < l.swatch; ++k) {
            int a = x + k, b = y + k, w = l.swatch - 2 * k, h = l.swatch - 2 * k;
            FillRect(s, a, b, w, 1, line);
            FillRect(s, a, b + h - 1, w, 1, line);
            FillRect(s, a, b, 1, h, line);
            FillRect(s, a + w - 1, b, 1, h, line);
        }
    }
}

void DrawTearMarks(const PixelSurface& s, const WatchLayout& l, int line) {
    if (!l.table || l.picture.h <= 0) return;
    const ViewRect& v = l.picture;
    // The margins are cleared of the marks of an earlier frame.
    uint32_t black = s.Pack(0, 0, 0);
    FillRect(s, v.x - kTearMark, v.y - kTearMark, kTearMark, v.h + 2 * kTearMark, black);
    FillRect(s, v.x + v.w, v.y - kTearMark, kTearMark, v.h + 2 * kTearMark, black);
    if (line < 0 || line >= pc::kPictureLines) return;
    int y = v.y + static_cast<int>(static_cast<int64_t>(line) * v.h / pc::kPictureLines);
    uint32_t colour = s.Pack(255, 64, 64);
    // A wedge on each side pointing at the line, from the picture's edge out.
    for (int k = 0; k < kTearMark; ++k) {
        int half = (kTearMark - k) / 2;
        FillRect(s, v.x - 1 - k, y - half, 1, 2 * half + 1, colour);
        FillRect(s, v.x + v.w + k, y - half, 1, 2 * half + 1, colour);
    }
}

void DrawStatus(const PixelSurface& s, const WatchLayout& l, const std::string& status, const std::string& pointer) {
    if (!l.table) return;
    uint32_t background = s.Pack(0, 0, 0), text = s.Pack(200, 200, 200);
    FillRect(s, l.status.x, l.status.y, l.status.w, l.status.h, background);
    DrawText(s, l.status.x + 8, l.status.y + 2, status, text, background);
    DrawText(s, l.status.x + 8, l.status.y + 2 + kLine, pointer, text, background);
}

namespace {

struct KeyHelpColumns {
    int keys = 0, actions = 0;
};

KeyHelpColumns ColumnsOf(const std::vector<KeyHelpLine>& lines) {
    KeyHelpColumns c;
    for (const KeyHelpLine& line : lines) {
        c.keys = std::max(c.keys, static_cast<int>(std::string(line.keys).size()));
        c.actions = std::max(c.actions, static_cast<int>(std::string(line.action).size()));
    }
    return c;
}

constexpr int kTitleLength = static_cast<int>(sizeof kKeyHelpTitle) - 1;

}  // namespace

ViewRect KeyHelpBox(const std::vector<KeyHelpLine>& lines, bool wide) {
    const KeyHelpColumns c = ColumnsOf(lines);
    const int n = static_cast<int>(lines.size());
    if (wide) return {0, 0, (std::max(kTitleLength, c.keys + 2 + c.actions) + 4) * 8, (n + 2) * kLine};
    return {0, 0, (std::max({kTitleLength, c.keys, c.actions + 2}) + 4) * 8, 2 * kLine + n * 2 * kGlyphHeight + 8};
}

void DrawKeyHelp(const PixelSurface& s, const ViewRect& box, const std::vector<KeyHelpLine>& lines) {
    const KeyHelpColumns c = ColumnsOf(lines);
    const bool wide = box.w >= KeyHelpBox(lines, true).w;
    const ViewRect size = KeyHelpBox(lines, wide);
    const int x = box.x, y = box.y, w = size.w, h = size.h;
    uint32_t background = s.Pack(16, 18, 28), text = s.Pack(220, 220, 220), frame = s.Pack(120, 120, 140);
    FillRect(s, x, y, w, h, frame);
    FillRect(s, x + 1, y + 1, w - 2, h - 2, background);
    DrawText(s, x + 16, y + 4, kKeyHelpTitle, text, background);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (wide) {
            int row = y + 4 + static_cast<int>(i + 1) * kLine + 4;
            DrawText(s, x + 16, row, lines[i].keys, text, background);
            DrawText(s, x + 16 + (c.keys + 2) * 8, row, lines[i].action, text, background);
        } else {
            int row = y + 4 + kLine + 4 + static_cast<int>(i) * 2 * kGlyphHeight;
            DrawText(s, x + 16, row, lines[i].keys, text, background);
            DrawText(s, x + 32, row + kGlyphHeight, lines[i].action, text, background);
        }
    }
}

}  // namespace host
