/*
 * Renders the emulated screen as text or as a PNG, and saves such pictures at frames asked for in
 * advance. The taker keeps its requests sorted by frame with an index to the next one: NextTime
 * gives the machine that request's time, Fire writes the files due then, and Problems reports
 * afterwards what went wrong or was never reached.
 */
#include "host/record/snapshot.h"

#include <string.h>

#include <algorithm>

#include "host/files/files.h"
#include "host/files/output_file.h"
#include "host/record/png_writer.h"
#include "host/screen/text_picture.h"

namespace host {

std::string TextSnapshot(const pc::Machine& machine) {
    std::string out;
    for (const std::string& row : machine.ScreenRows()) out += row + "\n";
    return out;
}

bool PictureSnapshot(const pc::Machine& machine, std::string& png, std::string& error, Aspect aspect) {
    // The frame that the retrace just ended, as the beam drew it.
    IndexedPicture picture;
    if (!RenderScreen(machine, machine.Frame(), picture)) {
        error = "the screen is in a video mode that cannot be shown as a picture";
        return false;
    }
    return EncodePicturePng(AtAspect(picture, aspect), png, error);
}

SnapshotTaker::SnapshotTaker(std::vector<Snapshot> snapshots, Aspect aspect)
    : snapshots_(std::move(snapshots)), aspect_(aspect) {
    // Stable, so requests for the same frame are written in the order given.
    std::stable_sort(snapshots_.begin(), snapshots_.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.frame < b.frame; });
}

int64_t SnapshotTaker::NextTime() const {
    if (next_ >= snapshots_.size()) return pc::kNever;
    uint32_t frame = snapshots_[next_].frame;
    return frame == 0 ? 0 : pc::RetraceStartTime(frame);
}

void SnapshotTaker::Fire(pc::Machine& machine, int64_t) {
    // Needs a request still waiting, which holds because NextTime answers kNever once next_ has
    // reached the end. With frames 5, 5 and 9, the first call takes both 5s and leaves 9 for the
    // next.
    uint32_t frame = snapshots_[next_].frame;
    while (next_ < snapshots_.size() && snapshots_[next_].frame == frame) {
        // The index moves on before anything can fail, so a failed snapshot is reported and not
        // tried again.
        const Snapshot& s = snapshots_[next_++];
        bool text = ExtensionOf(s.path) == ".txt";
        std::string data, error;
        if (text) {
            if (!machine.InTextMode()) {
                errors_.push_back("snapshot '" + s.path + "' at frame " + std::to_string(frame) +
                                  ": the screen is not in a text mode; use a .png file");
                continue;
            }
            data = TextSnapshot(machine);
        } else if (!PictureSnapshot(machine, data, error, aspect_)) {
            errors_.push_back("snapshot '" + s.path + "' at frame " + std::to_string(frame) + ": " + error);
            continue;
        }
        if (!WriteFileAtomically(s.path, data, error)) errors_.push_back(error);
    }
    // Reached even when the last snapshots failed.
    if (next_ == snapshots_.size() && onDone) onDone(machine);
}

std::vector<std::string> SnapshotTaker::Problems(uint32_t lastFrame) const {
    std::vector<std::string> out = errors_;
    for (size_t i = next_; i < snapshots_.size(); ++i)
        out.push_back("snapshot '" + snapshots_[i].path + "' at frame " + std::to_string(snapshots_[i].frame) +
                      " was not taken: the run ended at frame " + std::to_string(lastFrame));
    return out;
}

}  // namespace host
