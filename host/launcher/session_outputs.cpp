// The files a run of the launcher writes: snapshots, the recording, the
// trace and the state at the end.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "host/files/files.h"
#include "host/files/output_file.h"
#include "host/files/state_json.h"
#include "host/files/trace_file.h"
#include "host/launcher/exit_status.h"
#include "host/launcher/program_run.h"
#include "host/launcher/progress.h"
#include "host/launcher/session.h"
#include "host/record/recorder.h"
#include "host/record/snapshot.h"

namespace host {

namespace {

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

// The progress line of a run with outputs written as it goes and no
// recording (whose line says it all): the machine time and the outputs'
// sizes, a tenth of a second of machine time apart (the line itself is
// redrawn at most ten times a second).
class OutputsProgress : public pc::Listener {
public:
    OutputsProgress(std::ostream* err, int64_t limit, std::function<std::string()> sizes)
        : line_(err), limit_(limit), sizes_(std::move(sizes)) {}
    int64_t NextTime() const override { return next_; }
    void Fire(pc::Machine& machine, int64_t time) override {
        line_.Show(RunProgressText(time, ExpectedRunEnd(machine, limit_)) + sizes_());
        next_ = time + kEvery;
    }
    void Clear() { line_.Clear(); }

private:
    static constexpr int64_t kEvery = pc::kTicksPerSecond / 10;
    ProgressLine line_;
    int64_t limit_;
    std::function<std::string()> sizes_;
    int64_t next_ = kEvery;
};

class FileOutputs : public RunOutputs {
public:
    FileOutputs(const HostOptions& options, const SessionSettings& settings)
        : options_(options),
          traceFile_(options.tracePath),
          snapshots_(options.snapshots, options.aspect.value_or(Aspect::Square)) {
        if (!options.record.path.empty()) {
            RecordSettings record = options.record;
            record.aspect = options.aspect.value_or(Aspect::FourThree);
            // A span begins at the later of --start-at and --record-from.
            if (options.startAtGiven && (!record.from || record.from->Ticks() < options.startAt.Ticks()))
                record.from = options.startAt;
            recorder_ = std::make_unique<Recorder>(record, settings.progress ? settings.err : nullptr, options.limit);
            // The cycle as the program's settings make it, read from them.
            recorder_->SetCycle([] { return CycleFor(ProgramTilesStatic()); });
            recorder_->SetProgressSuffix([this] { return Sizes(); });
        } else if (settings.progress && !options.tracePath.empty()) {
            progress_ = std::make_unique<OutputsProgress>(settings.err, options.limit, [this] { return Sizes(); });
        }
    }

    bool OpenBeforeMachine(std::string& error) override { return !recorder_ || recorder_->Open(error); }

    bool Open(pc::Machine& machine, pc::Listener* limit, std::string& error) override {
        if (!options_.tracePath.empty() && !traceFile_.Open(machine, error)) return false;
        start_ = CaptureVideo(machine);
        if (!options_.snapshots.empty()) machine.AddListener(&snapshots_);
        if (limit) machine.AddListener(limit);
        if (recorder_) {
            machine.AddListener(recorder_.get());
            machine.AddObserver(recorder_.get());
        }
        EndWhenDone(machine);
        if (progress_) machine.AddListener(progress_.get());
        return true;
    }

    void Stopped() override {
        if (recorder_) recorder_->ClearProgress();
        if (progress_) progress_->Clear();
    }

    void RemoveListeners(pc::Machine& machine) override {
        machine.RemoveListener(&snapshots_);
        machine.RemoveListener(&afterKeys_);
        if (recorder_) {
            machine.RemoveListener(recorder_.get());
            machine.RemoveObserver(recorder_.get());
        }
        if (progress_) {
            machine.RemoveListener(progress_.get());
            progress_->Clear();
        }
    }

