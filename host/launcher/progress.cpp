#include "host/launcher/progress.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "machine/host_clock.h"

namespace host {

bool ProgressLine::Wanted(const std::ostream& err) { return &err == &std::cerr && isatty(STDERR_FILENO) == 1; }

void ProgressLine::Show(const std::string& text) {
    if (!out_) return;
    int64_t now = pc::SteadyNow();
    if (shown_ && now - lastDraw_ < 100000000) return;
    lastDraw_ = now;
    shown_ = true;
    // Erase to the end of the line: the new text may be shorter.
    *out_ << "\r" << text << "\033[K" << std::flush;
}

void ProgressLine::Clear() {
    if (!out_ || !shown_) return;
    shown_ = false;
    *out_ << "\r\033[K" << std::flush;
}

std::string RecordingProgressText(int frames, int64_t now, int64_t end) {
    char text[96];
    int length = snprintf(text, sizeof text, "recording: %d frames, %.1f s of machine time", frames,
                          static_cast<double>(now) / pc::kTicksPerSecond);
    if (end > 0 && length > 0 && length < static_cast<int>(sizeof text)) {
        int64_t percent = std::min<int64_t>(100, now * 100 / end);
        snprintf(text + length, sizeof text - length, ", %d%%", static_cast<int>(percent));
    }
    return text;
}

}  // namespace host
