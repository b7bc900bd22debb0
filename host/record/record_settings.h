// What a recording is asked to be (--record and the options after it).
#pragma once

#include <optional>
#include <string>

#include "host/launcher/time_spec.h"
#include "host/screen/picture_aspect.h"

namespace host {

struct RecordSettings {
    std::string path;    // the recording; empty: none
    std::string format;  // --record-format's name; empty: by the extension of `path`
    int fps = 0;         // frames a second; 0: the format's own (every retrace; GIF 50)
    int scale = 1;
    bool share = false;  // --record-quality=share: H.264 4:2:0 to post, not lossless
    Aspect aspect = Aspect::FourThree;
    std::optional<TimeSpec> from;    // --record-from: not before this moment
    std::optional<TimeSpec> length;  // --record-for: this long, or this many frames
    bool cycle = false;              // --record-cycle: one whole cycle of the four phases
};

}  // namespace host
