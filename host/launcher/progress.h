// A one-line progress report on stderr, for long recordings: shown only
// when stderr is a terminal, redrawn in place, and wiped when done.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "machine/timing.h"

namespace host {

class ProgressLine {
public:
    // `out` null: the line is never shown.
    explicit ProgressLine(std::ostream* out) : out_(out) {}
    ~ProgressLine() { Clear(); }

    // True when `err` is the process's stderr and that is a terminal: a
    // line redrawn with carriage returns would garble a log file or pipe.
    static bool Wanted(const std::ostream& err);

    // Redraws the line, at most ten times a second (the first time at once).
    void Show(const std::string& text);
    // Wipes the line if it is shown; Show may draw it again afterwards.
    void Clear();

private:
    std::ostream* out_;
    bool shown_ = false;
    int64_t lastDraw_ = 0;
};

// "recording: 731 frames, 14.6 s of machine time, 45%" (no percent when
// `end` is -1).
std::string RecordingProgressText(int frames, int64_t now, int64_t end);
// "writing: 14.6 s of machine time, 45%", for a run with outputs and no
// recording.
std::string RunProgressText(int64_t now, int64_t end);

// An output being written, and how many bytes it holds so far.
struct OutputBytes {
    std::string path;
    int64_t bytes;
};
// "; r.gif 5.4 MB, t.jsonl 1.2 GB" (each by the last part of its path), or
// nothing for no outputs: what the progress line adds, as the files have
// no name to look them up by until they are complete.
std::string OutputsProgressText(const std::vector<OutputBytes>& outputs);
// "0 bytes", "1 byte", "999 bytes", "5.4 kB", "12.0 MB", "1.2 GB".
std::string ByteCount(int64_t bytes);

}  // namespace host
