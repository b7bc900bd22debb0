// Faults, seen from outside: the launcher run as its own process with bad
// values, files that cannot be written (traces, states, snapshots,
// recordings), a full disk, a hang-up, a reader that goes away and a
// terminal that goes away. Each ends with a clear message and the right status, and
// leaves no half-written file behind.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// build/palwave beside the folder of this test program (build/tests/).
std::string PalwavePath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "build/palwave";
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.find_last_of('/'));  // .../tests
    path = path.substr(0, path.find_last_of('/'));  // .../build
    return path + "/palwave";
}

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Outcome {
    bool exited = false;
    int status = -1;  // exit status, when exited
    int signal = 0;   // the signal that ended it, when not
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct Launch {
    std::vector<std::string> args;
    // Largest file the process may write, in bytes: a disk that fills up.
    long fileSizeLimit = -1;
    // Stdout is a pipe whose reader has gone before the process starts.
    bool stdoutClosed = false;
    // Stdout is this file or device instead of a pipe (/dev/full).
    std::string stdoutPath;
    // Standard descriptors closed when the process starts.
    std::vector<int> closed;
    // The environment changed: "NAME=VALUE" set, "NAME" removed.
    std::vector<std::string> env;
    // The signal goes to this process instead (and only once `readyFile`
    // exists, when one is named).
    pid_t signalTarget = 0;
    std::string readyFile;
    // Ignored when the process starts, as nohup or a script's background
    // job would leave them; every other signal has its default action.
    std::vector<int> ignored;
    // Sent once the process has its signal handlers in place.
    int signalToSend = 0;
    // Stdout is a pipe that nobody reads (`| sleep 60`), and the signal is
    // sent once it is full: the run is then blocked on it.
    bool stdoutUnread = false;
    // Standard input, output and error are one pseudo-terminal of 160 x 50,
    // and what it shows is the outcome's `out`. With `hangUp`, the terminal
    // goes away (its other end is closed, so the kernel hangs up) where a
    // signal would be sent.
    bool onTerminal = false;
    bool hangUp = false;
    // When given, the signal waits for this too: the process, and what it
    // has written to its standard output and error so far.
    std::function<bool(pid_t pid, const std::string& out)> ready;
    int64_t timeoutMs = 20000;
    // The file-creation mask it starts with (-1: this process's).
    int umask = -1;
    // Run as this user and group instead (0: as this process).
    uid_t uid = 0;
    gid_t gid = 0;
    // The program to start (empty: build/palwave beside these tests).
    std::string program;
};

// A pipe (or fifo) is full: a writer to it waits.
bool PipeFull(int readEnd) {
    int queued = 0;
    int size = fcntl(readEnd, F_GETPIPE_SZ);
    return size > 0 && ioctl(readEnd, FIONREAD, &queued) == 0 && queued >= size;
}

bool CatchesSignal(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            unsigned long long mask = strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> (sig - 1)) & 1;
        }
    }
    return false;
}

// What the process `pid` has written so far into its files below `folder`,
// read through its descriptors: an output has no name there (or a hidden
// one) until it is whole.
std::string WrittenSoFar(pid_t pid, const std::string& folder) {
    std::string written;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(fds.c_str())) {
        while (dirent* e = readdir(d)) {
            char target[PATH_MAX];
            ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(folder + "/", 0) == 0)
                written += testing_support::ReadFile(fds + "/" + e->d_name);
        }
        closedir(d);
    }
    return written;
}

// Waits for a run's trace below `folder` to show the animation's first
// colours, or for anything at all to be written there.
std::function<bool(pid_t, const std::string&)> AnimationBegun(const std::string& folder) {
    return [folder](pid_t pid, const std::string&) {
        return WrittenSoFar(pid, folder).find("\"ev\":\"dac\"") != std::string::npos;
    };
}
std::function<bool(pid_t, const std::string&)> Writing(const std::string& folder) {
    return [folder](pid_t pid, const std::string&) { return !WrittenSoFar(pid, folder).empty(); };
}

// The launcher as its own process, with pipes (or a pseudo-terminal) for
// its output, until it ends or `launch.timeoutMs` has passed; the signal
// goes as soon as everything it waits for holds.
Outcome RunPalwave(const Launch& launch) {
    Outcome o;
    std::string program = launch.program.empty() ? PalwavePath() : launch.program;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    // The process's ends: stdout and stderr, or the terminal (as its stdout).
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    pid_t pid;
    if (launch.onTerminal) {
        winsize size = {};
        size.ws_row = 50;
        size.ws_col = 160;
        pid = forkpty(&outPipe[0], nullptr, nullptr, &size);
    } else {
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            return o;
        }
        pid = fork();
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        return o;
    }
    if (pid == 0) {
        if (!launch.onTerminal) {
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            close(outPipe[0]);
            close(outPipe[1]);
            close(errPipe[0]);
            close(errPipe[1]);
        }
        if (!launch.stdoutPath.empty()) {
            int fd = open(launch.stdoutPath.c_str(), O_WRONLY);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
            close(fd);
        }
        // As a shell would start it, whatever this test process ignores.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        for (int sig : launch.ignored) signal(sig, SIG_IGN);
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        for (int fd : launch.closed) close(fd);
        if (launch.umask >= 0) umask(static_cast<mode_t>(launch.umask));
        if (launch.uid != 0 && (setgroups(0, nullptr) != 0 || setgid(launch.gid) != 0 || setuid(launch.uid) != 0))
            _exit(125);
        for (const std::string& e : launch.env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        if (launch.fileSizeLimit >= 0) {
            rlimit limit = {static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A full disk fails the write; it sends no signal.
            signal(SIGXFSZ, SIG_IGN);
        }
        execv(program.c_str(), cargv.data());
        _exit(127);
    }
    if (outPipe[1] >= 0) close(outPipe[1]);
    if (errPipe[1] >= 0) close(errPipe[1]);
    if (launch.stdoutClosed) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }

    int64_t start = NowMs();
    bool signalled = launch.signalToSend == 0 && !launch.hangUp;
    bool ended = false;
    int wstatus = 0;
    for (;;) {
        pollfd fds[2];
        int n = 0;
        if (outPipe[0] >= 0 && !(launch.stdoutUnread && !ended)) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errPipe[0] >= 0) fds[n++] = {errPipe[0], POLLIN, 0};
        // Nothing to read: a look at the process every 10 ms.
        poll(fds, static_cast<nfds_t>(n), n > 0 ? 20 : 10);
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool isOut = fds[i].fd == outPipe[0];
            if (got > 0) {
                (isOut ? o.out : o.err).append(buf, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                (isOut ? outPipe[0] : errPipe[0]) = -1;
            }
        }
        if (!ended && waitpid(pid, &wstatus, WNOHANG) == pid) ended = true;
        if (ended && outPipe[0] < 0 && errPipe[0] < 0) break;
        // SIGPIPE's handler is the last one the launcher puts in place.
        if (!signalled && !ended && CatchesSignal(pid, SIGPIPE) &&
            (launch.readyFile.empty() || access(launch.readyFile.c_str(), F_OK) == 0) &&
            (!launch.stdoutUnread || PipeFull(outPipe[0])) && (!launch.ready || launch.ready(pid, o.out))) {
            if (launch.hangUp) {
                close(outPipe[0]);
                outPipe[0] = -1;
            } else {
                kill(launch.signalTarget > 0 ? launch.signalTarget : pid, launch.signalToSend);
            }
            signalled = true;
        }
        if (NowMs() - start > launch.timeoutMs) {
            o.timedOut = true;
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
            }
            break;
        }
    }
    if (outPipe[0] >= 0) close(outPipe[0]);
    if (errPipe[0] >= 0) close(errPipe[0]);
    if (WIFEXITED(wstatus)) {
        o.exited = true;
        o.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        o.signal = WTERMSIG(wstatus);
    }
    return o;
}

