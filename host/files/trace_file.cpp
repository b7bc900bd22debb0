#include "host/files/trace_file.h"

namespace host {

bool TraceFile::Open(pc::Trace& trace, std::string& error) {
    if (!file_.Open(error)) return false;
    trace.Observe([this](const pc::TraceEvent& event) {
        std::string line = pc::FormatEvent(event);
        line += '\n';
        file_.Write(line.data(), line.size());
    });
    return true;
}

bool TraceFile::Close(pc::Trace& trace, std::string& error) {
    trace.Observe(nullptr);
    return file_.Commit(error);
}

}  // namespace host
