// Any picture size, palette and pixels through the PNG writer: it either
// refuses with a message or writes a PNG that reads back as exactly the
// pixels and palette it was given.
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/record/png_writer.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "png_writer: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Sizes from 0 (which must be refused) to 320 x 200; the palette and the
    // pixels repeat what is left of the input.
    int width = (data[0] | (data[1] << 8)) % 321;
    int height = (data[2] | (data[3] << 8)) % 201;
    const uint8_t* rest = data + 4;
    size_t restSize = size - 4;
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = restSize ? rest[i % restSize] : 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = restSize ? rest[(i + 768) % restSize] : 0;

    std::string png, error;
    bool ok = host::EncodeIndexedPng(width, height, pixels.data(), palette, png, error);
    if (width == 0 || height == 0) {
        Require(!ok && !error.empty(), "an empty picture was not refused with a message");
        return 0;
    }
    Require(ok, "a picture of a valid size was refused");

    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Require(png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0, "the PNG does not read back");
    Require(static_cast<int>(image.width) == width && static_cast<int>(image.height) == height,
            "the PNG has another size");
    Require((image.format & PNG_FORMAT_FLAG_COLORMAP) != 0, "the PNG is not indexed");
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(image));
    Require(png_image_finish_read(&image, nullptr, back.data(), 0, colours.data()) != 0, "the PNG pixels do not read");
    // The reader may reorder or drop unused palette entries: compare colours.
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* want = palette + pixels[i] * 3;
        const uint8_t* got = colours.data() + back[i] * 3;
        Require(memcmp(want, got, 3) == 0, "a pixel reads back in another colour");
    }
    return 0;
}
