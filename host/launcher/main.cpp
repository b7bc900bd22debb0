// palwave: the demonstration on the emulated PC.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/files.h"
#include "host/files/write_all.h"
#include "host/launcher/run.h"

namespace {

// The stop pipe wakes a write that waits on a pipe nobody reads; the
// machine's request ends the run at its next wait.
void StopOnSignal(int) {
    host::SignalStop();
    if (pc::Machine* machine = host::RunningMachine()) machine->RequestStop(pc::RunStopped::Interrupted);
}

// Standard output is written in one piece at the end of the run; false with
// errno set when it could not all be written.
bool WriteStdout(const std::string& data) { return host::WriteAll(STDOUT_FILENO, data.data(), data.size()); }

// What the run leaves for standard output, written once it is over.
std::ostringstream out;

// Writes what is left for standard output; the status to end with.
int FinishOutput(int status) {
    // A reader that has gone (palwave --help | head -1) is no failure; a
    // full disk, a broken device or a reader that took nothing more before
    // a stop is.
    if (!WriteStdout(out.str()) && errno != EPIPE) {
        if (errno == host::kCutShort)
            std::cerr << "palwave: standard output is cut short: the run was stopped while it could take no more\n";
        else
            std::cerr << "palwave: cannot write to standard output: " << strerror(errno) << "\n";
        status = host::kStatusHostFailure;
    }
    return status;
}

[[noreturn]] void EndProcess(int status) {
    status = FinishOutput(status);
    std::cerr.flush();
    _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // A standard descriptor closed by whoever started us would be the next
    // file we open, and then messages meant for the terminal would land in
    // a trace or a recording: each closed one gets /dev/null.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) < 0) return 1;
    // Ctrl-C and friends end the run as ESC does: the video state is put back
    // and the exit code is the program's 0. So does a reader that closes
    // the pipe on stdout: the run ends through the same path instead of the
    // process dying in the middle of a write. A hang-up or an interrupt that
    // was ignored when we were started (nohup, a background job of a
    // script) stays ignored, as whoever started us asked.
    // The handlers write the stop pipe: it is there first.
    host::OpenStopPipe();
    struct sigaction action = {};
    action.sa_handler = StopOnSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old = {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN && (sig == SIGINT || sig == SIGHUP)) continue;
        sigaction(sig, &action, nullptr);
    }
    // Outputs take their mode from the umask; read now, before any thread.
    host::StartUmask();
    std::vector<std::string> args(argv + 1, argv + argc);
    host::SetProcessEnd(EndProcess);
    return FinishOutput(host::RunLauncher(args, out, std::cerr));
}
