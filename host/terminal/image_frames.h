// The picture as whole images, one a frame, for terminals that draw images
// but cannot share colour registers between them.
//  - at the scale and place given (the terminal view's ImagePlacement)
//  - sixel: each frame one image holding exactly the colours it uses, a
//    register a colour as sixel's percentages give it; a torn frame (rows
//    in colours of their own) as drawn, in one image while its colours fit
//    in 256 registers, else in bands of whole cell rows, each an image with
//    registers of its own
//  - kitty: each frame an RGB image (kitty_image.h), two ids taking turns
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/text_picture.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/sixel.h"

namespace host {

enum class ImageProtocol { Sixel, Kitty };

struct ImageFit {
    int scale = 0;              // 0: no room for the picture at scale 1
    int column = 0, row = 0;    // its top left cell, from 0
    int width = 0, height = 0;  // in pixels
    // A sixel image larger than the picture, in pixels (0: the picture's
    // size), the picture at (left, top) in it (top to the nearest multiple
    // of 6) and the rest in `border` (0xRRGGBB): an image of whole cells, as
    // some terminals fill the rest of a cell that an image covers in part
    // with their own background.
    int imageWidth = 0, imageHeight = 0;
    int left = 0, top = 0;
    uint32_t border = 0;
};

class ImageFrameWriter {
public:
    explicit ImageFrameWriter(ImageProtocol protocol) : protocol_(protocol) {}

    // Appends what shows `picture` (the screen at 4:3, each row with the
    // palette it was drawn in) at `fit`, its scale and place; nothing when
    // the fit has no scale. Cursor moves to the image's cells come first.
    void Frame(const IndexedPicture& picture, const ImageFit& fit, int cellHeight, std::string& out);
    // Appends what takes the picture away: the kitty image with its data.
    // (A sixel image is cells' pixels: text written over it replaces it.)
    void Clear(std::string& out);
    // The terminal's screen was lost or cleared: nothing of ours is on it.
    void Forget() { kitty_.Forget(); }

    // Sixel images the last frame took (1, or its bands).
    int LastImages() const { return images_; }

private:
    void SixelFrame(const IndexedPicture& picture, const ImageFit& fit, int cellHeight, std::string& out);

    ImageProtocol protocol_;
    KittyImageWriter kitty_;
    std::vector<uint8_t> rgb_;
    std::vector<uint16_t> shownAs_;  // each pixel's colour as its register
    std::vector<uint16_t> image_;    // ... in the whole image, enlarged
    std::vector<uint8_t> pixels_;
    std::vector<SixelRegister> registers_;
    int images_ = 0;
};

}  // namespace host
