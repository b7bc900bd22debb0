/*
 * Turns an indexed picture into RGB pixels and RGB pixels into kitty graphics escape sequences
 * appended to a string. ScaledRgb makes the pixels, Frame compresses them into deflated_ and sends
 * that buffer in base64 chunks, and Clear deletes the image shown. The zlib stream and shown_
 * outlive a frame: the stream is reset for each one, and shown_ tells Frame which id is free and
 * Clear which to delete. Nothing is written to the terminal here, so the caller must output the
 * appended bytes in order.
 */
#include "host/terminal/kitty_image.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

namespace host {

namespace {

// The fastest level: at scale 3 a frame took a third of the time of the
// default level for twice the bytes (4.3 ms and 46 kB against 12.8 ms and
// 21 kB; bench/image_frames_bench.cpp built at each level, 31 Dec 2026,
// load about 18 on 15 cores).
constexpr int kLevel = Z_BEST_SPEED;

z_stream* Stream(void* p) { return static_cast<z_stream*>(p); }

void AppendNumber(std::string& out, uint32_t n) {
    char buf[16];
    int len = snprintf(buf, sizeof buf, "%u", n);
    out.append(buf, static_cast<size_t>(len));
}

}  // namespace

KittyImageWriter::KittyImageWriter() {
    z_stream* z = new z_stream();
    // A failed init leaves stream_ null, which Compress and the destructor both test for.
    if (deflateInit(z, kLevel) != Z_OK) {
        delete z;
        z = nullptr;
    }
    stream_ = z;
}

KittyImageWriter::~KittyImageWriter() {
    if (stream_) {
        deflateEnd(Stream(stream_));
        delete Stream(stream_);
    }
}

void KittyImageWriter::Compress(const uint8_t* data, size_t size) {
    deflated_.clear();
    z_stream* z = Stream(stream_);
    if (!z || deflateReset(z) != Z_OK) {
        // No stream (no memory when we began): a stored block is still a
        // valid zlib stream.
        deflated_.resize(compressBound(size));
        // In: the room in the buffer; out: the bytes written. Level 0 stores the data without
        // compressing it.
        uLongf length = deflated_.size();
        if (compress2(deflated_.data(), &length, data, size, 0) != Z_OK) length = 0;
        deflated_.resize(length);
        return;
    }
    deflated_.resize(deflateBound(z, size));
    z->next_in = const_cast<Bytef*>(data);
    z->avail_in = static_cast<uInt>(size);
    z->next_out = deflated_.data();
    z->avail_out = static_cast<uInt>(deflated_.size());
    // The bound holds the whole of it: one call finishes the stream.
    int result = deflate(z, Z_FINISH);
    // avail_out is the room left over, so the difference is the compressed length. Any other
    // result empties the buffer, which makes Frame return before it appends anything.
    deflated_.resize(result == Z_STREAM_END ? deflated_.size() - z->avail_out : 0);
}

void KittyImageWriter::Frame(const uint8_t* rgb, int width, int height, int column, int row, std::string& out) {
    if (width <= 0 || height <= 0) return;
    Compress(rgb, static_cast<size_t>(width) * height * 3);
    if (deflated_.empty()) return;  // nothing to send: the old frame stays
    // With none shown (0) this picks kFirstId, after that whichever id is not on screen.
    const uint32_t id = shown_ == kFirstId ? kSecondId : kFirstId;

    out += "\x1b[";
    AppendNumber(out, static_cast<uint32_t>(row + 1));
    out += ';';
    AppendNumber(out, static_cast<uint32_t>(column + 1));
    out += 'H';

    // Whole groups of 3 bytes make whole groups of 4 characters.
    constexpr size_t kRawChunk = kChunkBytes / 4 * 3;
    const size_t total = deflated_.size();
    // kRawChunk is 4096 / 4 * 3 = 3072: 7000 compressed bytes go out as 3072, 3072 and 856, and
    // only the last chunk, of 1144 characters, has m=0.
    for (size_t at = 0; at < total; at += kRawChunk) {
        const size_t n = total - at < kRawChunk ? total - at : kRawChunk;
        const bool more = at + n < total;
        out += "\x1b_G";
        // Format, size, id and placement go in the first chunk alone; later ones carry just q and
        // m.
        if (at == 0) {
            out += "a=T,f=24,o=z,s=";
            AppendNumber(out, static_cast<uint32_t>(width));
            out += ",v=";
            AppendNumber(out, static_cast<uint32_t>(height));
            out += ",i=";
            AppendNumber(out, id);
            out += ",p=1,C=1,";
        }
        out += more ? "q=2,m=1;" : "q=2,m=0;";
        AppendBase64(deflated_.data() + at, n, out);
        out += "\x1b\\";
    }
    // Clear deletes the id in shown_ and zeroes it, so it must run before the new id is stored.
    Clear(out);
    shown_ = id;
}

void KittyImageWriter::Clear(std::string& out) {
    if (!shown_) return;
    out += "\x1b_Ga=d,d=I,i=";
    AppendNumber(out, shown_);
    out += ",q=2\x1b\\";
    shown_ = 0;
}

void ScaledRgb(const IndexedPicture& picture, int scale, std::vector<uint8_t>& rgb) {
    if (scale < 1) scale = 1;
    const size_t outWidth = static_cast<size_t>(picture.width) * scale;
    const size_t rowBytes = outWidth * 3;
    // At width 320 and scale 3 a row is 960 pixels, 2880 bytes.
    rgb.resize(rowBytes * picture.height * scale);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* palette = picture.PaletteOfRow(y);
        const uint8_t* in = &picture.pixels[static_cast<size_t>(y) * picture.width];
        uint8_t* first = &rgb[rowBytes * y * scale];
        uint8_t* p = first;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* colour = palette + in[x] * 3;
            for (int k = 0; k < scale; ++k) {
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
                p += 3;
            }
        }
        // The row enlarged above is copied for the other scale - 1 output rows.
        for (int k = 1; k < scale; ++k) memcpy(first + rowBytes * k, first, rowBytes);
    }
}

void AppendBase64(const uint8_t* data, size_t size, std::string& out) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    // Rounded up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters. The pointer is
    // taken after the resize, which may move the string's buffer.
    out.resize(start + (size + 2) / 3 * 4);
    char* p = &out[start];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2];
        p[0] = kDigits[v >> 18];
        p[1] = kDigits[(v >> 12) & 63];
        p[2] = kDigits[(v >> 6) & 63];
        p[3] = kDigits[v & 63];
        p += 4;
    }
    // One or two bytes remain, the missing ones counted as zero bits. The single byte 0x4D gives
    // digits 19 and 16, so "TQ=="; two bytes give three digits and one '='.
    if (i < size) {
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16 | (i + 1 < size ? data[i + 1] << 8 : 0);
        p[0] = kDigits[v >> 18];
        p[1] = kDigits[(v >> 12) & 63];
        p[2] = i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        p[3] = '=';
    }
}

}  // namespace host
