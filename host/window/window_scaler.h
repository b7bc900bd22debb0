// The window's scaling of the emulated screen, frame after frame: only the
// picture's rows whose colours changed since the last frame are drawn again,
// each output row written once from its source row or copied from the one
// above it, and the bands drawn are reported so that only they go to the
// display server.
#pragma once

#include <stdint.h>

#include <vector>

#include "host/screen/text_picture.h"
#include "host/window/window.h"

namespace host {

class ChangedRowScaler {
public:
    // The next Scale draws the whole view (a new surface, a cleared one).
    void Forget() {
        shown_.clear();
        lastTables_.clear();
    }
    // Nearest-neighbour, as the plain whole-picture scaler (tests/scale_picture.h; `laterColours` too); `drawn` gets
    // the rows of `view` written this time, as whole-width bands from the
    // top.
    void Scale(const IndexedPicture& picture, const uint32_t colours[256], uint32_t* pixels, int pitch,
               const ViewRect& view, std::vector<ViewRect>& drawn, const uint32_t* laterColours = nullptr);

private:
    // Per source row, the colour numbers last drawn, which of the 256 it
    // uses and which of the frame's colour tables it showed: a row is drawn
    // again when its numbers or one of its colours changed, which costs a
    // comparison of bytes and four words a row.
    struct Diff {
        bool known = false;
        uint64_t bits[4] = {0, 0, 0, 0};
    };
    std::vector<uint8_t> shown_;
    std::vector<uint64_t> used_;  // 4 words a row
    std::vector<size_t> rowTable_;
    std::vector<uint32_t> lastTables_;  // the last frame's tables, 256 colours each
    std::vector<Diff> diffs_;
    std::vector<uint8_t> changed_;
    std::vector<int> columns_;
    int width_ = 0, height_ = 0;
    ViewRect view_ = {0, 0, 0, 0};
};

}  // namespace host