std::string Describe(const Outcome& o) {
    std::ostringstream s;
    if (o.timedOut) s << "timed out; ";
    if (o.exited)
        s << "exit " << o.status;
    else
        s << "signal " << o.signal;
    s << "; stderr: " << o.err;
    return s.str();
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A fresh, empty folder for one test's output files.
class Folder : public testing_support::TempFolder {
public:
    Folder() : TempFolder("palwave-faults") {}
};

using testing_support::ReadFile;

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(PalwavePath().c_str(), &st), 0) << PalwavePath() << " is missing: build it first";
    }
};

TEST_F(Faults, BadLauncherValuesGiveOneLineAndStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--keys=1:ESC,2:CTRL", "D"}, "CTRL"},
        {{"--keys=1:a,", "D"}, "comma"},
        {{"--model=1FF"}, "--model"},
        {{"--start-mode=14"}, "--start-mode"},
        {{"--adapter=svga"}, "--adapter"},
        {{"--limit=-1"}, "--limit"},
        {{"--snapshot=-3:a.png"}, "--snapshot"},
        {{"--time=24:00:00"}, "--time"},
        // A control character typed into a value is shown, not sent on.
        {{"--keys=1:\x1b[2J\nX"}, "\\x1B[2J\\x0AX"},
    };
    for (const auto& c : cases) {
        Launch launch;
        launch.args = c.args;
        Outcome o = RunPalwave(launch);
        SCOPED_TRACE(c.args[0]);
        EXPECT_TRUE(o.exited && o.status == 2) << Describe(o);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_EQ(o.err.rfind("palwave: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// Each case names one output file that cannot be written; the run must end
// with status 1 and one message naming the file, and the folder the file
// was to go to must hold nothing new: no output file and no temporary one.
TEST_F(Faults, OutputThatCannotBeWrittenFailsCleanly) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    std::string aFile = folder / "plain-file";
    std::ofstream(aFile) << "not a folder\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        long fileSizeLimit;
        std::string named;  // in the message
        std::string mustNotExist;
    };
    // clang-format off
    const std::vector<Case> cases = {
        // Found before the run starts.
        {"trace in a folder that is a file", {"--trace=" + aFile + "/t.jsonl", "--keys=0:ESC", "D"}, -1,
         aFile + "/t.jsonl", ""},
        {"state file that is a folder", {"--state=" + folder.Path(), "--keys=0:ESC", "D"}, -1, folder.Path(), ""},
        {"snapshot in a missing folder", {"--snapshot=3:" + (folder / "none/f.png"), "D"}, -1,
         folder / "none/f.png", folder / "none"},
        // A disk that fills up while the files are written.
        {"trace on a full disk", {"--trace=" + (folder / "t.jsonl"), "--keys=1:ESC", "D"}, 100, folder / "t.jsonl",
         folder / "t.jsonl"},
        {"state on a full disk", {"--state=" + (folder / "s.json"), "--keys=0:ESC", "D"}, 512, folder / "s.json",
         folder / "s.json"},
        {"snapshot on a full disk", {"--snapshot=10:" + (folder / "f.png"), "--keys=1:ESC", "D"}, 512,
         folder / "f.png", folder / "f.png"},
        {"recording on a full disk", {"--record=" + (folder / "r.gif"), "--keys=3:ESC", "D"}, 4096,
         folder / "r.gif", folder / "r.gif"},
        {"recording in a folder that is a file", {"--record=" + aFile + "/r.gif", "--keys=3:ESC", "D"}, -1,
         aFile + "/r.gif", ""},
        // The device that is always full, in place of a file.
        {"recording to /dev/full", {"--record=/dev/full", "--keys=3:ESC", "D"}, -1, "/dev/full", ""},
        {"trace to /dev/full", {"--trace=/dev/full", "--keys=0:ESC", "D"}, -1, "/dev/full", ""},
        {"state to /dev/full", {"--state=/dev/full", "--keys=0:ESC", "D"}, -1, "/dev/full", ""},
    };
    // clang-format on
    std::vector<std::string> before = folder.Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch;
        launch.args = c.args;
        launch.args.insert(launch.args.begin(), {"--display=none", "--time=12:00:00"});
        launch.fileSizeLimit = c.fileSizeLimit;
        Outcome o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
        // One line per file that failed, naming it.
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_EQ(o.err.rfind("palwave: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("'" + c.named + "'"), std::string::npos) << o.err;
        struct stat st;
        if (!c.mustNotExist.empty()) {
            EXPECT_NE(stat(c.mustNotExist.c_str(), &st), 0) << c.mustNotExist;
        }
        EXPECT_EQ(folder.Entries(), before);
        // The device is still the device.
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// A hang-up while the animation runs on the real clock ends the run as ESC
// would: the video state put back, status 0, the state file complete.
TEST_F(Faults, HangUpEndsTheRunCleanly) {
    Folder folder;
    Launch launch;
    launch.args = {"--display=none",
                   "--clock=real",
                   "--limit=60",
                   "--state=" + (folder / "s.json"),
                   "--trace=" + (folder / "t.jsonl"),
                   "D"};
    launch.signalToSend = SIGHUP;
    launch.ready = AnimationBegun(folder.Path());
    Outcome o = RunPalwave(launch);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.err, "");
    std::string state = ReadFile(folder / "s.json");
    EXPECT_EQ(state.rfind("{\"exit_code\":0,\"mode\":3,", 0), 0u) << state.substr(0, 60);
    EXPECT_EQ(state.back(), '\n');
    std::string trace = ReadFile(folder / "t.jsonl");
    // The animation had begun, and the mode found at start came back last.
    EXPECT_NE(trace.find("\"ev\":\"dac\""), std::string::npos);
    size_t lastModeSet = trace.rfind("\"ev\":\"int10\",\"ax\":\"00");
    ASSERT_NE(lastModeSet, std::string::npos);
    const std::string textMode = "\"ev\":\"int10\",\"ax\":\"0003\"";
    EXPECT_EQ(trace.compare(lastModeSet, textMode.size(), textMode), 0) << trace.substr(lastModeSet, 40);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"s.json", "t.jsonl"}));
}

