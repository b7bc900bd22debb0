// Turns a series of pictures (colour numbers plus DAC) into an animated GIF
// that loops for ever. Each frame holds only the rectangle around the
// pixels whose shown colour changed, with a colour table of just the
// colours that rectangle draws (one entry per colour shown, however many
// colour numbers show it) and the smallest code size that holds them. An
// unchanged pixel in the rectangle may be written either as transparent
// (the frame before shows through) or as its own colour, whichever
// continues the string the compressor is matching: both show the same.
// Written into a file (which can be gone back into), the GIF also has a
// global table of 256 colours, filled as the frames come and written at the
// end: a block whose colours it holds, or can still take, is drawn in its
// entries and needs no table of its own when that saves enough.
//
// A picture whose colours changed while the beam drew it (each row with the
// DAC of its own moment) can show more than 256 colours: it is written as
// several image blocks one under the other, each with its own table, the
// frame's delay on the last.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "host/record/frame_encoder.h"

namespace host {

class LzwWriter;

class GifEncoder : public FrameEncoder {
public:
    // `plain`: every picture handed in becomes a whole frame with all 256
    // colour numbers and no transparency, as a simple encoder would write it
    // (for comparisons).
    GifEncoder(int width, int height, bool plain = false);
    ~GifEncoder() override;

    bool Begin(ByteSink& sink, std::string& error) override;
    // A picture that shows the same colours as the one before adds nothing;
    // the one before simply stays longer.
    bool AddRows(const uint8_t* pixels, const uint8_t* const* rowDacs, int64_t time) override;
    bool Finish(int64_t endTime, std::string& error) override;
    int FramesWritten() const override { return framesWritten_; }
    const std::string& Error() const { return error_; }
    // Image blocks written so far (more than the frames when one needed
    // several colour tables).
    int BlocksWritten() const { return blocksWritten_; }

private:
    // One image block: a rectangle with its colour table.
    struct Block {
        int left = 0, top = 0, width = 0, height = 0;
        int transparent = -1;           // the entry, or -1
        std::vector<uint32_t> colours;  // the table: 0xRRGGBB
        std::vector<uint8_t> symbols;   // width x height entries
        std::vector<uint8_t> others;    // for each: another entry that shows the same, or its own
        bool global = false;            // drawn in the global table's entries, no table of its own
        std::vector<uint8_t> data;      // the compressed pixels, as written
    };
    void PlanBlock(int left, int top, int right, int bottom, bool whole, Block& block);

    bool Fail(const std::string& what);
    bool Put(const std::vector<uint8_t>& bytes);
    bool WritePending(int64_t untilCentis);

    bool plain_;
    ByteSink* sink_ = nullptr;
    bool begun_ = false;
    std::string error_;
    bool failed_ = false;

    bool havePrevious_ = false;
    std::vector<uint32_t> shown_;  // what the frames so far show: 0xRRGGBB
    std::vector<uint32_t> next_;

    // The global colour table, filled in at the end (so only in a file): a
    // block whose colours it holds, or can take, needs no table of its own.
    bool global_ = false;
    std::unique_ptr<class ColourTable> globalTable_;
    std::vector<uint8_t> scratch_;

    bool havePending_ = false;
    std::vector<Block> pending_;  // the blocks of one frame, top to bottom
    int64_t writtenCentis_ = 0;   // sum of the delays written so far
    int framesWritten_ = 0;
    int blocksWritten_ = 0;
    std::vector<uint8_t> out_;
    std::unique_ptr<LzwWriter> lzw_;
};

}  // namespace host
