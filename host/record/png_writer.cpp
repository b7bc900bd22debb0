/*
 * Turns pixel rows into a complete PNG held in a string. Both public pixel encoders go through one
 * libpng routine, which differs between them only in colour type, palette and bytes per row. A
 * picture is first tried as indexed and is composed into three bytes a pixel only when one palette
 * cannot describe it.
 */
#include "host/record/png_writer.h"

#include <png.h>

#include <vector>

namespace host {

namespace {

void AppendData(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Memory needs no flushing, but passing null would make libpng use its default flush, which takes
// the io pointer for a stdio FILE.
void NoFlush(png_structp) {}

}  // namespace

namespace {

// Writes `rows` (height of them) as a PNG of `colourType` and, for an
// indexed picture, `palette`.
bool Encode(int width, int height, int colourType, const uint8_t* palette, const uint8_t* pixels, size_t rowBytes,
            std::string& out, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports a failure by jumping back here, so this must
    // precede the calls that can fail.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        error = "libpng failed to encode the picture";
        return false;
    }
    // AppendData only ever appends, so bytes from an earlier use must go first.
    out.clear();
    png_set_write_fn(png, &out, AppendData, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i].red = palette[i * 3];
            colours[i].green = palette[i * 3 + 1];
            colours[i].blue = palette[i * 3 + 2];
        }
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // Row y starts at y * rowBytes: an RGB picture 320 wide has 960 bytes a row, so row 2 starts
    // at byte 1920.
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodeIndexedPng(int width, int height, const uint8_t* pixels, const uint8_t palette[768], std::string& out,
                      std::string& error) {
    return Encode(width, height, PNG_COLOR_TYPE_PALETTE, palette, pixels, static_cast<size_t>(width), out, error);
}

bool EncodeRgbPng(int width, int height, const uint8_t* rgb, std::string& out, std::string& error) {
    return Encode(width, height, PNG_COLOR_TYPE_RGB, nullptr, rgb, static_cast<size_t>(width) * 3, out, error);
}

bool EncodePicturePng(const IndexedPicture& picture, std::string& png, std::string& error) {
    uint8_t palette[pc::kDacBytes];
    // The palette filled in here is used only when the answer is true.
    if (OneColourPerNumber(picture, palette))
        return EncodeIndexedPng(picture.width, picture.height, picture.pixels.data(), palette, png, error);
    std::vector<uint8_t> rgb;
    ComposeRgb(picture, rgb);
    return EncodeRgbPng(picture.width, picture.height, rgb.data(), png, error);
}

}  // namespace host
