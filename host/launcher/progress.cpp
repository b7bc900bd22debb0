/*
 * Draws one status line in place on a stream and makes the texts that go into it. ProgressLine
 * holds the stream and the time of the last draw. The text functions keep no state:
 * RunProgressText cuts its words out of RecordingProgressText, and OutputsProgressText starts with
 * a separator so that it can be put after either.
 */
#include "host/launcher/progress.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "host/files/utf8.h"
#include "machine/host_clock.h"

namespace host {

bool ProgressLine::Wanted(const std::ostream& err) { return &err == &std::cerr && isatty(STDERR_FILENO) == 1; }

void ProgressLine::Show(const std::string& text) {
    if (!out_) return;
    int64_t now = pc::SteadyNow();
    // A text that comes too soon is dropped, not kept for later. After Clear, shown_ is false and
    // the next text is drawn at once.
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
    // snprintf returns the length it wanted, so a cut text must not be added to. An end of 0 would
    // divide by zero.
    if (end > 0 && length > 0 && length < static_cast<int>(sizeof text)) {
        // Rounded down and capped: 1999 of 2000 gives 99, and a run past its end stays at 100.
        int64_t percent = std::min<int64_t>(100, now * 100 / end);
        snprintf(text + length, sizeof text - length, ", %d%%", static_cast<int>(percent));
    }
    return text;
}

std::string RunProgressText(int64_t now, int64_t end) {
    std::string text = RecordingProgressText(0, now, end);
    // The same words, without the frames.
    return "writing: " + text.substr(text.find(", ") + 2);
}

std::string ByteCount(int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const units[] = {"kB", "MB", "GB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    // A unit up once the value would be shown as 1000.0.
    while (unit < 2 && value >= 999.95) {
        // 999949 bytes stay "999.9 kB"; 999950 become 0.99995 and show as "1.0 MB". GB is the last
        // unit, so its number may grow past 1000.
        value /= 1000;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string OutputsProgressText(const std::vector<OutputBytes>& outputs) {
    std::string text;
    for (const OutputBytes& output : outputs) {
        size_t slash = output.path.find_last_of('/');
        text += text.empty() ? "; " : ", ";
        // A name typed with a control in it is shown, not sent on.
        text += EscapeForMessage(slash == std::string::npos ? output.path : output.path.substr(slash + 1),
                                 LocaleIsUtf8()) +
                " " + ByteCount(output.bytes);
    }
    return text;
}

}  // namespace host
