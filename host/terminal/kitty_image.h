// Whole frames as images of the kitty graphics protocol.
//  - each frame an RGB image (f=24), zlib-compressed (o=z), with q=2 so
//    that the terminal sends no replies
//  - the payload in base64, in chunks of at most 4096 bytes, each but the
//    last a multiple of 4, every chunk with its own m= (1 while more follow)
//  - two image ids take turns at one place: the new frame is shown before
//    the one it replaces is deleted with its data (d=I), so the picture is
//    never blank between frames. (Sending again under the id shown would take
//    that image away until the new data is decoded.)
//  - the cursor stays where it was put (C=1)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen/text_picture.h"

namespace host {

class KittyImageWriter {
public:
    // Ids high enough to stay clear of anything a shell left in the terminal.
    static constexpr uint32_t kFirstId = 0x50570001;
    static constexpr uint32_t kSecondId = 0x50570002;
    static constexpr size_t kChunkBytes = 4096;

    KittyImageWriter();
    ~KittyImageWriter();
    KittyImageWriter(const KittyImageWriter&) = delete;
    KittyImageWriter& operator=(const KittyImageWriter&) = delete;

    // Appends to `out` what shows `rgb` (width x height pixels, 3 bytes
    // each, rows from the top) with its top left corner at the top left of
    // cell (column, row), counted from 0, and then takes away the frame
    // shown before. The cursor is left in that cell.
    void Frame(const uint8_t* rgb, int width, int height, int column, int row, std::string& out);
    // Appends what takes away the image shown, with its data; nothing when
    // none is shown.
    void Clear(std::string& out);
    // The id of the image shown, 0 for none.
    uint32_t ShownId() const { return shown_; }
    // The terminal's screen was lost (a new screen, a reset): nothing of
    // ours is on it any more.
    void Forget() { shown_ = 0; }

private:
    void Compress(const uint8_t* data, size_t size);

    uint32_t shown_ = 0;
    void* stream_ = nullptr;         // zlib's z_stream, kept from frame to frame
    std::vector<uint8_t> deflated_;  // the frame's compressed bytes
};

// `picture` enlarged `scale` times, each row in the colours of its own
// palette (rows of a torn frame differ): (width x scale) x (height x scale)
// pixels of 3 bytes.
void ScaledRgb(const IndexedPicture& picture, int scale, std::vector<uint8_t>& rgb);

// Base64 of `size` bytes, with padding, appended to `out`.
void AppendBase64(const uint8_t* data, size_t size, std::string& out);

}  // namespace host
