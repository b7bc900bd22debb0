// The colour table and the status line as a frontend draws them beside or
// over its own presentation of the screen: 16 x 16 swatches of the DAC of
// the frame shown, the entries of the last upload outlined. Nothing here
// reads or writes more of the machine than that frame's copy in WatchState.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/picture_aspect.h"
#include "host/screen/text_picture.h"
#include "host/screen/watch_state.h"

namespace host {

// A 32-bit pixel surface and where its red, green and blue bits go.
struct PixelSurface {
    uint32_t* pixels = nullptr;
    int pitch = 0;  // pixels per row
    int width = 0, height = 0;
    int redShift = 16, greenShift = 8, blueShift = 0;
    uint32_t Pack(uint8_t r, uint8_t g, uint8_t b) const {
        return static_cast<uint32_t>(r) << redShift | static_cast<uint32_t>(g) << greenShift |
               static_cast<uint32_t>(b) << blueShift;
    }
};

// Where things go in a window of width x height.
struct WatchLayout {
    ViewRect picture;  // the emulated screen, 4:3
    bool table = false;
    ViewRect grid{0, 0, 0, 0};  // 16 x 16 swatches of `swatch` dots
    int swatch = 0;
    ViewRect status{0, 0, 0, 0};  // two text lines under the picture
    ViewRect keys{0, 0, 0, 0};    // the key list (w 0: not shown)
};
// Without the table or the key list the picture fills the window as it
// always does; with the table the grid goes beside the picture, its
// swatches as large as leave the picture at least 320 dots wide (or as
// small as they go, 4 dots), and never over it; the status lines go below
// both. A key list (`keys`, null: none) takes the grid's place while it is
// shown: beside the picture or below it, whichever leaves the picture
// larger, whole in the window where any form of it fits (else cut at the
// window's edge).
WatchLayout LayOutWatch(int width, int height, bool table, const std::vector<KeyHelpLine>* keys = nullptr);
// The characters a status line of the layout holds.
int StatusColumns(const WatchLayout& layout);

// The colour number under the swatch at (x, y), or -1.
int SwatchAt(const WatchLayout& layout, int x, int y);
// The picture's pixel under (x, y) of the window; false outside it.
bool PixelAt(const WatchLayout& layout, const IndexedPicture& picture, int x, int y, int& px, int& py);

// What the pointer is on, for the second status line: "x 12, y 34: colour
// 57, DAC 63 0 24" (text modes: the attribute colour and its DAC entry).
std::string PointerLine(const pc::Machine& machine, const WatchState& watch, const IndexedPicture& picture, int px,
                        int py);

// Draws text with the PC font, 8 x 16 dots a character, at (x, y), clipped.
void DrawText(const PixelSurface& s, int x, int y, const std::string& text, uint32_t foreground, uint32_t background);
void FillRect(const PixelSurface& s, int x, int y, int w, int h, uint32_t colour);

// The swatches, the last upload's outlined, `pointed` (or -1) marked.
void DrawSwatches(const PixelSurface& s, const WatchLayout& layout, const WatchState& watch, int pointed);
// How far the marks of a torn frame's line reach out from the picture.
constexpr int kTearMark = 7;
// With the table shown, the scan line `line` (0 to 399; the last upload
// ended there, so the frame tore) marked just outside the picture's left
// and right edges; nothing for a line outside the picture.
void DrawTearMarks(const PixelSurface& s, const WatchLayout& layout, int line);
// The status line and the pointer's line in the layout's status box.
void DrawStatus(const PixelSurface& s, const WatchLayout& layout, const std::string& status,
                const std::string& pointer);
// The "paused" mark with the table hidden: in the window's margin beside
// the picture (below it, above it, left or right of it), never over it.
// False when the picture fills the window and no margin holds it: the
// window then says so in its title.
bool DrawPausedMark(const PixelSurface& s, const WatchLayout& layout);
// A line of text whole in such a margin, clear of the picture, the key
// list and the status lines; false (nothing drawn) where none holds it.
bool DrawMarginText(const PixelSurface& s, const WatchLayout& layout, const std::string& text);
// The size of the key list's box: `wide` one line a key, else its keys on
// one line and what they do under them.
ViewRect KeyHelpBox(const std::vector<KeyHelpLine>& lines, bool wide);
// The launcher's keys in `box` (at its top left, in the widest form that
// its width holds).
void DrawKeyHelp(const PixelSurface& s, const ViewRect& box, const std::vector<KeyHelpLine>& lines);

}  // namespace host
