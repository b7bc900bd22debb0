#include "host/launcher/run.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "host/files/files.h"
#include "host/files/output_file.h"
#include "host/files/state_json.h"
#include "host/files/trace_file.h"
#include "host/launcher/display.h"
#include "host/launcher/options.h"
#include "host/launcher/program_run.h"
#include "host/record/recorder.h"
#include "host/record/snapshot.h"
#include "host/screen/watch_state.h"

namespace host {

namespace {

pc::Machine* running = nullptr;

void (*processEnd)(int status) = _exit;

// The run's way out when its display server goes away (see RunLauncher).
std::function<void()> lostDisplay;
void OnDisplayLost() {
    if (lostDisplay) lostDisplay();
}

// Points the signal handlers at the machine of the run while it lasts.
class RunningGuard {
public:
    explicit RunningGuard(pc::Machine& machine) { running = &machine; }
    ~RunningGuard() { running = nullptr; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

// One output file of the run and the option that asks for it.
struct Output {
    std::string option;  // "--trace", "--snapshot at frame 100", ...
    std::string path;
    int64_t frame = -1;  // a snapshot's frame
};

std::vector<Output> OutputsOf(const HostOptions& options) {
    std::vector<Output> outputs;
    if (!options.tracePath.empty()) outputs.push_back({"--trace", options.tracePath});
    if (!options.statePath.empty()) outputs.push_back({"--state", options.statePath});
    if (!options.record.path.empty()) outputs.push_back({"--record", options.record.path});
    for (const Snapshot& s : options.snapshots)
        outputs.push_back({"--snapshot at frame " + std::to_string(s.frame), s.path, s.frame});
    return outputs;
}

// Two outputs that would write one file: the later would only overwrite the
// earlier (two snapshots of one frame agree, and a device takes both).
// Each path is resolved once: thousands of snapshots are checked at once.
bool FindSharedFile(const std::vector<Output>& outputs, std::string& error) {
    std::map<std::string, std::vector<size_t>> byFile;
    for (size_t j = 0; j < outputs.size(); ++j) {
        std::string key = OutputFileKey(outputs[j].path);
        if (key.empty()) continue;
        std::vector<size_t>& earlier = byFile[key];
        for (size_t i : earlier) {
            const Output& a = outputs[i];
            const Output& b = outputs[j];
            if (a.frame >= 0 && a.frame == b.frame) continue;
            error = a.option + " and " + b.option + " would both write '" + a.path + "'" +
                    (a.path == b.path ? "" : " (as '" + b.path + "')") + ": give each its own file";
            return true;
        }
        earlier.push_back(j);
    }
    return false;
}

// The named pipes held open for the run are let go however it ends, and
// F12 may take the names of its outputs again.
struct HeldPipesGuard {
    ~HeldPipesGuard() {
        ReleaseHeldPipes();
        SetRunOutputs({});
    }
};

// Ends the run as finished work does (status 0) when the clock reaches a
// moment, once one is set.
class EndAt : public pc::Listener {
public:
    void Set(int64_t time) { time_ = time; }
    int64_t NextTime() const override { return time_; }
    void Fire(pc::Machine& machine, int64_t) override {
        time_ = pc::kNever;
        machine.RequestStop(pc::RunStopped::Interrupted);
    }

private:
    int64_t time_ = pc::kNever;
};

std::string Seconds(int64_t ticks) {
    std::ostringstream s;
    s << static_cast<double>(ticks) / pc::kTicksPerSecond;
    return s.str();
}

}  // namespace

pc::Machine* RunningMachine() { return running; }

void SetProcessEnd(void (*end)(int status)) { processEnd = end ? end : _exit; }

int RunLauncher(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::unique_ptr<pc::Machine>* keep) {
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(args, options, error)) {
        err << "palwave: " << Printable(error) << "\n";
        return kStatusBadOption;
    }
    if (options.help) {
        out << HelpText();
        return 0;
    }
    if (options.version) {
        out << VersionText();
        return 0;
    }
    std::vector<Output> outputs = OutputsOf(options);
    if (FindSharedFile(outputs, error)) {
        err << "palwave: " << Printable(error) << "\n";
        return kStatusBadOption;
    }
    HeldPipesGuard pipes;
    std::vector<std::string> outputPaths;
    for (const Output& output : outputs) outputPaths.push_back(output.path);
    SetRunOutputs(std::move(outputPaths));
    for (const Output& output : outputs) {
        // A pipe without a reader is told now, not waited on for ever.
        if (!CheckWritable(output.path, error) || !HoldPipeOpen(output.path, error)) {
            err << "palwave: " << Printable(error) << "\n";
            return kStatusHostFailure;
        }
    }

