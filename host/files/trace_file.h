// The trace of a run written as JSON Lines, one event a line, through the
// trace's observer. The file appears only when all of it is written.
#pragma once

#include <string>

#include "host/files/output_file.h"
#include "machine/trace.h"

namespace host {

class TraceFile {
public:
    explicit TraceFile(std::string path) : file_(std::move(path)) {}
    // Makes the file and starts writing `trace`'s events to it.
    bool Open(pc::Trace& trace, std::string& error);
    // Stops writing and gives the file its name; false when anything could
    // not be written, and then the file is gone.
    bool Close(pc::Trace& trace, std::string& error);

    // Bytes written so far.
    int64_t Bytes() const { return file_.Size(); }

private:
    OutputFile file_;
};

}  // namespace host
