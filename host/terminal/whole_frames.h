// The terminal view's sixel and kitty modes: each frame of the picture
// sent whole, as an image (image_frames.h), one frame an answer of the
// terminal (frame_gate.h).
//  - the picture goes where palette mode puts its image (ImagePlacement:
//    whole cells at the scale found): a sixel image covers those cells, the
//    picture centred in the overscan colour; a kitty image is the picture
//    alone, at the cell nearest to where it is centred. The cells are
//    painted in the overscan colour first, whenever they move or the screen
//    was cleared, so that no strip of the terminal's own colour shows.
//  - a text screen, or a terminal too small for the picture at scale 1,
//    takes the kitty image away (a sixel image is gone with the cells
//    written over it)
//  - the DA1 query after every frame; the frames that never went out are
//    counted for the status line
#pragma once

#include <stdint.h>

#include <string>

#include "host/screen/text_picture.h"
#include "host/terminal/frame_gate.h"
#include "host/terminal/image_frames.h"
#include "host/terminal/terminal_painter.h"
#include "machine/machine.h"

namespace host {

class WholeFrames {
public:
    // `answersDa1`: whether the terminal answered DA1 when asked.
    WholeFrames(ImageProtocol protocol, bool answersDa1, FrameGate::Clock clock);

    // A new frame to show: its picture is kept as it is now (the colours
    // move on after the retrace, and a frame held back must show as the
    // status line names it). True when it may be painted now; false when it
    // waits for the terminal (a frame already waiting is dropped).
    bool Offer(const pc::Machine& machine, uint32_t frame);
    // Whether a waiting frame may be painted now.
    bool CanSend() { return gate_.CanSend(); }
    // When the gate opens by itself (an answer overdue), or INT64_MAX.
    int64_t Deadline() const { return gate_.Deadline(); }
    // A whole reply of the terminal, as the key decoder keeps them.
    void Reply(const std::string& reply) {
        if (IsDa1Answer(reply)) gate_.Answered();
    }

    // Appends the frame last offered, after the cells have been painted:
    // its image at `place` (none at scale 0 or for a text screen, and any
    // image shown taken away), then the query. `cleared`: the cells' paint
    // cleared the screen first.
    void Paint(const ImagePlacement& place, bool cleared, std::string& out);

    // The terminal's screen was given back and taken again (a stop): no
    // image of ours is on it, and the query after the last frame may never
    // have gone.
    void Lost();

    uint64_t Dropped() const { return gate_.Dropped(); }
    // What ends an image cut short by a stop or an exit, to be written
    // before anything else (kitty: the string, then the chunked transfer;
    // a sixel image ends at the CAN that leaving writes first).
    static std::string CutShort(ImageProtocol protocol);
    // What takes our images away at the end whatever happened, for the
    // signal handlers (kitty: both ids with their data; sixel: nothing).
    static std::string Farewell(ImageProtocol protocol);

private:
    ImageProtocol protocol_;
    FrameGate gate_;
    ImageFrameWriter writer_;
    bool held_ = false;       // a picture of mode 13h was offered last
    IndexedPicture picture_;  // ... at 4:3
    uint32_t overscan_ = 0;   // the overscan colour then, 0xRRGGBB
    bool painted_ = false;    // the cells under the picture, in `paintedColour_`
    ViewRect paintedCells_{0, 0, 0, 0};
    uint32_t paintedColour_ = 0;
};

}  // namespace host
