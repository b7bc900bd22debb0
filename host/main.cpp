// palwave: the demonstration on the emulated PC.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/run.h"

namespace {

void StopOnSignal(int) {
    if (pc::Machine* machine = host::RunningMachine()) machine->RequestStop(pc::RunStopped::Interrupted);
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C and friends end the run as ESC does: the video state is put back
    // and the exit code is the program's 0. So does a reader that closes
    // the pipe on stdout: the run ends through the same path instead of the
    // process dying in the middle of a write.
    struct sigaction action = {};
    action.sa_handler = StopOnSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = host::RunLauncher(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