// A reader that has closed the pipe on stdout before the text left on the
// screen is printed: the process is not killed, its files are complete.
TEST_F(Faults, ClosedStdoutPipeEndsTheRunCleanly) {
    Folder folder;
    Launch launch;
    // The adapter refusal leaves its message on the text screen.
    launch.args = {"--display=none", "--adapter=cga", "--state=" + (folder / "s.json")};
    launch.stdoutClosed = true;
    Outcome o = RunPalwave(launch);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    EXPECT_EQ(o.err, "");
    std::string state = ReadFile(folder / "s.json");
    EXPECT_NE(state.find("Sorry, the program needs a VGA or MCGA."), std::string::npos) << state.substr(0, 200);
    EXPECT_EQ(state.back(), '\n');
}

// Standard output that cannot take what is written to it: a full device is
// a failure, told on stderr with status 1; a reader that has gone is not.
TEST_F(Faults, StandardOutputThatFailsIsReportedAndAReaderThatWentIsNot) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"--version"},
        // The adapter refusal, left on the text screen.
        {"--display=none", "--adapter=cga"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        Launch full;
        full.args = args;
        full.stdoutPath = "/dev/full";
        Outcome o = RunPalwave(full);
        EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_EQ(o.err.rfind("palwave: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("standard output"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(strerror(ENOSPC)), std::string::npos) << o.err;

        Launch gone;
        gone.args = args;
        gone.stdoutClosed = true;
        o = RunPalwave(gone);
        EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
        EXPECT_EQ(o.err, "");
    }
}

// A hang-up or an interrupt that was ignored when the launcher started
// (nohup, a script's background job) stays ignored: the run goes on to its
// limit. With the default action the same signal ends the run as ESC does.
TEST_F(Faults, SignalsIgnoredAtStartStayIgnored) {
    const struct {
        int sig;
        bool ignored;
        int status;
    } cases[] = {
        {SIGHUP, true, 124},
        {SIGINT, true, 124},
        {SIGHUP, false, 0},
        {SIGINT, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored ? " ignored" : " default"));
        Launch launch;
        Folder folder;
        launch.args = {"--display=none", "--clock=real", "--limit=1.5", "--trace=" + (folder / "t.jsonl"), "D"};
        if (c.ignored) launch.ignored = {c.sig};
        launch.signalToSend = c.sig;
        launch.ready = AnimationBegun(folder.Path());
        Outcome o = RunPalwave(launch);
        EXPECT_FALSE(o.timedOut);
        EXPECT_TRUE(o.exited && o.status == c.status) << Describe(o);
    }
}

// Reads a named pipe for as long as it lives, as `cat PIPE` would; opened
// without waiting for a writer, so that a run that never opens the pipe
// cannot hold the test up. `readAtMost`: bytes read before the reader goes
// away (-1: all).
class PipeReader {
public:
    PipeReader(const std::string& path, long readAtMost = -1) {
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this, readAtMost] {
            while (!stop_ && fd_ >= 0) {
                pollfd p = {fd_, POLLIN, 0};
                poll(&p, 1, 20);
                char buf[65536];
                size_t want = sizeof buf;
                if (readAtMost >= 0) want = std::min<size_t>(want, static_cast<size_t>(readAtMost) - data_.size());
                ssize_t n = want > 0 ? read(fd_, buf, want) : 0;
                if (n > 0) data_.append(buf, static_cast<size_t>(n));
                if (readAtMost >= 0 && data_.size() >= static_cast<size_t>(readAtMost)) {
                    close(fd_);  // gone, half way
                    fd_ = -1;
                }
            }
        });
    }
    ~PipeReader() { Stop(); }
    std::string Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) {
            char buf[65536];
            ssize_t n;
            while ((n = read(fd_, buf, sizeof buf)) > 0) data_.append(buf, static_cast<size_t>(n));
            close(fd_);
            fd_ = -1;
        }
        return data_;
    }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::string data_;
    std::thread thread_;
};

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ino_t InodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An output given as a symbolic link writes what the link points to: a file
// is replaced as a whole (a new file under the target's name), the link
// stays a link; a device or a pipe is written in place; a link to nothing is
// refused before the run.
TEST_F(Faults, SymbolicLinksToOutputsAreFollowed) {
    Folder folder;
    const struct {
        const char* option;
        const char* target;
        const char* begins;  // what the written file begins with
    } outputs[] = {
        {"--trace=", "trace.jsonl", "{\"t\":"},
        {"--state=", "state.json", "{\"exit_code\":0"},
        {"--snapshot=30:", "frame.png", "\x89PNG"},
        {"--record=", "run.gif", "GIF89a"},
    };
    Launch launch;
    launch.args = {"--display=none", "--time=12:00:00", "--keys=2:ESC"};
    std::vector<ino_t> before;
    for (const auto& o : outputs) {
        std::string link = folder / (std::string("link-") + o.target);
        std::ofstream(folder / o.target) << "kept until replaced\n";
        ASSERT_EQ(symlink(o.target, link.c_str()), 0);
        before.push_back(InodeOf(folder / o.target));
        launch.args.push_back(o.option + link);
    }
    launch.args.push_back("D");
    Outcome o = RunPalwave(launch);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    for (size_t i = 0; i < std::size(outputs); ++i) {
        SCOPED_TRACE(outputs[i].option);
        std::string link = folder / (std::string("link-") + outputs[i].target);
        EXPECT_TRUE(IsLink(link)) << link << " is no longer a link";
        std::string written = ReadFile(link);
        EXPECT_EQ(written.rfind(outputs[i].begins, 0), 0u) << written.substr(0, 40);
        EXPECT_NE(InodeOf(folder / outputs[i].target), before[i]) << "the target was written over, not replaced";
    }
    EXPECT_EQ(folder.Entries().size(), 2 * std::size(outputs)) << "something more was left in the folder";

    // A link to a device and a link to a named pipe: written in place.
    std::string fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (folder / "to-null").c_str()), 0);
    ASSERT_EQ(symlink("pipe", (folder / "to-pipe").c_str()), 0);
    {
        PipeReader reader(fifo);
        Launch special;
        special.args = {"--display=none",
                        "--time=12:00:00",
                        "--keys=0:ESC",
                        "--trace=" + (folder / "to-null"),
                        "--state=" + (folder / "to-pipe"),
                        "D"};
        o = RunPalwave(special);
        EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
        std::string state = reader.Stop();
        EXPECT_EQ(state.rfind("{\"exit_code\":0", 0), 0u) << state.substr(0, 40);
    }
    struct stat st;
    EXPECT_TRUE(IsLink(folder / "to-null") && IsLink(folder / "to-pipe"));
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A link to nothing: one line naming where it points, nothing made.
    std::string dangling = folder / "dangling.png";
    ASSERT_EQ(symlink("gone/picture.png", dangling.c_str()), 0);
    std::vector<std::string> entries = folder.Entries();
    Launch refused;
    refused.args = {"--display=none", "--snapshot=3:" + dangling, "D"};
    o = RunPalwave(refused);
    EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find("gone/picture.png"), std::string::npos) << o.err;
    EXPECT_TRUE(IsLink(dangling));
    EXPECT_EQ(folder.Entries(), entries);
}

