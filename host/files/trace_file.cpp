#include "host/files/trace_file.h"

namespace host {

bool TraceFile::Open(pc::Machine& machine, std::string& error) {
    if (!file_.Open(error)) return false;
    machine.AddObserver(this);
    return true;
}

void TraceFile::Event(const pc::Machine&, const pc::TraceEvent& event) {
    std::string line = pc::FormatEvent(event);
    line += '\n';
    file_.Write(line.data(), line.size());
}

bool TraceFile::Close(pc::Machine& machine, std::string& error) {
    machine.RemoveObserver(this);
    return file_.Commit(error);
}

}  // namespace host
