// Small helpers shared by the tests: running the launcher in-process and
// reading what the trace recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/run.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace testing_support {

// Events of one kind, in order.
inline std::vector<pc::TraceEvent> EventsOf(const pc::Machine& machine, pc::EventKind kind) {
    std::vector<pc::TraceEvent> out;
    for (const pc::TraceEvent& e : const_cast<pc::Machine&>(machine).GetTrace().Events())
        if (e.kind == kind) out.push_back(e);
    return out;
}

// The AX values of the int 10h calls, in order, as "0F00" style strings.
inline std::vector<std::string> Int10Calls(const pc::Machine& machine) {
    std::vector<std::string> out;
    for (const pc::TraceEvent& e : EventsOf(machine, pc::EventKind::Int10)) {
        char buf[8];
        snprintf(buf, sizeof buf, "%04X", e.ax);
        out.push_back(buf);
    }
    return out;
}

// A fresh machine installed as the current one, with its trace recorded.
inline std::unique_ptr<pc::Machine> InstallFreshMachine(const pc::MachineConfig& config = pc::MachineConfig()) {
    auto machine = std::make_unique<pc::Machine>(config);
    pc::InstallMachine(machine.get());
    machine->GetTrace().Record(true);
    return machine;
}

}  // namespace testing_support
