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

namespace {

// Hands what the screen shows at `frame` to `sink`, cheap parts first, as
// byte runs: mode, DAC, then the picture, or the text with its cursor, blink
// phase and palette registers.
template <typename Sink>
void WalkScreen(const pc::Machine& machine, uint32_t frame, Sink& sink) {
    uint8_t header[6] = {machine.Mode(), static_cast<uint8_t>(machine.TextColumns()), 0, 0, 0, 0};
    if (machine.InTextMode()) {
        header[2] = static_cast<uint8_t>(machine.CursorRow());
        header[3] = static_cast<uint8_t>(machine.CursorColumn());
        header[4] = host::CursorShownAt(frame) ? 1 : 0;
        header[5] = host::BlinkingShownAt(frame) ? 1 : 0;
    }
    sink(header, sizeof header);
    sink(machine.Dac(), 768);
    if (machine.InMode13()) {
        sink(machine.FrameBuffer(), 320 * 200);
    } else if (machine.InTextMode()) {
        sink(machine.PaletteRegs(), 17);
        uint8_t cells[80 * 2];
        for (int row = 0; row < pc::Machine::kTextRows; ++row) {
            for (int column = 0; column < machine.TextColumns(); ++column) {
                uint16_t cell = machine.TextCell(row, column);
                cells[column * 2] = static_cast<uint8_t>(cell & 0xFF);
                cells[column * 2 + 1] = static_cast<uint8_t>(cell >> 8);
            }
            sink(cells, static_cast<size_t>(machine.TextColumns()) * 2);
        }
    }
}

struct AppendTo {
    std::vector<uint8_t>& out;
    void operator()(const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }
};

// Compares with what was remembered, stopping at the first difference.
struct CompareWith {
    const std::vector<uint8_t>& last;
    size_t position = 0;
    bool same = true;
    void operator()(const uint8_t* data, size_t size) {
        if (!same) return;
        same = position + size <= last.size() && memcmp(last.data() + position, data, size) == 0;
        position += size;
    }
};

}  // namespace

bool ScreenWatch::Differs(const pc::Machine& machine, uint32_t frame) const {
    if (last_.empty()) return true;
    CompareWith compare{last_};
    WalkScreen(machine, frame, compare);
    return !compare.same || compare.position != last_.size();
}

void ScreenWatch::Remember(const pc::Machine& machine, uint32_t frame) {
    last_.clear();
    AppendTo append{last_};
    WalkScreen(machine, frame, append);
}

}  // namespace web
