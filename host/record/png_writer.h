// PNG pictures: indexed (with a palette) or in red, green, blue.
#pragma once

#include <stdint.h>

#include <string>

#include "host/screen/text_picture.h"

namespace host {

// Encodes an 8-bit indexed picture with a 256-entry palette of 8-bit red,
// green, blue. Returns false with a message when libpng fails.
bool EncodeIndexedPng(int width, int height, const uint8_t* pixels, const uint8_t palette[768], std::string& png,
                      std::string& error);

// Encodes 8-bit red, green, blue, 3 bytes a pixel, rows from the top.
bool EncodeRgbPng(int width, int height, const uint8_t* rgb, std::string& png, std::string& error);

// The picture as a PNG: indexed while every colour number shows one colour,
// else in red, green, blue. False with a message when the encoder fails.
bool EncodePicturePng(const IndexedPicture& picture, std::string& png, std::string& error);

}  // namespace host
