// One run of the launcher: options, the emulated PC, the program, the files
// it writes, the exit status.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/launcher/exit_status.h"
#include "host/launcher/session.h"
#include "machine/machine.h"

namespace host {

// Runs `args` (the command line without the program name). When `keep` is
// given, the machine is handed back there (no longer installed), with its
// trace recorded in memory, for a test to look at.
int RunLauncher(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::unique_ptr<pc::Machine>* keep = nullptr);

struct InProcessRun {
    int status = 0;
    std::string out;
    std::string err;
    std::unique_ptr<pc::Machine> machine;
};

// The whole launcher inside the calling process, for tests; --display=none
// unless `args` give another.
InProcessRun RunInProcess(const std::vector<std::string>& args);

// How the process ends when a run cannot return to its caller (its display
// server has gone): once the run's files and `out` are written, with the
// status. main() sets one that writes out standard output first; the default
// is _exit.
void SetProcessEnd(void (*end)(int status));

}  // namespace host
