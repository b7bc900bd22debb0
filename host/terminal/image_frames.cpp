#include "host/terminal/image_frames.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

namespace host {

namespace {

void MoveTo(int row, int column, std::string& out) {
    char buf[32];
    int n = snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
    out.append(buf, static_cast<size_t>(n));
}

// A colour as sixel gives it: the percentages the terminal turns into the
// 8-bit values nearest ours.
uint32_t PercentKey(const uint8_t* rgb) {
    return static_cast<uint32_t>(SixelPercentFor8Bit(rgb[0])) << 16 |
           static_cast<uint32_t>(SixelPercentFor8Bit(rgb[1])) << 8 | SixelPercentFor8Bit(rgb[2]);
}

SixelRegister RegisterOf(int number, uint32_t key) {
    return {number, static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
}

}  // namespace

void ImageFrameWriter::Frame(const IndexedPicture& picture, const ImageFit& fit, int cellHeight, std::string& out) {
    images_ = 0;
    if (fit.scale < 1 || picture.width <= 0 || picture.height <= 0) return;
    if (protocol_ == ImageProtocol::Kitty) {
        ScaledRgb(picture, fit.scale, rgb_);
        kitty_.Frame(rgb_.data(), picture.width * fit.scale, picture.height * fit.scale, fit.column, fit.row, out);
        images_ = 1;
        return;
    }
    SixelFrame(picture, fit, cellHeight, out);
}

void ImageFrameWriter::Clear(std::string& out) {
    if (protocol_ == ImageProtocol::Kitty) kitty_.Clear(out);
}

void ImageFrameWriter::SixelFrame(const IndexedPicture& picture, const ImageFit& fit, int cellHeight,
                                  std::string& out) {
    const int width = picture.width, height = picture.height;
    // A register for each colour shown (colour numbers of one colour share
    // one; a torn frame's rows may show a number in colours of their own),
    // numbered as first met.
    std::unordered_map<uint32_t, int> registerOf;
    std::vector<uint32_t> keys;  // of each register
    shownAs_.resize(picture.pixels.size());
    int cache[256];
    const uint8_t* last = nullptr;
    for (int y = 0; y < height; ++y) {
        const uint8_t* rowPalette = picture.PaletteOfRow(y);
        if (rowPalette != last) {
            std::fill(cache, cache + 256, -1);
            last = rowPalette;
        }
        const uint8_t* in = &picture.pixels[static_cast<size_t>(y) * width];
        uint16_t* to = &shownAs_[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            int& r = cache[in[x]];
            if (r < 0) {
                uint32_t key = PercentKey(rowPalette + in[x] * 3);
                auto found = registerOf.emplace(key, static_cast<int>(keys.size()));
                if (found.second) keys.push_back(key);
                r = found.first->second;
            }
            to[x] = static_cast<uint16_t>(r);
        }
    }

    const int outWidth = width * fit.scale, outHeight = height * fit.scale;
    const int imageWidth = std::max(fit.imageWidth, outWidth), imageHeight = std::max(fit.imageHeight, outHeight);
    const bool padded = imageWidth != outWidth || imageHeight != outHeight;
    const int left = padded ? std::min(std::max(fit.left, 0), imageWidth - outWidth) : 0;
    // The picture's top on the multiple of 6 rows nearest the one asked:
    // each band of six rows then holds whole rows of it, fewer registers.
    int top = padded ? std::min(std::max(fit.top, 0), imageHeight - outHeight) : 0;
    if (padded) {
        top = (top + 3) / 6 * 6;
        while (top > imageHeight - outHeight) top -= 6;
        if (top < 0) top = 0;
    }
    int borderRegister = -1;
    if (padded) {
        const uint8_t border[3] = {static_cast<uint8_t>(fit.border >> 16), static_cast<uint8_t>(fit.border >> 8),
                                   static_cast<uint8_t>(fit.border)};
        auto found = registerOf.emplace(PercentKey(border), static_cast<int>(keys.size()));
        if (found.second) keys.push_back(found.first->first);
        borderRegister = found.first->second;
    }

    registers_.clear();
    if (keys.size() <= 256) {
        // The common case: the stored pixels, enlarged by the encoder, in
        // their border.
        for (size_t i = 0; i < keys.size(); ++i) registers_.push_back(RegisterOf(static_cast<int>(i), keys[i]));
        pixels_.assign(shownAs_.begin(), shownAs_.end());
        const SixelBorder border = {imageWidth, imageHeight, left, top, borderRegister};
        MoveTo(fit.row, fit.column, out);
        AppendSixelImage(pixels_.data(), width, height, fit.scale, registers_, out, padded ? &border : nullptr);
        images_ = 1;
        return;
    }

    // More colours than registers: the whole image enlarged here, the
    // picture in its border, then cut into bands.
    image_.assign(static_cast<size_t>(imageWidth) * imageHeight, static_cast<uint16_t>(std::max(borderRegister, 0)));
    for (int y = 0; y < outHeight; ++y) {
        const uint16_t* in = &shownAs_[static_cast<size_t>(y / fit.scale) * width];
        uint16_t* to = &image_[static_cast<size_t>(top + y) * imageWidth + left];
        if (y % fit.scale) {
            memcpy(to, to - imageWidth, static_cast<size_t>(outWidth) * sizeof(uint16_t));
            continue;
        }
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < fit.scale; ++k) to[x * fit.scale + k] = in[x];
    }
    // Bands of whole cell rows, as many rows to a band as keep it within
    // 256 colours, each an image of its own placed at its first cell row.
    if (cellHeight < 1) cellHeight = 1;
    std::vector<int> bandRegister(keys.size(), -1);
    std::vector<int> inBand;  // registers of the band being built
    std::vector<int> added;
    int start = 0;
    while (start < imageHeight) {
        for (int r : inBand) bandRegister[static_cast<size_t>(r)] = -1;
        inBand.clear();
        // Grow the band a cell row at a time while its colours fit.
        int end = start;
        while (end < imageHeight) {
            const int next = std::min(imageHeight, end + cellHeight);
            added.clear();
            for (int y = end; y < next; ++y) {
                if (y > end && memcmp(&image_[static_cast<size_t>(y) * imageWidth],
                                      &image_[static_cast<size_t>(y - 1) * imageWidth],
                                      static_cast<size_t>(imageWidth) * sizeof(uint16_t)) == 0)
                    continue;
                const uint16_t* row = &image_[static_cast<size_t>(y) * imageWidth];
                for (int x = 0; x < imageWidth; ++x) {
                    if (bandRegister[row[x]] < 0) {
                        bandRegister[row[x]] = static_cast<int>(inBand.size() + added.size());
                        added.push_back(row[x]);
                    }
                }
            }
            if (end > start && inBand.size() + added.size() > 256) {
                for (int r : added) bandRegister[static_cast<size_t>(r)] = -1;
                break;
            }
            inBand.insert(inBand.end(), added.begin(), added.end());
            end = next;
            if (inBand.size() >= 256) break;
        }
        // A cell row of more than 256 colours on its own: the rest take the
        // nearest of its first 256.
        registers_.clear();
        const size_t kept = std::min<size_t>(inBand.size(), 256);
        for (size_t i = 0; i < kept; ++i)
            registers_.push_back(RegisterOf(static_cast<int>(i), keys[static_cast<size_t>(inBand[i])]));
        for (size_t i = kept; i < inBand.size(); ++i) {
            const uint32_t k = keys[static_cast<size_t>(inBand[i])];
            int best = 0;
            long bestDistance = -1;
            for (size_t j = 0; j < kept; ++j) {
                const uint32_t o = keys[static_cast<size_t>(inBand[j])];
                long d = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    long c = static_cast<long>((k >> shift) & 0xFF) - static_cast<long>((o >> shift) & 0xFF);
                    d += c * c;
                }
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = static_cast<int>(j);
                }
            }
            bandRegister[static_cast<size_t>(inBand[i])] = best;
        }
        pixels_.resize(static_cast<size_t>(imageWidth) * (end - start));
        for (size_t i = 0; i < pixels_.size(); ++i)
            pixels_[i] = static_cast<uint8_t>(bandRegister[image_[static_cast<size_t>(start) * imageWidth + i]]);
        MoveTo(fit.row + start / cellHeight, fit.column, out);
        AppendSixelImage(pixels_.data(), imageWidth, end - start, 1, registers_, out);
        ++images_;
        start = end;
    }
}

}  // namespace host
