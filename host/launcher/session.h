// One run of the program, as every host makes it: the machine from the
// launcher's options, installed for as long as the session lives, the files
// the run writes (snapshots, recording, trace, state), the stop at --limit,
// a screen when there is one, then the run and what comes after it.
//
//   Session session(options, {&out, &err});
//   if (!session.Open(error)) ...;        // the outputs and the machine
//   session.Attach(std::move(screen));     // optional
//   int status = session.Finish(session.StatusOf(session.Run()));
//
// The launcher (run.cpp), the page, the tests, the benchmarks, the fuzzers
// and the long run all go through it; nothing else installs a machine to
// run the program.
#pragma once

#include <stdint.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/launcher/options.h"
#include "host/launcher/program_run.h"
#include "host/screen/screen.h"
#include "host/screen/watch_state.h"
#include "machine/machine.h"

namespace host {

// What the run writes: made by the launcher's build (session_outputs.cpp);
// the page's build has its own, which writes nothing.
class RunOutputs {
public:
    virtual ~RunOutputs() = default;
    // Before the machine: the encoder and the files that must be known to
    // be writable before the run (the recording). False with a message.
    virtual bool OpenBeforeMachine(std::string& error) = 0;
    // Once the machine is made and installed: the trace file, the video
    // state at the start, and the listeners, added around `limit` in the
    // order snapshots, limit, recording. False with a message.
    virtual bool Open(pc::Machine& machine, pc::Listener* limit, std::string& error) = 0;
    // The run was stopped from outside: a progress line is cleared.
    virtual void Stopped() {}
    // After the run, its listeners off, the screen closed: every file is
    // finished. Each problem is one message; the status is `status`, or the
    // host's failure when anything could not be written.
    virtual int Finish(pc::Machine& machine, int status, std::vector<std::string>& problems) = 0;
    // Takes the listeners off the machine (before the screen closes).
    virtual void RemoveListeners(pc::Machine& machine) = 0;
};

struct SessionSettings {
    std::ostream* out = nullptr;  // the text left on a text screen; null: nowhere
    std::ostream* err = nullptr;  // messages, and the recording's progress; null: nowhere
    bool progress = false;        // a progress line on `err` while recording
    bool keepTrace = false;       // the trace kept in memory, for a test to look at
};

// Before the run, before the display opens: two outputs of one file (a bad
// option), a file that cannot be written or a named pipe without a reader
// (the host's failure). 0, or the status with a message. The pipes stay
// open until `HeldPipes` ends.
int CheckOutputs(const HostOptions& options, std::string& error);
// True when an output of the run writes what standard output is (--trace=
// /dev/stdout into a file or pipe): the text left on the screen then goes
// to standard error, so as not to be mixed into it.
bool WritesStandardOutput(const HostOptions& options);
struct HeldPipes {
    HeldPipes() = default;
    ~HeldPipes();
    HeldPipes(const HeldPipes&) = delete;
    HeldPipes& operator=(const HeldPipes&) = delete;
};

// Makes the outputs `options` ask for (null: none).
std::unique_ptr<RunOutputs> MakeRunOutputs(const HostOptions& options, const SessionSettings& settings);

class Session {
public:
    // The machine as MachineConfigFor(options) makes it, or as `config`
    // says (a test's clock, a benchmark's own tail).
    explicit Session(const HostOptions& options, const SessionSettings& settings = {});
    Session(const HostOptions& options, const pc::MachineConfig& config, const SessionSettings& settings = {});
    explicit Session(const pc::MachineConfig& config, const SessionSettings& settings = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The outputs, then the machine, installed, with its listeners. False
    // with a message when a file cannot be written (the host's failure).
    // Without outputs it cannot fail.
    bool Open(std::string& error);

    // The screen a person looks at: it gets the keys, the watch controls
    // (unless `watching` is Off), and a frame at each retrace at which the
    // picture changed. The session closes a screen it owns at Finish.
    enum class Watching { Off, Plain, ColourTable };
    void Attach(std::unique_ptr<Screen> screen, Watching watching = Watching::Plain);
    void Attach(Screen& screen, Watching watching = Watching::Plain);
    // A listener of the caller's own, taken off the machine at Finish or
    // when the session ends.
    void AddListener(pc::Listener* listener);

    // The program, from the console's start to its exit or a stop.
    ProgramEnd Run(const ProgramHooks& hooks = {});
    // The launcher's exit status for `end`, with the message that goes
    // with a stop at the limit or at a key wait no key will end.
    int StatusOf(const ProgramEnd& end);
    // Everything after the run: the listeners off, the screen closed, the
    // files written, the rows left on a text screen shown. Returns
    // `status`, or the host's failure when a file could not be written.
    int Finish(int status);

    // The screen's connection is dead: it is let go without being touched
    // again, and the video state put back as the program's way out would.
    void AbandonScreen();

    pc::Machine& Machine() { return *machine_; }
    WatchState* Watch() { return watch_.get(); }
    // What presents the attached screen's frames (null before Attach).
    FramePresenter* Presenter() { return presenter_.get(); }
    // The machine, uninstalled, for a test to look at after Finish.
    std::unique_ptr<pc::Machine> TakeMachine();

private:
    void Message(const std::string& text);
    void TakeOffListeners();
    void LetGoOfScreen();

    HostOptions options_;
    pc::MachineConfig config_;
    SessionSettings settings_;
    std::unique_ptr<RunOutputs> outputs_;
    std::unique_ptr<pc::Machine> machine_;
    std::optional<pc::MachineInstallation> installation_;
    StopAt limit_;
    std::vector<pc::Listener*> listeners_;  // the callers' own
    std::unique_ptr<Screen> ownedScreen_;
    Screen* screen_ = nullptr;
    std::unique_ptr<WatchState> watch_;
    std::unique_ptr<FramePresenter> presenter_;
    bool finished_ = false;
};

// The machine of the session in progress, for signal handlers (null
// between runs).
pc::Machine* RunningMachine();

}  // namespace host