// Two outputs that would write one file are refused before the run, with
// one line naming the file and both options: one would only overwrite the
// other. Devices may be shared, and two snapshots of one frame agree.
TEST_F(Faults, TwoOutputsOfOneFileAreRefused) {
    Folder folder;
    std::string same = folder / "same.png";
    std::ofstream(folder / "state.json") << "{}\n";
    ASSERT_EQ(symlink("state.json", (folder / "link.json").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> named;
    } refused[] = {
        {{"--trace=" + same, "--snapshot=100:" + same}, {"--trace", "--snapshot", "same.png"}},
        {{"--snapshot=10:" + same, "--snapshot=20:" + same}, {"--snapshot", "same.png"}},
        {{"--record=" + (folder / "r.gif"), "--state=" + folder.Path() + "/./r.gif"}, {"--record", "--state", "r.gif"}},
        {{"--state=" + (folder / "state.json"), "--trace=" + (folder / "link.json")},
         {"--state", "--trace", "state.json"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Launch launch;
        launch.args = {"--display=none", "--time=12:00:00", "--keys=3:ESC"};
        launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
        launch.args.push_back("D");
        Outcome o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 2) << Describe(o);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        for (const std::string& word : c.named) EXPECT_NE(o.err.find(word), std::string::npos) << o.err;
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.json", "state.json"}));
    }
    const std::vector<std::string> shared[] = {
        {"--trace=/dev/null", "--state=/dev/null", "--record=/dev/null"},
        {"--snapshot=10:" + same, "--snapshot=10:" + same},
    };
    for (const auto& args : shared) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Launch launch;
        launch.args = {"--display=none", "--time=12:00:00", "--keys=1:ESC"};
        launch.args.insert(launch.args.end(), args.begin(), args.end());
        launch.args.push_back("D");
        Outcome o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    }
    EXPECT_EQ(ReadFile(same).rfind("\x89PNG", 0), 0u);
}

// A run killed while it writes its files leaves nothing in their folder, and
// an output never takes the place of a closed standard descriptor (where
// the launcher's own messages would then land in it).
TEST_F(Faults, KilledRunsAndClosedDescriptorsSpoilNoOutput) {
    Folder folder;
    Launch killed;
    killed.args = {"--display=none",
                   "--clock=real",
                   "--limit=60",
                   "--trace=" + (folder / "t.jsonl"),
                   "--record=" + (folder / "r.gif"),
                   "D"};
    killed.signalToSend = SIGKILL;
    killed.ready = Writing(folder.Path());
    Outcome o = RunPalwave(killed);
    EXPECT_EQ(o.signal, SIGKILL) << Describe(o);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});

    for (int fd : {1, 2}) {
        SCOPED_TRACE("descriptor " + std::to_string(fd) + " closed");
        Launch launch;
        launch.args = {"--display=none",
                       "--time=12:00:00",
                       "--limit=2",
                       "--trace=" + (folder / "t.jsonl"),
                       "--record=" + (folder / "r.gif"),
                       "D"};
        launch.closed = {fd};
        o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 124) << Describe(o);
        std::istringstream trace(ReadFile(folder / "t.jsonl"));
        std::string line;
        int lines = 0;
        while (std::getline(trace, line)) {
            ++lines;
            ASSERT_EQ(line.rfind("{\"t\":", 0), 0u) << "line " << lines << ": " << line.substr(0, 60);
        }
        EXPECT_GT(lines, 100);
        EXPECT_EQ(ReadFile(folder / "r.gif").find("palwave:"), std::string::npos) << "a message went into the GIF";
    }
}

// A named pipe as an output: with no reader, one line and status 1 before
// the run, instead of waiting for ever; with a reader, it gets the output;
// a reader that goes away half way gives one line and status 1.
TEST_F(Faults, NamedPipeOutputsNeedAReader) {
    Folder folder;
    const struct {
        const char* option;
        const char* pipe;
        const char* begins;
    } cases[] = {
        {"--trace=", "t.jsonl", "{\"t\":"},
        {"--state=", "s.json", "{\"exit_code\":0"},
        {"--snapshot=10:", "f.png", "\x89PNG"},
        {"--record=", "r.gif", "GIF89a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::string fifo = folder / c.pipe;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Launch launch;
        launch.args = {"--display=none", "--time=12:00:00", "--keys=2:ESC", c.option + fifo, "D"};
        launch.timeoutMs = 5000;
        Outcome o = RunPalwave(launch);
        EXPECT_FALSE(o.timedOut) << "waited for a reader";
        EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find("'" + fifo + "'"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("reader"), std::string::npos) << o.err;

        PipeReader reader(fifo);
        o = RunPalwave(launch);
        std::string got = reader.Stop();
        EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
        EXPECT_EQ(got.rfind(c.begins, 0), 0u) << got.substr(0, 40);
    }
    std::string fifo = folder / "t.jsonl";
    PipeReader leaves(fifo, 1000);
    Launch launch;
    launch.args = {"--display=none", "--time=12:00:00", "--limit=30", "--trace=" + fifo, "D"};
    Outcome o = RunPalwave(launch);
    leaves.Stop();
    EXPECT_FALSE(o.timedOut);
    EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find("'" + fifo + "'"), std::string::npos) << o.err;
}

