// The trace of a run written as JSON Lines, one event a line, through the
// trace's observer. The file appears only when all of it is written.
#pragma once

#include <string>

#include "host/files/output_file.h"
#include "machine/machine.h"

namespace host {

class TraceFile : public pc::Observer {
public:
    explicit TraceFile(std::string path) : file_(std::move(path)) {}
    // Makes the file and starts writing `machine`'s events to it.
    bool Open(pc::Machine& machine, std::string& error);
    // Stops writing and gives the file its name; false when anything could
    // not be written, and then the file is gone.
    bool Close(pc::Machine& machine, std::string& error);
    void Event(const pc::Machine& machine, const pc::TraceEvent& event) override;

    // Bytes written so far.
    int64_t Bytes() const { return file_.Size(); }

private:
    OutputFile file_;
};

}  // namespace host
