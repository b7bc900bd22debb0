// What the screen shows at a given frame, written as text or as a picture.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/screen/picture_aspect.h"
#include "host/screen/text_picture.h"
#include "machine/machine.h"

namespace host {

// A picture asked for (--snapshot): the frame and the file.
struct Snapshot {
    uint32_t frame;
    std::string path;
};

// The 25 text rows, right-trimmed, one per line.
std::string TextSnapshot(const pc::Machine& machine);

// The screen as a PNG: in mode 13h the frame buffer's colour numbers with
// the DAC as the palette, or, for a frame whose colours changed while the
// beam drew it so that some colour number shows two colours, the colours
// as drawn in red, green and blue. False with a message when the screen
// cannot be shown as a picture.
// At `aspect` 4:3 rows are repeated (320 x 200 becomes 320 x 240, 720 x 400
// becomes 720 x 540), each with its colour numbers and palette.
bool PictureSnapshot(const pc::Machine& machine, std::string& png, std::string& error, Aspect aspect = Aspect::Square);

// Takes the requested snapshots as the machine's clock reaches their frames.
class SnapshotTaker : public pc::Listener {
public:
    explicit SnapshotTaker(std::vector<Snapshot> snapshots, Aspect aspect = Aspect::Square);
    int64_t NextTime() const override;
    void Fire(pc::Machine& machine, int64_t time) override;
    bool Pending() const override { return next_ < snapshots_.size(); }
    // Called once the last snapshot has been taken.
    std::function<void(pc::Machine&)> onDone;
    // Messages for snapshots that failed or were never reached.
    std::vector<std::string> Problems(uint32_t lastFrame) const;

private:
    std::vector<Snapshot> snapshots_;
    Aspect aspect_;
    size_t next_ = 0;
    std::vector<std::string> errors_;
};

}  // namespace host
