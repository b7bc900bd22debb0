#include "host/progress.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "app/settings.h"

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

int64_t ExpectedRunEnd(const pc::Machine& machine, int64_t limit) {
    int64_t end = -1;
    // A timed run stops at the first step on which the DOS time of day,
    // in whole seconds, is past EndTime. A day boundary is not crossed: the
    // time of day starts again from 0 there and never gets past it.
    if (TimedRun && EndTime >= 0 && EndTime < 86399) {
        int64_t timed = (static_cast<int64_t>(EndTime) + 1) * pc::kTicksPerSecond - machine.Config().startTimeOfDay;
        if (timed >= 0) end = timed;
    }
    if (limit >= 0) end = end < 0 ? limit : std::min(end, limit);
    return end;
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
