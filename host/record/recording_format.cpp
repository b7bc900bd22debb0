#include "host/record/recording_format.h"

#include <ctype.h>
#include <sys/stat.h>

namespace host {

namespace {

// GIF delays are hundredths of a second, and browsers show any delay below
// 2 as 10: more than 50 frames a second would play slower. The others hold
// any rate; beyond the retrace rate frames would only repeat.
const RecordingFormatInfo kFormats[] = {
    {"GIF", 50, 50, false},     {"MP4", 70, 0, true},           {"WebM", 70, 0, false},
    {"Matroska", 70, 0, false}, {"animated PNG", 70, 0, false},
};

const struct {
    const char* extension;
    RecordingFormat format;
} kExtensions[] = {
    {".gif", RecordingFormat::Gif},      {".mp4", RecordingFormat::Mp4},  {".webm", RecordingFormat::WebM},
    {".mkv", RecordingFormat::Matroska}, {".png", RecordingFormat::Apng}, {".apng", RecordingFormat::Apng},
};

}  // namespace

const RecordingFormatInfo& InfoOf(RecordingFormat format) { return kFormats[static_cast<int>(format)]; }

const char* RecordingExtensions() { return ".gif, .mp4, .webm, .mkv, .png or .apng"; }

bool RecordingFormatOf(const std::string& path, RecordingFormat& format, std::string& error) {
    size_t dot = path.find_last_of("./");
    std::string extension = dot == std::string::npos || path[dot] != '.' ? "" : path.substr(dot);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const auto& known : kExtensions) {
        if (extension == known.extension && path.size() > extension.size()) {
            format = known.format;
            return true;
        }
    }
    // A pipe or a device (/dev/stdout) has no extension to go by: it takes
    // a GIF, as it always has.
    struct stat st;
    if (extension.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        format = RecordingFormat::Gif;
        return true;
    }
    error = "cannot tell the format of '" + path + "': the file name must end in " + RecordingExtensions();
    return false;
}

}  // namespace host