    int Finish(pc::Machine& machine, int status, std::vector<std::string>& problems) override {
        std::string error;
        auto failed = [&](const std::string& problem) {
            problems.push_back(problem);
            status = kStatusHostFailure;
        };
        if (recorder_ && !recorder_->Finish(machine, error)) {
            // A run that ended at a key wait says so by its status.
            int keyWait = status == kStatusNoMoreKeys ? status : 0;
            failed(error);
            if (keyWait) status = keyWait;
        } else if (recorder_) {
            for (const std::string& note : recorder_->Notes()) problems.push_back(note);
        }
        if (!options_.tracePath.empty() && !traceFile_.Close(machine, error)) failed(error);
        for (const std::string& problem : snapshots_.Problems(machine.Frame())) failed(problem);
        if (!options_.statePath.empty() &&
            !WriteFileAtomically(options_.statePath, StateJson(machine, status, start_), error))
            failed(error);
        return status;
    }

private:
    // The run ends once the work it was given is done: a recorded span
    // waits for the snapshots still to come, and with no display and no
    // --limit, the last snapshot ends it unless a span is still owed.
    void EndWhenDone(pc::Machine& machine) {
        const bool snapshotsEnd = options_.display == DisplayKind::None && !options_.limitGiven;
        if (recorder_)
            recorder_->onComplete = [this](pc::Machine& m) {
                if (!snapshots_.Pending()) m.RequestStop(pc::RunStopped::Interrupted);
            };
        // Scripted keys still to come are part of the work: the run ends a
        // moment after the last, once the program has had it.
        int64_t lastKey = -1;
        for (const pc::ScriptedKey& key : options_.machine.keys) lastKey = std::max(lastKey, key.time);
        if (snapshotsEnd && lastKey >= 0) machine.AddListener(&afterKeys_);
        snapshots_.onDone = [this, snapshotsEnd, lastKey](pc::Machine& m) {
            // A key wait given up on ends the run by itself, and says so.
            if (m.GivingUpOnKey()) return;
            if (recorder_ && recorder_->HasSpan() && !recorder_->Ended()) return;
            if (recorder_ && recorder_->Complete()) {
                m.RequestStop(pc::RunStopped::Interrupted);
            } else if (snapshotsEnd) {
                if (lastKey >= m.Now())
                    afterKeys_.Set(lastKey + 2 * pc::kTicksPerFrame);
                else
                    m.RequestStop(pc::RunStopped::Interrupted);
            }
        };
    }

    // Ends the run as finished work does (status 0) when the clock reaches
    // a moment, once one is set.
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

    // The outputs written as the run goes, and their sizes so far.
    std::string Sizes() const {
        std::vector<OutputBytes> outputs;
        if (recorder_) outputs.push_back({options_.record.path, recorder_->Bytes()});
        if (!options_.tracePath.empty()) outputs.push_back({options_.tracePath, traceFile_.Bytes()});
        return OutputsProgressText(outputs);
    }

    const HostOptions& options_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<OutputsProgress> progress_;
    EndAt afterKeys_;
    TraceFile traceFile_;
    SnapshotTaker snapshots_;
    VideoFields start_;
};

}  // namespace

// F12 may take the names of the run's outputs again once it is over.
HeldPipes::~HeldPipes() {
    ReleaseHeldPipes();
    SetRunOutputs({});
}

int CheckOutputs(const HostOptions& options, std::string& error) {
    std::vector<Output> outputs = OutputsOf(options);
    for (const Output& output : outputs) {
        // Told now, not after the whole run when the file is named.
        if (!CheckOutputName(output.path, error)) {
            error = output.option + ": " + error;
            return kStatusBadOption;
        }
    }
    if (FindSharedFile(outputs, error)) return kStatusBadOption;
    // F12 never takes the name of a file the run writes at its end.
    std::vector<std::string> paths;
    for (const Output& output : outputs) paths.push_back(output.path);
    SetRunOutputs(std::move(paths));
    for (const Output& output : outputs) {
        // A pipe without a reader is told now, not waited on for ever.
        if (!CheckWritable(output.path, error) || !HoldPipeOpen(output.path, error)) return kStatusHostFailure;
    }
    return 0;
}

bool WritesStandardOutput(const HostOptions& options) {
    for (const Output& output : OutputsOf(options))
        if (IsStandardOutput(output.path)) return true;
    return false;
}

std::unique_ptr<RunOutputs> MakeRunOutputs(const HostOptions& options, const SessionSettings& settings) {
    return std::make_unique<FileOutputs>(options, settings);
}

}  // namespace host
