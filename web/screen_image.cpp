#include "web/screen_image.h"

#include <string.h>

#include "host/png_writer.h"

namespace web {

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// One row of a character's 8 x 16 glyph, bit 7 the leftmost pixel.
uint8_t GlyphRow(uint8_t character, int row) {
    // Until the text font is in the tree, a character shows as a block that
    // leaves the cell's edge rows clear, so text rows still read as rows.
    if (character == ' ' || character == 0 || character == 0xFF) return 0;
    return row >= 3 && row <= 12 ? 0x7E : 0;
}

void PutColour(uint8_t* pixel, const uint8_t* dac, uint8_t entry) {
    pixel[0] = host::DacTo8(dac[entry * 3]);
    pixel[1] = host::DacTo8(dac[entry * 3 + 1]);
    pixel[2] = host::DacTo8(dac[entry * 3 + 2]);
    pixel[3] = 255;
}

void ConvertMode13(const pc::Machine& machine, ScreenImage& image) {
    image.width = 320;
    image.height = 200;
    image.rgba.resize(320 * 200 * 4);
    // A table of the 256 colours first: one lookup per pixel after that.
    uint8_t colours[256][4];
    for (int i = 0; i < 256; ++i) PutColour(colours[i], machine.Dac(), static_cast<uint8_t>(i));
    const uint8_t* pixels = machine.FrameBuffer();
    uint8_t* out = image.rgba.data();
    for (int i = 0; i < 320 * 200; ++i, out += 4) memcpy(out, colours[pixels[i]], 4);
}

void ConvertText(const pc::Machine& machine, ScreenImage& image) {
    int columns = machine.TextColumns();
    image.width = columns * kCellWidth;
    image.height = pc::Machine::kTextRows * kCellHeight;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // An attribute nibble picks a palette register, which picks the DAC entry.
    uint8_t colours[16][4];
    for (int i = 0; i < 16; ++i) PutColour(colours[i], machine.Dac(), machine.PaletteRegs()[i] & 0x3F);
    for (int row = 0; row < pc::Machine::kTextRows; ++row) {
        for (int column = 0; column < columns; ++column) {
            uint16_t cell = machine.TextCell(row, column);
            uint8_t character = static_cast<uint8_t>(cell & 0xFF);
            uint8_t attribute = static_cast<uint8_t>(cell >> 8);
            const uint8_t* fg = colours[attribute & 0x0F];
            const uint8_t* bg = colours[(attribute >> 4) & 0x07];  // bit 7 blinks
            for (int y = 0; y < kCellHeight; ++y) {
                uint8_t bits = GlyphRow(character, y);
                uint8_t* out = &image.rgba[((static_cast<size_t>(row) * kCellHeight + y) * image.width +
                                            static_cast<size_t>(column) * kCellWidth) * 4];
                for (int x = 0; x < kCellWidth; ++x, out += 4) memcpy(out, (bits & (0x80 >> x)) ? fg : bg, 4);
            }
        }
    }
}

}  // namespace

void ConvertScreen(const pc::Machine& machine, ScreenImage& image) {
    if (machine.InMode13()) {
        ConvertMode13(machine, image);
    } else if (machine.InTextMode()) {
        ConvertText(machine, image);
    } else {
        image.width = 320;
        image.height = 200;
        image.rgba.assign(320 * 200 * 4, 0);
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    }
}

bool ScreenWatch::Differs(const pc::Machine& machine) const {
    bool changed = !any_ || machine.Mode() != mode_ || memcmp(dac_, machine.Dac(), sizeof dac_) != 0;
    if (machine.InMode13()) {
        changed = changed || frame_.size() != 64000 || memcmp(frame_.data(), machine.FrameBuffer(), 64000) != 0;
    } else if (machine.InTextMode()) {
        changed = changed || memcmp(paletteRegs_, machine.PaletteRegs(), sizeof paletteRegs_) != 0;
        if (!changed) {
            if (text_.size() != 80 * 25) {
                changed = true;
            } else {
                for (int i = 0; i < 80 * 25 && !changed; ++i)
                    changed = text_[i] != machine.TextCell(i / 80, i % 80);
            }
        }
    }
    return changed;
}

void ScreenWatch::Remember(const pc::Machine& machine) {
    any_ = true;
    mode_ = machine.Mode();
    memcpy(dac_, machine.Dac(), sizeof dac_);
    memcpy(paletteRegs_, machine.PaletteRegs(), sizeof paletteRegs_);
    frame_.assign(machine.FrameBuffer(), machine.FrameBuffer() + 64000);
    text_.resize(80 * 25);
    for (int i = 0; i < 80 * 25; ++i) text_[i] = machine.TextCell(i / 80, i % 80);
}

}  // namespace web
