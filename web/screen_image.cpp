#include "web/screen_image.h"

#include <string.h>

namespace web {

void ConvertScreen(const pc::Machine& machine, uint32_t frame, ScreenImage& image) {
    host::IndexedPicture& picture = image.picture;
    if (!host::RenderScreen(machine, frame, picture)) {
        picture.width = 320;
        picture.height = 200;
        picture.pixels.assign(320 * 200, 0);
        memset(picture.palette, 0, sizeof picture.palette);
    }
    image.width = picture.width;
    image.height = picture.height;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    uint8_t colours[256][4];
    for (int i = 0; i < 256; ++i) {
        memcpy(colours[i], &picture.palette[i * 3], 3);
        colours[i][3] = 255;
    }
    uint8_t* out = image.rgba.data();
    for (uint8_t colour : picture.pixels) {
        memcpy(out, colours[colour], 4);
        out += 4;
    }
}

void ScreenWatch::Collect(const pc::Machine& machine, uint32_t frame, std::vector<uint8_t>& out) const {
    out.clear();
    out.push_back(machine.Mode());
    out.push_back(static_cast<uint8_t>(machine.TextColumns()));
    out.insert(out.end(), machine.Dac(), machine.Dac() + 768);
    if (machine.InMode13()) {
        out.insert(out.end(), machine.FrameBuffer(), machine.FrameBuffer() + 320 * 200);
    } else if (machine.InTextMode()) {
        out.insert(out.end(), machine.PaletteRegs(), machine.PaletteRegs() + 17);
        out.push_back(static_cast<uint8_t>(machine.CursorRow()));
        out.push_back(static_cast<uint8_t>(machine.CursorColumn()));
        out.push_back(host::CursorShownAt(frame) ? 1 : 0);
        out.push_back(host::BlinkingShownAt(frame) ? 1 : 0);
        for (int row = 0; row < pc::Machine::kTextRows; ++row)
            for (int column = 0; column < machine.TextColumns(); ++column) {
                uint16_t cell = machine.TextCell(row, column);
                out.push_back(static_cast<uint8_t>(cell & 0xFF));
                out.push_back(static_cast<uint8_t>(cell >> 8));
            }
    }
}

bool ScreenWatch::Differs(const pc::Machine& machine, uint32_t frame) const {
    if (last_.empty()) return true;
    Collect(machine, frame, current_);
    return current_ != last_;
}

void ScreenWatch::Remember(const pc::Machine& machine, uint32_t frame) { Collect(machine, frame, last_); }

}  // namespace web
