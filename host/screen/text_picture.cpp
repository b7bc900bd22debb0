/*
 * Draws the emulated screen into a picture of colour numbers with a palette, and converts such
 * pictures. RenderScreen picks the text or the mode 13h renderer by the machine's mode; the result
 * can then go through AtAspect for its shape and ComposeRgb for plain colours. Palette changes
 * within a frame travel along as laterRows, which PaletteOfRow resolves for one row and
 * OneColourPerNumber tries to fold into a single palette.
 */
#include "host/screen/text_picture.h"

#include <string.h>

#include "host/screen/colour.h"
#include "host/screen/font.h"
#include "machine/machine.h"

namespace host {

namespace {

// The cursor's two scan lines in a 16-line cell, as the BIOS sets them.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

}  // namespace

void RenderTextScreen(const pc::Machine& machine, uint32_t frame, IndexedPicture& picture, int cellWidth) {
    const int columns = machine.TextColumns();
    const int rows = pc::Machine::kTextRows;
    // Any width but 8 is taken as 9, so the dot loops below have just these two cases.
    if (cellWidth != 8) cellWidth = kCellWidth;
    picture.width = columns * cellWidth;
    picture.height = rows * kGlyphHeight;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    // The caller may pass a picture used before, so palettes left from a mode 13h frame must go.
    picture.laterRows.clear();
    memset(picture.palette, 0, sizeof picture.palette);
    const uint8_t* regs = machine.PaletteRegs();
    const uint8_t* dac = machine.Dac();
    // Two steps lead to a colour: the low six bits of the palette register choose a DAC entry,
    // which is three bytes long. Numbers from 16 up stay black, and no text pixel uses them.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) picture.palette[i * 3 + c] = DacTo8(dac[(regs[i] & 0x3F) * 3 + c]);

    const bool blinkOn = BlinkingShownAt(frame);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            uint16_t cell = machine.TextCell(row, column);
            uint8_t ch = static_cast<uint8_t>(cell & 0xFF);
            uint8_t attribute = static_cast<uint8_t>(cell >> 8);
            // Attribute 0x1E is colour 14 on colour 1; 0x9E is the same, but blinking.
            uint8_t foreground = attribute & 0x0F;
            // Bit 7 blinks the character (the VGA's default), so the
            // background has only three bits.
            uint8_t background = (attribute >> 4) & 0x07;
            // In the off phase the character takes its background colour, which hides it while the
            // cell stays filled.
            if ((attribute & 0x80) && !blinkOn) foreground = background;
            const uint8_t* glyph = kFontGlyphs[ch];
            for (int line = 0; line < kGlyphHeight; ++line) {
                uint8_t* out =
                    &picture
                         .pixels[static_cast<size_t>(row * kGlyphHeight + line) * picture.width + column * cellWidth];
                uint8_t bits = glyph[line];
                for (int dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80 >> dot)) ? foreground : background;
                if (cellWidth == 9) out[8] = (RepeatsEighthDot(ch) && (bits & 1)) ? foreground : background;
            }
        }
    }
    int cursorRow = machine.CursorRow(), cursorColumn = machine.CursorColumn();
    // A cursor outside the screen is not drawn; without these bounds the memset could write
    // outside the pixels.
    if (CursorShownAt(frame) && cursorRow >= 0 && cursorRow < rows && cursorColumn >= 0 && cursorColumn < columns) {
        // The colour comes from the cell again, so the cursor keeps the foreground colour even
        // over a character that is blinked off.
        uint8_t colour = (machine.TextCell(cursorRow, cursorColumn) >> 8) & 0x0F;
        for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line)
            memset(&picture.pixels[static_cast<size_t>(cursorRow * kGlyphHeight + line) * picture.width +
                                   cursorColumn * cellWidth],
                   colour, static_cast<size_t>(cellWidth));
    }
}

const uint8_t* IndexedPicture::PaletteOfRow(int row) const {
    const uint8_t* shown = palette;
    // Relies on ascending firstRow: the last entry that begins at or above the row wins, and rows
    // before the first entry keep the base palette.
    for (const RowPalette& later : laterRows) {
        if (later.firstRow > row) break;
        shown = later.palette;
    }
    return shown;
}

