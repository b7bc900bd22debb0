#include "host/terminal/whole_frames.h"

#include <stdio.h>

#include "host/screen/colour.h"
#include "host/screen/text_picture.h"

namespace host {

WholeFrames::WholeFrames(ImageProtocol protocol, bool answersDa1, FrameGate::Clock clock)
    : protocol_(protocol), gate_(answersDa1, std::move(clock)), writer_(protocol) {}

bool WholeFrames::Offer(const pc::Machine& machine, uint32_t frame) {
    IndexedPicture shown;
    held_ = machine.InMode13() && RenderScreen(machine, frame, shown);
    if (held_) {
        picture_ = AtAspect(shown, Aspect::FourThree);
        // The colour around the picture, as the cells around it have it
        // (terminal_painter.cpp).
        const uint8_t* dac = machine.Dac();
        const int overscan = machine.PaletteRegs()[16];
        overscan_ = static_cast<uint32_t>(DacTo8(dac[overscan * 3])) << 16 |
                    static_cast<uint32_t>(DacTo8(dac[overscan * 3 + 1])) << 8 | DacTo8(dac[overscan * 3 + 2]);
    }
    return gate_.Offer();
}

void WholeFrames::Paint(const ImagePlacement& place, bool cleared, std::string& out) {
    if (cleared) writer_.Forget();
    if (!held_ || place.scale < 1 || place.cellWidth < 1 || place.cellHeight < 1) {
        writer_.Clear(out);
        painted_ = false;
        gate_.Sent(out);
        return;
    }
    // The cells under the picture in the overscan colour.
    const uint32_t colour = overscan_;
    const ViewRect& a = place.cells;
    if (cleared || !painted_ || colour != paintedColour_ || a.x != paintedCells_.x || a.y != paintedCells_.y ||
        a.w != paintedCells_.w || a.h != paintedCells_.h) {
        char buf[64];
        const std::string blanks(static_cast<size_t>(a.w > 0 ? a.w : 0), ' ');
        int n = snprintf(buf, sizeof buf, "\x1b[48;2;%u;%u;%um", colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
        out.append(buf, static_cast<size_t>(n));
        for (int y = a.y; y < a.y + a.h; ++y) {
            n = snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, a.x + 1);
            out.append(buf, static_cast<size_t>(n));
            out += blanks;
        }
        out += "\x1b[0m";
        painted_ = true;
        paintedCells_ = a;
        paintedColour_ = colour;
    }
    // The cell nearest to where the picture sits centred.
    ImageFit fit;
    fit.scale = place.scale;
    fit.width = picture_.width * place.scale;
    fit.height = picture_.height * place.scale;
    fit.column = a.x + (place.left + place.cellWidth / 2) / place.cellWidth;
    fit.row = a.y + (place.top + place.cellHeight / 2) / place.cellHeight;
    if (protocol_ == ImageProtocol::Sixel) {
        // Whole cells, the picture in its border (image_frames.h).
        fit.column = a.x;
        fit.row = a.y;
        fit.imageWidth = a.w * place.cellWidth;
        fit.imageHeight = a.h * place.cellHeight;
        fit.left = place.left;
        fit.top = place.top;
        fit.border = colour;
    }
    writer_.Frame(picture_, fit, place.cellHeight, out);
    gate_.Sent(out);
}

void WholeFrames::Lost() {
    gate_.Forget();
    writer_.Forget();
    painted_ = false;
}

std::string WholeFrames::CutShort(ImageProtocol protocol) {
    return protocol == ImageProtocol::Kitty ? "\x1b\\\x1b_Gq=2,m=0;\x1b\\" : "";
}

std::string WholeFrames::Farewell(ImageProtocol protocol) {
    if (protocol != ImageProtocol::Kitty) return "";
    std::string out;
    for (uint32_t id : {KittyImageWriter::kFirstId, KittyImageWriter::kSecondId})
        out += "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
    return out;
}

}  // namespace host