// A stop (SIGTERM, SIGINT) while an output is blocked on a pipe that its
// reader does not read ends the run at once: the video state is put back,
// the files that can be written are, one line names each output cut short,
// and the status is 1. A recording into a fifo held open by a reader that
// never reads (`sleep 60 < fifo`), and a trace into standard output that
// is such a pipe (`palwave ... | sleep 60`).
TEST_F(Faults, StopsEndARunBlockedOnAPipe) {
    for (int sig : {SIGTERM, SIGINT}) {
        for (bool toStdout : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) +
                         (toStdout ? ", trace to a pipe on stdout" : ", recording to a fifo"));
            Folder folder;
            std::string fifo = folder / "p.gif";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            // Opened and never read, as `sleep 60 < p.gif` holds it.
            int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            Launch launch;
            launch.args = {"--display=none", "--time=12:00:00", "--state=" + (folder / "s.json"),
                           toStdout ? "--trace=/dev/stdout" : "--record=" + fifo, "D30"};
            launch.signalToSend = sig;
            launch.stdoutUnread = toStdout;
            if (!toStdout) launch.ready = [reader](pid_t, const std::string&) { return PipeFull(reader); };
            launch.timeoutMs = 10000;
            Outcome o = RunPalwave(launch);
            close(reader);
            EXPECT_FALSE(o.timedOut) << "the stop did not stop the run";
            EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
            EXPECT_EQ(Lines(o.err), 1u) << o.err;
            EXPECT_NE(o.err.find("'" + (toStdout ? std::string("/dev/stdout") : fifo) + "'"), std::string::npos)
                << o.err;
            EXPECT_NE(o.err.find("cut short"), std::string::npos) << o.err;
            // The run ended through its way out: the state file is whole, with
            // the text mode back and the status told.
            std::string state = ReadFile(folder / "s.json");
            EXPECT_EQ(state.rfind("{\"exit_code\":1,\"mode\":3,", 0), 0u) << state.substr(0, 60);
        }
    }
}

// File errors quote the path as the option errors do (a control character
// as \xNN, never sent to the terminal) and say why the file failed.
TEST_F(Faults, FileErrorsShowControlCharactersAndSayWhy) {
    Folder folder;
    Launch odd;
    odd.args = {"--display=none", "--trace=" + folder.Path() + "/a\nb\x1b[2J/t.jsonl", "D"};
    Outcome o = RunPalwave(odd);
    EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find("a\\x0Ab\\x1B[2J/t.jsonl"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\x1b'), std::string::npos);

    // An 8-bit terminal takes bytes 80h-9Fh as controls (9Bh is CSI); a
    // UTF-8 one takes U+0080-U+009F so, and the bidirectional controls
    // turn the line around. Each is shown as an escape, as the locale has it.
    const struct {
        const char* locale;
        std::string typed;
        std::string shown;
    } controls[] = {
        {"LC_ALL=C",
         "\x9b"
         "2J",
         "'\\x9B2J'"},
        {"LC_ALL=C.UTF-8",
         "\xc2\x9b"
         "2J",
         "'\\u009B2J'"},
        {"LANG=C.UTF-8", "a\xe2\x80\xaegif\xff", "'a\\u202Egif\\xFF'"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.locale);
        Launch launch;
        launch.env = {"LC_ALL", "LC_CTYPE", "LANG", c.locale};
        launch.args = {"--display=none", "--scale=" + c.typed, "D"};
        o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 2) << Describe(o);
        EXPECT_NE(o.err.find(c.shown), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find(c.typed), std::string::npos) << o.err;
        Launch file;
        file.env = launch.env;
        file.args = {"--display=none", "--trace=" + folder.Path() + "/" + c.typed + "/t.jsonl", "D"};
        o = RunPalwave(file);
        EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
        EXPECT_EQ(o.err.find(c.typed), std::string::npos) << o.err;
    }

    Launch full;
    full.args = {"--display=none", "--time=12:00:00", "--keys=1:ESC", "--trace=" + (folder / "t.jsonl"), "D"};
    full.fileSizeLimit = 100;
    o = RunPalwave(full);
    EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find(strerror(EFBIG)), std::string::npos) << o.err;
}

// The terminal display on a pseudo-terminal. `sig` 0: the terminal goes
// away (its other end is closed, so the kernel hangs up); otherwise the run
// gets that signal while the terminal stays, once the picture is being
// drawn. Returns what the terminal showed.
Outcome RunOnTerminal(const std::vector<std::string>& args, int sig, std::string& shown, int ignored = 0) {
    Launch launch;
    launch.args = args;
    launch.onTerminal = true;
    launch.hangUp = sig == 0;
    launch.signalToSend = sig;
    if (ignored != 0) launch.ignored = {ignored};
    // The picture's half blocks after the alternate screen: the run is under way.
    launch.ready = [](pid_t, const std::string& out) {
        size_t entered = out.find("\x1b[?1049h");
        return entered != std::string::npos && out.find("\xe2\x96", entered) != std::string::npos;
    };
    Outcome o = RunPalwave(launch);
    shown = o.out;
    return o;
}