// On false `palette` is left partly filled, so it is of use only after true.
bool OneColourPerNumber(const IndexedPicture& picture, uint8_t palette[pc::kDacBytes]) {
    memcpy(palette, picture.palette, pc::kDacBytes);
    if (picture.laterRows.empty()) return true;
    bool seen[256] = {};
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* rowPalette = picture.PaletteOfRow(y);
        const uint8_t* row = &picture.pixels[static_cast<size_t>(y) * picture.width];
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* shown = rowPalette + row[x] * 3;
            uint8_t* kept = palette + row[x] * 3;
            // The first row that uses a number fixes its colour, replacing the copied one; later
            // rows must agree with it.
            if (!seen[row[x]]) {
                seen[row[x]] = true;
                memcpy(kept, shown, 3);
            } else if (memcmp(kept, shown, 3) != 0) {
                return false;
            }
        }
    }
    return true;
}

void ComposeRgb(const IndexedPicture& picture, std::vector<uint8_t>& rgb) {
    rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* rowPalette = picture.PaletteOfRow(y);
        const uint8_t* row = &picture.pixels[static_cast<size_t>(y) * picture.width];
        for (int x = 0; x < picture.width; ++x, out += 3) memcpy(out, rowPalette + row[x] * 3, 3);
    }
}

IndexedPicture AtAspect(const IndexedPicture& picture, Aspect aspect) {
    if (aspect == Aspect::Square) return picture;
    IndexedPicture shown;
    EnlargePicture(picture.pixels.data(), picture.width, picture.height, 1, aspect, shown.pixels, shown.width,
                   shown.height);
    memcpy(shown.palette, picture.palette, sizeof shown.palette);
    // A palette that begins at a stored row begins at the first row that
    // repeats it.
    for (const IndexedPicture::RowPalette& later : picture.laterRows) {
        IndexedPicture::RowPalette moved = later;
        // With 200 stored rows shown as 240, a palette from row 5 moves to row 6, as shown row 5
        // still repeats row 4. The search ends because 4:3 never shows fewer rows than are stored.
        moved.firstRow = 0;
        while (SourceRow(moved.firstRow, picture.height, shown.height) < later.firstRow) ++moved.firstRow;
        shown.laterRows.push_back(moved);
    }
    return shown;
}

void RenderMode13(const pc::Machine& machine, uint32_t frame, IndexedPicture& picture) {
    picture.width = pc::kScreenWidth;
    picture.height = pc::kScreenHeight;
    picture.pixels.assign(machine.FrameBuffer(), machine.FrameBuffer() + pc::kScreenPixels);
    picture.laterRows.clear();
    const pc::FrameColours colours = machine.ColoursOfFrame(frame);
    const uint8_t* shown = colours.RowDac(0);
    for (int i = 0; i < pc::kDacBytes; ++i) picture.palette[i] = DacTo8(shown[i]);
    // When the colours did not change within the frame, the loop ends at once and laterRows stays
    // empty.
    for (int row = 1; row < pc::kScreenHeight && colours.Changed(); ++row) {
        const uint8_t* dac = colours.RowDac(row);
        // Equal tables add no entry, so each entry marks a real change from the row above. The
        // pointer test comes first to save comparing the bytes.
        if (dac == shown || memcmp(dac, shown, pc::kDacBytes) == 0) continue;
        shown = dac;
        picture.laterRows.emplace_back();
        picture.laterRows.back().firstRow = row;
        for (int i = 0; i < pc::kDacBytes; ++i) picture.laterRows.back().palette[i] = DacTo8(dac[i]);
    }
}

bool RenderScreen(const pc::Machine& machine, uint32_t frame, IndexedPicture& picture, int textCellWidth) {
    if (machine.InMode13()) {
        RenderMode13(machine, frame, picture);
        return true;
    }
    if (machine.InTextMode()) {
        RenderTextScreen(machine, frame, picture, textCellWidth);
        return true;
    }
    // `picture` is untouched here and may still hold an older frame, so callers need the result.
    return false;
}

}  // namespace host
