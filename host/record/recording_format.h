// The recording formats, chosen by --record-format or the file's extension,
// with what each can take.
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

// The format of --record-format=NAME: gif, mp4, webm, mkv or apng.
bool ParseRecordingFormat(const std::string& name, RecordingFormat& format);
const char* RecordingFormatNames();  // "gif, mp4, webm, mkv or apng"

// The format for `path`: `given` (a --record-format name; empty: none),
// else its extension (in any case), else GIF for a pipe or device that has
// none. False with a one-line message when there is none to go by, or when
// `given` and the extension disagree.
bool RecordingFormatOf(const std::string& path, const std::string& given, RecordingFormat& format, std::string& error);

// The extensions, for messages and help: ".gif, .mp4, .webm, .mkv, .png or .apng".
const char* RecordingExtensions();

}  // namespace host