// A hang-up signal while the animation runs on a terminal: the run ends as
// ESC would, and the terminal is given back (main screen, cursor, wrap).
TEST_F(Faults, HangUpOnTheTerminalGivesItBack) {
    std::string shown;
    Outcome o = RunOnTerminal({"--display=terminal", "--limit=60", "D"}, SIGHUP, shown);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    size_t entered = shown.find("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    size_t left = shown.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "the alternate screen was never left";
    EXPECT_GT(left, entered);
    EXPECT_NE(shown.find("\x1b[?25h", entered), std::string::npos) << "the cursor was not shown again";
}

// The terminal itself going away (a closed terminal window, a dropped
// connection) ends the run: no hang, no crash.
TEST_F(Faults, TerminalThatGoesAwayEndsTheRun) {
    std::string shown;
    Outcome o = RunOnTerminal({"--display=terminal", "--limit=60", "D"}, 0, shown);
    EXPECT_FALSE(o.timedOut);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
}

// Any signal that ends the process gives the terminal back first (main
// screen, cursor shown), then acts as it would have; the ones that mean
// "stop" end the run as ESC does.
TEST_F(Faults, SignalsOnTheTerminalGiveItBackFirst) {
    const struct {
        int sig;
        bool endsTheRun;  // exit 0 instead of dying by the signal
    } cases[] = {
        {SIGUSR1, false}, {SIGUSR2, false}, {SIGALRM, false}, {SIGXCPU, false}, {SIGXFSZ, false}, {SIGVTALRM, false},
        {SIGPROF, false}, {SIGSEGV, false}, {SIGBUS, false},  {SIGFPE, false},  {SIGILL, false},  {SIGTRAP, false},
        {SIGSYS, false},  {SIGABRT, false}, {SIGQUIT, false}, {SIGINT, true},   {SIGTERM, true},  {SIGPIPE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        std::string shown;
        Outcome o = RunOnTerminal({"--display=terminal", "--limit=60", "D"}, c.sig, shown);
        EXPECT_FALSE(o.timedOut);
        if (c.endsTheRun)
            EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
        else
            EXPECT_EQ(o.signal, c.sig) << Describe(o);
        size_t entered = shown.find("\x1b[?1049h");
        ASSERT_NE(entered, std::string::npos);
        size_t left = shown.rfind("\x1b[?1049l");
        EXPECT_TRUE(left != std::string::npos && left > entered) << "the alternate screen was never left";
        EXPECT_NE(shown.find("\x1b[?25h", entered), std::string::npos) << "the cursor was not shown again";
    }
    // Ignored when the launcher started (nohup, a script's background job),
    // SIGQUIT stays ignored on the terminal too: the run goes on to its limit.
    std::string shown;
    Outcome o = RunOnTerminal({"--display=terminal", "--limit=1.5", "D"}, SIGQUIT, shown, SIGQUIT);
    EXPECT_TRUE(o.exited && o.status == 124) << Describe(o);
    EXPECT_NE(shown.rfind("\x1b[?1049l"), std::string::npos) << "the alternate screen was never left";
}

// A display server that is not there: one line of our own, and nothing
// from the libraries that were asked (Wayland's complaint about
// XDG_RUNTIME_DIR above all).
TEST_F(Faults, NoDisplayServerGivesOnlyOurLine) {
    Launch launch;
    launch.args = {"--display=window", "D"};
    launch.env = {"DISPLAY=:9999", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
    Outcome o = RunPalwave(launch);
    EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_EQ(o.err.rfind("palwave: cannot open a window", 0), 0u) << o.err;
}

// The X server going away under a run in the window: the video state is put
// back and the files written as a closed window has them, with one line of
// our own and status 1 (Xlib's own handler printed its message and left
// them unwritten).
TEST_F(Faults, LostDisplayServerEndsTheRunWithItsFiles) {
    Folder folder;
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    pid_t xvfb = fork();
    if (xvfb == 0) {
        dup2(displayPipe[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(displayPipe[1]);
    std::string number;
    char c;
    pollfd p = {displayPipe[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (it comes with the window's packages)";

    Launch launch;
    launch.args = {"--display=window",
                   "--scale=1",
                   "--state=" + (folder / "s.json"),
                   "--trace=" + (folder / "t.jsonl"),
                   "--snapshot=20:" + (folder / "shown.png"),
                   "D"};
    launch.env = {"DISPLAY=:" + number, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    launch.signalToSend = SIGTERM;
    launch.signalTarget = xvfb;
    launch.readyFile = folder / "shown.png";
    Outcome o = RunPalwave(launch);
    kill(xvfb, SIGKILL);
    waitpid(xvfb, nullptr, 0);
    EXPECT_FALSE(o.timedOut);
    EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
    EXPECT_EQ(o.err, "palwave: the connection to the display server was lost\n");
    std::string state = ReadFile(folder / "s.json");
    EXPECT_EQ(state.rfind("{\"exit_code\":1,\"mode\":3,", 0), 0u) << state.substr(0, 60);
    std::string trace = ReadFile(folder / "t.jsonl");
    // The picture had begun, and the text mode found at start came back.
    EXPECT_NE(trace.find("\"ev\":\"dac\""), std::string::npos);
    size_t lastModeSet = trace.rfind("\"ev\":\"int10\",\"ax\":\"00");
    ASSERT_NE(lastModeSet, std::string::npos);
    EXPECT_EQ(trace.compare(lastModeSet, 24, "\"ev\":\"int10\",\"ax\":\"0003\""), 0) << trace.substr(lastModeSet, 40);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"s.json", "shown.png", "t.jsonl"}));
}

// Any name a file may have works as an output, whatever a temporary beside
// it would need; a name or a path longer than the system takes is refused
// before the run in one short line, with status 2.
TEST_F(Faults, LongNamesWorkAndTooLongOnesAreRefusedAtOnce) {
    Folder folder;
    // Folders nested until a file in them has a path of about 4 090 bytes.
    std::string deep = folder.Path();
    while (deep.size() + 201 + 7 < 4090) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << strerror(errno);
    }
    deep += "/" + std::string(4090 - deep.size() - 7 - 1, 'e');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << strerror(errno);
    const std::string trace = folder / (std::string(232, 'n') + ".jsonl");
    const std::string snapshot = folder / (std::string(251, 'p') + ".png");  // 255 bytes, the most
    const std::string state = deep + "/s.json";
    ASSERT_EQ(state.size(), 4090u);
    Launch fits;
    fits.args = {"--display=none",
                 "--time=12:00:00",
                 "--keys=1:ESC",
                 "--trace=" + trace,
                 "--state=" + state,
                 "--snapshot=10:" + snapshot,
                 "D"};
    Outcome o = RunPalwave(fits);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    EXPECT_EQ(ReadFile(trace).rfind("{\"t\":", 0), 0u);
    EXPECT_EQ(ReadFile(state).rfind("{\"exit_code\":0", 0), 0u);
    EXPECT_EQ(ReadFile(snapshot).rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(folder.Entries().size(), 3u) << "something more was left in the folder";

    std::string longPath = folder.Path();
    while (longPath.size() < 5000) longPath += "/" + std::string(100, 'x');
    const struct {
        std::string arg;
        const char* option;
    } refused[] = {
        {"--record=" + (folder / (std::string(256, 'r') + ".gif")), "--record"},
        {"--record=" + std::string(120000, 'r') + ".gif", "--record"},
        {"--trace=" + longPath + "/t.jsonl", "--trace"},
        {"--snapshot=5:" + folder.Path() + "/" + std::string(300, 'f') + "/x.png", "--snapshot"},
    };
    std::vector<std::string> before = folder.Entries();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arg.substr(0, 40) + "... (" + std::to_string(c.arg.size()) + " bytes)");
        Launch launch;
        // With no --limit the run would go on for 600 s of machine time.
        launch.args = {"--display=none", "--time=12:00:00", c.arg, "D"};
        o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 2) << Describe(o).substr(0, 300);
        EXPECT_EQ(Lines(o.err), 1u) << o.err.substr(0, 300);
        EXPECT_LT(o.err.size(), 300u) << "the name was not shortened";
        EXPECT_NE(o.err.find(c.option), std::string::npos) << o.err.substr(0, 300);
        EXPECT_EQ(folder.Entries(), before);
    }
}

// The mode of an output file: what the file-creation mask leaves of 0666,
// as for any new file; a file that is replaced keeps its mode, its owner and
// its group. A user other than root may not replace a file they could not
// write, nor one the folder's sticky bit keeps, and is told before the run.
TEST_F(Faults, OutputModesFollowTheUmaskAndReplacedFilesKeepTheirs) {
    Folder folder;
    for (int mask : {077, 022, 002}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        Launch launch;
        launch.umask = mask;
        launch.args = {"--display=none",
                       "--time=12:00:00",
                       "--keys=0:ESC",
                       "--trace=" + (folder / "t.jsonl"),
                       "--state=" + (folder / "s.json"),
                       "D"};
        Outcome o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
        for (const char* name : {"t.jsonl", "s.json"}) {
            struct stat st;
            ASSERT_EQ(stat((folder / name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask)) << name;
            unlink((folder / name).c_str());
        }
    }

    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    if (geteuid() != 0) GTEST_SKIP() << "owners and other users need root";
    std::string kept = folder / "kept.json";
    std::ofstream(kept) << "{}\n";
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(chown(kept.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    Launch replace;
    replace.args = {"--display=none", "--time=12:00:00", "--keys=0:ESC", "--state=" + kept, "D"};
    Outcome o = RunPalwave(replace);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(ReadFile(kept).rfind("{\"exit_code\":0", 0), 0u);

    // As nobody, in folders nobody may write. The build tree may sit where
    // nobody cannot reach it (a fresh machine's /root): nobody runs a copy.
    Folder bin;
    ASSERT_EQ(chmod(bin.Path().c_str(), 0755), 0);
    const std::string program = bin / "palwave";
    {
        std::ifstream from(PalwavePath(), std::ios::binary);
        std::ofstream to(program, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const struct {
        const char* what;
        mode_t folderMode;
        bool ownedByNobody;
        mode_t fileMode;
        const char* why;  // in the one line; null: replaced
    } cases[] = {
        {"nobody's own file, read-only", 0777, true, 0444, "Permission denied"},
        {"root's file, read-only to others", 0777, false, 0644, "Permission denied"},
        {"root's file that anyone may write, in a sticky folder", 01777, false, 0666, "Operation not permitted"},
        {"nobody's own file, writable, in a sticky folder", 01777, true, 0640, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder place;
        ASSERT_EQ(chmod(place.Path().c_str(), c.folderMode), 0);
        std::string target = place / "s.json";
        std::ofstream(target) << "before\n";
        ASSERT_EQ(chmod(target.c_str(), c.fileMode), 0);
        if (c.ownedByNobody) {
            ASSERT_EQ(chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        Launch launch;
        launch.uid = nobody->pw_uid;
        launch.gid = nobody->pw_gid;
        launch.program = program;
        launch.args = {"--display=none", "--time=12:00:00", "--keys=0:ESC", "--state=" + target, "D"};
        o = RunPalwave(launch);
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        if (c.why) {
            EXPECT_TRUE(o.exited && o.status == 1) << Describe(o);
            EXPECT_EQ(Lines(o.err), 1u) << o.err;
            EXPECT_NE(o.err.find("'" + target + "': " + c.why), std::string::npos) << o.err;
            EXPECT_EQ(ReadFile(target).substr(0, 40), "before\n");
        } else {
            EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
            EXPECT_EQ(ReadFile(target).rfind("{\"exit_code\":0", 0), 0u);
            EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        }
        EXPECT_EQ(place.Entries(), std::vector<std::string>{"s.json"});
    }
}

// A FUSE file system mounted with bindfs for one test, taken down after it.
class BindMount {
public:
    explicit BindMount(const std::string& source, const std::string& at) : at_(at) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("bindfs", "bindfs", source.c_str(), at.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        mounted_ = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 127;
    }
    ~BindMount() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    bool Missing() const { return missing_; }

private:
    std::string at_;
    bool mounted_ = false;
    bool missing_ = false;
};

// Where the file system makes no nameless files (FUSE), an output is
// written under a short hidden name in its folder: any name that fits works,
// the mode is the umask's, and a killed run leaves only such hidden names,
// none that passes for the output or for a file of the user's.
TEST_F(Faults, WithoutNamelessFilesTemporariesAreShortAndHidden) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting with bindfs needs root here";
    Folder source, mountPoint;
    BindMount mount(source.Path(), mountPoint.Path());
    ASSERT_FALSE(mount.Missing()) << "bindfs is missing (tools/install-deps --for check installs it)";
    if (!mount.Mounted()) GTEST_SKIP() << "FUSE is not available here";
    const std::string at = mountPoint.Path();
    int nameless = open(at.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (nameless >= 0) close(nameless);
    ASSERT_LT(nameless, 0) << "this bindfs makes nameless files: the test would not test the named path";

    const std::string trace = at + "/" + std::string(240, 't') + ".jsonl";
    Launch launch;
    launch.umask = 027;
    launch.args = {"--display=none",   "--time=12:00:00",           "--keys=1:ESC",
                   "--trace=" + trace, "--record=" + at + "/r.gif", "D"};
    Outcome o = RunPalwave(launch);
    EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
    EXPECT_EQ(ReadFile(trace).rfind("{\"t\":", 0), 0u);
    EXPECT_EQ(ReadFile(at + "/r.gif").rfind("GIF89a", 0), 0u);
    for (const std::string& name : {trace, at + "/r.gif"}) {
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name.substr(at.size());
    }
    EXPECT_EQ(source.Entries().size(), 2u);
    for (const std::string& name : source.Entries()) unlink((source / name).c_str());

    Launch killed;
    killed.args = {
        "--display=none", "--clock=real", "--limit=60", "--trace=" + trace, "--record=" + at + "/r.gif", "D"};
    killed.signalToSend = SIGKILL;
    killed.ready = Writing(at);
    o = RunPalwave(killed);
    EXPECT_EQ(o.signal, SIGKILL) << Describe(o);
    std::vector<std::string> left = source.Entries();
    EXPECT_FALSE(left.empty()) << "nothing was being written when the run was killed";
    for (const std::string& name : left) {
        bool hidden =
            name.size() == 15 && name.rfind(".palwave-", 0) == 0 &&
            std::all_of(name.begin() + 9, name.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)); });
        EXPECT_TRUE(hidden) << "'" << name.substr(0, 60) << "' was left";
    }
}

// Standard output sent to a file (`--record=/dev/stdout > file`) has no
// extension to go by: --record-format names the format, and one that must
// go back into its file is refused, as standard output is written in place.
TEST_F(Faults, RecordingToStandardOutputThatIsAFile) {
    Folder folder;
    std::string out = folder / "out";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* named;  // in the one line; null: the file holds a GIF
    } cases[] = {
        {{"--record=/dev/stdout", "--record-format=gif"}, 0, nullptr},
        {{"--record=/dev/stdout"}, 2, "--record-format"},
        {{"--record=/dev/stdout", "--record-format=mp4"}, 2, "in place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::ofstream(out) << "";
        Launch launch;
        launch.args = {"--display=none", "--time=12:00:00", "--keys=2:ESC"};
        launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
        launch.args.push_back("D");
        launch.stdoutPath = out;
        Outcome o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == c.status) << Describe(o);
        if (c.named) {
            EXPECT_EQ(Lines(o.err), 1u) << o.err;
            EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
            EXPECT_EQ(ReadFile(out), "");
        } else {
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(ReadFile(out).rfind("GIF89a", 0), 0u);
        }
    }
}

// With no display the text left on the screen goes to standard output,
// unless standard output is an output of the run: then to standard error,
// as it would otherwise be mixed into the trace (here a pipe, then a file).
TEST_F(Faults, TheScreensTextStaysOutOfAnOutputOnStandardOutput) {
    Folder folder;
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "standard output a file" : "standard output a pipe");
        Launch launch;
        launch.args = {"--display=none", "--adapter=cga", "--trace=/dev/stdout", "D"};
        std::string file = folder / "out.jsonl";
        if (toFile) {
            std::ofstream(file) << "";
            launch.stdoutPath = file;
        }
        Outcome o = RunPalwave(launch);
        EXPECT_TRUE(o.exited && o.status == 0) << Describe(o);
        std::istringstream trace(toFile ? ReadFile(file) : o.out);
        std::string line;
        int lines = 0;
        while (std::getline(trace, line)) {
            ++lines;
            EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << "line " << lines << ": " << line;
        }
        EXPECT_GT(lines, 2);
        EXPECT_NE(o.err.find("VGA"), std::string::npos) << o.err;
    }
    // Standard output that is no output of the run still gets the text.
    Launch plain;
    plain.args = {"--display=none", "--adapter=cga", "--trace=" + (folder / "t.jsonl"), "D"};
    Outcome o = RunPalwave(plain);
    EXPECT_NE(o.out.find("VGA"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
}

// Runs the launcher with standard output and error on a pseudo-terminal,
// to its end; what the terminal was sent.
std::string RunWithTerminalErr(const std::vector<std::string>& args, Outcome& o, unsigned short columns = 200,
                               unsigned short rows = 25) {
    std::string program = PalwavePath();
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    winsize size = {};
    size.ws_row = rows;
    size.ws_col = columns;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execv(program.c_str(), cargv.data());
        _exit(127);
    }
    std::string shown;
    int64_t start = NowMs();
    for (;;) {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            char buf[65536];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // the other end is gone: the run is over
            shown.append(buf, static_cast<size_t>(n));
        }
        if (NowMs() - start > 20000) {
            o.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    o.exited = WIFEXITED(wstatus);
    o.status = o.exited ? WEXITSTATUS(wstatus) : -1;
    return shown;
}

// Outputs written as a run goes have no name until it ends: the progress
// line (on a terminal) says how many bytes each holds so far, with a
// recording and with only a trace.
TEST_F(Faults, TheProgressLineSaysHowMuchEachOutputHolds) {
    Folder folder;
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> named;
    } cases[] = {
        {{"--record=" + (folder / "r.gif"), "--trace=" + (folder / "t.jsonl")},
         {"recording: ", " r.gif ", " t.jsonl "}},
        {{"--trace=" + (folder / "only.jsonl")}, {"writing: ", " only.jsonl "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named[1]);
        std::vector<std::string> args = {"--display=none", "--time=12:00:00", "--limit=4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("D");
        Outcome o;
        std::string shown = RunWithTerminalErr(args, o);
        EXPECT_TRUE(o.exited && o.status == 124) << shown;
        for (const std::string& word : c.named) {
            size_t at = shown.find(word);
            ASSERT_NE(at, std::string::npos) << word << " is not in: " << shown;
            if (word.back() != ' ' || word.front() != ' ') continue;
            // The size after the name: a number and a unit.
            std::string size =
                shown.substr(at + word.size(), shown.find_first_of(",\r\x1b", at + word.size()) - at - word.size());
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(size[0])) &&
                        (size.find(" bytes") != std::string::npos || size.find("B") != std::string::npos))
                << word << "'" << size << "'";
        }
    }
}

// A terminal far larger than the picture can use (65 535 cells a side, the
// most a terminal can say) is worked in at the size that holds the picture
// at one cell a dot and the widest panel beside it (the key list: 320 + 2 +
// 29 columns), and the status line says so.
TEST_F(Faults, AHugeTerminalIsUsedAtTheSizeThePictureCanUse) {
    for (unsigned short side : {2000, 65535}) {
        SCOPED_TRACE(side);
        Outcome o;
        std::string shown = RunWithTerminalErr({"--display=terminal", "--limit=1", "D"}, o, side, side);
        EXPECT_FALSE(o.timedOut);
        EXPECT_TRUE(o.exited && o.status == 124)
            << "status " << o.status << ": " << shown.substr(shown.size() - std::min<size_t>(shown.size(), 300));
        std::string note = "using 351 x 121 of " + std::to_string(side) + " x " + std::to_string(side);
        EXPECT_NE(shown.find(note), std::string::npos) << "the status line does not say '" << note << "'";
        EXPECT_EQ(shown.find("bad_alloc"), std::string::npos);
    }
}

}  // namespace