    // The display first, so that the real clock starts once it is up.
    DisplayChoice display;
    int displayStatus = 0;
    if (!OpenDisplay(options, display, error, displayStatus)) {
        err << "palwave: " << Printable(error) << "\n";
        return displayStatus;
    }

    std::unique_ptr<Recorder> recorder;
    if (!options.record.path.empty()) {
        // A progress line would write over the terminal display.
        bool progress = ProgressLine::Wanted(err) && display.kind != DisplayKind::Terminal;
        RecordSettings settings = options.record;
        settings.aspect = options.aspect.value_or(Aspect::FourThree);
        // A span begins at the later of --start-at and --record-from.
        if (options.startAtGiven && (!settings.from || settings.from->Ticks() < options.startAt.Ticks()))
            settings.from = options.startAt;
        recorder = std::make_unique<Recorder>(settings, progress ? &err : nullptr, options.limit);
        if (!recorder->Open(error)) {
            err << "palwave: " << Printable(error) << "\n";
            return kStatusHostFailure;
        }
    }

    pc::MachineConfig config = MachineConfigFor(options);

    auto machine = std::make_unique<pc::Machine>(config);
    pc::MachineInstallation installed(*machine);
    RunningGuard runningGuard(*machine);
    if (keep) machine->GetTrace().Record(true);
    TraceFile traceFile(options.tracePath);
    if (!options.tracePath.empty() && !traceFile.Open(machine->GetTrace(), error)) {
        err << "palwave: " << Printable(error) << "\n";
        return kStatusHostFailure;
    }
    VideoFields start = CaptureVideo(*machine);
    SnapshotTaker snapshots(options.snapshots, options.aspect.value_or(Aspect::Square));
    StopAt limit(options.limit);
    // Only a listener with something to do is added: the machine looks at
    // its listeners at every wait.
    if (!options.snapshots.empty()) machine->AddListener(&snapshots);
    if (options.limit >= 0) machine->AddListener(&limit);
    if (recorder) machine->AddListener(recorder.get());
    // The run ends once the work it was given is done: a recorded span
    // waits for the snapshots still to come, and with no display and no
    // --limit, the last snapshot ends it unless a span is still owed.
    bool snapshotsEnd = options.display == DisplayKind::None && !options.limitGiven;
    if (recorder)
        recorder->onComplete = [&](pc::Machine& m) {
            if (!snapshots.Pending()) m.RequestStop(pc::RunStopped::Interrupted);
        };
    // Scripted keys still to come are part of the work: the run ends a
    // moment after the last, once the program has had it.
    EndAt afterKeys;
    if (snapshotsEnd && !options.machine.keys.empty()) machine->AddListener(&afterKeys);
    snapshots.onDone = [&](pc::Machine& m) {
        // A key wait given up on ends the run by itself, and says so.
        if (m.GivingUpOnKey()) return;
        if (recorder && recorder->HasSpan() && !recorder->Ended()) return;
        if (recorder && recorder->Complete()) {
            m.RequestStop(pc::RunStopped::Interrupted);
        } else if (snapshotsEnd) {
            int64_t lastKey = -1;
            for (const pc::ScriptedKey& key : options.machine.keys) lastKey = std::max(lastKey, key.time);
            if (lastKey >= m.Now())
                afterKeys.Set(lastKey + 2 * pc::kTicksPerFrame);
            else
                m.RequestStop(pc::RunStopped::Interrupted);
        }
    };
    std::unique_ptr<FramePresenter> presenter;
    std::unique_ptr<WatchState> watch;
    if (display.screen) {
        display.screen->Attach(machine.get());
        watch = std::make_unique<WatchState>(*machine);
        // The terminal shows the colour table whenever it has room for it.
        if (display.kind == DisplayKind::Terminal) watch->Apply(WatchAction::ColourTable);
        display.screen->AttachWatch(watch.get());
        machine->SetFrontend(display.screen.get());
        presenter = std::make_unique<FramePresenter>(*display.screen);
        machine->AddListener(presenter.get());
    }

