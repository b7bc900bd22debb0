// What every recording format offers the recorder: pictures of colour
// numbers with the DAC of their moment go in, a file comes out through a
// byte sink. One encoder per format, each in its own file pair.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace host {

// Where an encoder's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False once anything could not be written.
    virtual bool Write(const void* data, size_t size) = 0;
    // A file can be gone back into to fill in sizes and indexes at the end;
    // a pipe or a device cannot.
    virtual bool Seekable() const { return false; }
    // Later writes go at byte `position`.
    virtual bool Seek(int64_t position) {
        (void)position;
        return false;
    }
    // A file can also be read back: up to `size` bytes from `position`,
    // the count read (0 at the end); -1 when it cannot.
    virtual int64_t ReadAt(int64_t position, void* data, size_t size) {
        (void)position, (void)data, (void)size;
        return -1;
    }
};

class FrameEncoder {
public:
    FrameEncoder(int width, int height) : width_(width), height_(height) {}
    virtual ~FrameEncoder() = default;
    virtual bool Begin(ByteSink& sink, std::string& error) = 0;
    // The picture shown from `time` ticks after the first one on
    // (increasing): the encoder's width x height colour numbers, row y in
    // the colours of `rowDacs[y]`, 768 DAC bytes of 6 bits (rows may share
    // one; a frame whose colours changed while the beam drew it has several).
    virtual bool AddRows(const uint8_t* pixels, const uint8_t* const* rowDacs, int64_t time) = 0;
    // The same with one DAC for every row.
    bool AddFrame(const uint8_t* pixels, const uint8_t* dac, int64_t time) {
        std::vector<const uint8_t*> rows(static_cast<size_t>(height_), dac);
        return AddRows(pixels, rows.data(), time);
    }
    // The last picture stays until `endTime`. False with a message when the
    // file could not be made, or has no picture.
    virtual bool Finish(int64_t endTime, std::string& error) = 0;
    virtual int FramesWritten() const = 0;

protected:
    int width_, height_;
};

}  // namespace host
