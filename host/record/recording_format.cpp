#include "host/record/recording_format.h"

#include <sys/stat.h>

#include "host/files/files.h"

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

const char* RecordingFormatNames() { return "gif, mp4, webm, mkv or apng"; }

bool ParseRecordingFormat(const std::string& name, RecordingFormat& format) {
    static const struct {
        const char* name;
        RecordingFormat format;
    } names[] = {
        {"gif", RecordingFormat::Gif},      {"mp4", RecordingFormat::Mp4},   {"webm", RecordingFormat::WebM},
        {"mkv", RecordingFormat::Matroska}, {"apng", RecordingFormat::Apng},
    };
    for (const auto& n : names)
        if (name == n.name) {
            format = n.format;
            return true;
        }
    return false;
}

bool RecordingFormatOf(const std::string& path, const std::string& given, RecordingFormat& format, std::string& error) {
    std::string extension = ExtensionOf(path);
    const RecordingFormat* byName = nullptr;
    for (const auto& known : kExtensions)
        if (extension == known.extension) byName = &known.format;
    if (!given.empty()) {
        if (!ParseRecordingFormat(given, format)) {
            error = "bad value '" + given + "' for --record-format (" + RecordingFormatNames() + ")";
            return false;
        }
        if (byName && *byName != format) {
            error = "--record-format=" + given + " and the name '" + path + "' disagree: " + extension + " is " +
                    InfoOf(*byName).name;
            return false;
        }
        return true;
    }
    if (byName) {
        format = *byName;
        return true;
    }
    // A pipe or a device (/dev/stdout) has no extension to go by: it takes
    // a GIF, as it always has.
    struct stat st;
    if (extension.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        format = RecordingFormat::Gif;
        return true;
    }
    size_t slash = path.find_last_of('/');
    bool hidden = path[slash == std::string::npos ? 0 : slash + 1] == '.';
    error = "cannot tell the format of '" + path + "': " +
            (hidden ? std::string("a name that begins with a dot has no extension")
                    : std::string("the file name must end in ") + RecordingExtensions()) +
            " (or give --record-format=gif|mp4|webm|mkv|apng)";
    return false;
}

}  // namespace host