    // Everything after the run: the listeners off, the display closed, the
    // files written, the rows left on a text screen shown.
    auto finish = [&](int status) {
        machine->FlushDacWrite();
        machine->RemoveListener(&snapshots);
        machine->RemoveListener(&limit);
        machine->RemoveListener(&afterKeys);
        if (presenter) machine->RemoveListener(presenter.get());
        machine->SetFrontend(nullptr);
        // The window closes and the terminal is given back before anything
        // more is written to it.
        display.screen.reset();
        if (recorder) {
            machine->RemoveListener(recorder.get());
            if (!recorder->Finish(*machine, error)) {
                err << "palwave: " << Printable(error) << "\n";
                // A run that ended at a key wait says so by its status.
                if (status != kStatusNoMoreKeys) status = kStatusHostFailure;
            } else if (!recorder->Shortfall().empty()) {
                err << "palwave: " << Printable(recorder->Shortfall()) << "\n";
            }
        }
        if (!options.tracePath.empty() && !traceFile.Close(machine->GetTrace(), error)) {
            err << "palwave: " << Printable(error) << "\n";
            status = kStatusHostFailure;
        }
        for (const std::string& problem : snapshots.Problems(machine->Frame())) {
            err << "palwave: " << Printable(problem) << "\n";
            status = kStatusHostFailure;
        }
        if (!options.statePath.empty() &&
            !WriteFileAtomically(options.statePath, StateJson(*machine, status, start), error)) {
            err << "palwave: " << Printable(error) << "\n";
            status = kStatusHostFailure;
        }
        // Text left on a text screen stays there on DOS: show it.
        std::vector<std::string> rows = machine->ScreenRows();
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        for (const std::string& row : rows) out << row << "\n";
        return status;
    };

    // The display server gone under the run: the run ends from where it
    // stands (the call that found out cannot return), as a closed window
    // ends it, but with status 1.
    lostDisplay = [&] {
        machine->SetFrontend(nullptr);
        if (presenter) machine->RemoveListener(presenter.get());
        // Its connection is dead: the window is never touched again.
        (void)display.screen.release();
        if (recorder) recorder->ClearProgress();
        RestoreProgramVideoState();
        err << "palwave: the connection to the display server was lost\n";
        int status = finish(kStatusHostFailure);
        err.flush();
        processEnd(status);
    };
    SetDisplayLostHandler(OnDisplayLost);

    ProgramHooks hooks;
    hooks.stopped = [&] {
        if (recorder) recorder->ClearProgress();
    };
    ProgramEnd end = RunProgramOn(*machine, hooks);
    int status = end.code;
    if (!end.exited) {
        switch (end.reason) {
            case pc::RunStopped::Limit:
                err << "palwave: stopped after the limit of " << Seconds(options.limit)
                    << " seconds of machine time (--limit)\n";
                status = kStatusLimit;
                break;
            case pc::RunStopped::NoMoreKeys:
                err << "palwave: the program waits for a key, and no --keys entry is left to press one "
                       "(skip the title screens with D, or give the key with --keys=1:SPACE)\n";
                status = kStatusNoMoreKeys;
                break;
            case pc::RunStopped::Interrupted: status = 0; break;
        }
    }
    SetDisplayLostHandler(nullptr);
    lostDisplay = nullptr;
    status = finish(status);

    if (keep) *keep = std::move(machine);
    return status;
}

InProcessRun RunInProcess(const std::vector<std::string>& args) {
    InProcessRun run;
    std::ostringstream out, err;
    // In-process runs never show anything, unless a --display is given.
    std::vector<std::string> all = {"--display=none"};
    all.insert(all.end(), args.begin(), args.end());
    run.status = RunLauncher(all, out, err, &run.machine);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace host
