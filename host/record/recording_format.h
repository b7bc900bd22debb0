// The recording formats, chosen by the file's extension, with what each can
// take.
#pragma once

#include <string>

namespace host {

enum class RecordingFormat { Gif, Mp4, WebM, Matroska, Apng };

struct RecordingFormatInfo {
    const char* name;  // for messages
    int maxFps;        // the highest --record-fps it plays as written
    int defaultFps;    // 0: every retrace is a frame
    bool needsFile;    // finished by going back into it: no pipe or device
};
const RecordingFormatInfo& InfoOf(RecordingFormat format);

// The format for `path` by its extension (in any case); false with a
// one-line message naming the formats.
bool RecordingFormatOf(const std::string& path, RecordingFormat& format, std::string& error);

// The extensions, for messages and help: ".gif, .mp4, .webm, .mkv, .png or .apng".
const char* RecordingExtensions();

}  // namespace host
