/*
 * Ties one machine to its outputs, listeners and screen for a single run, and takes them apart
 * again in a fixed order. Open makes the machine that the later calls use without a check, so it
 * comes first; Attach and AddListener follow, then Run, StatusOf and Finish. The machine holds
 * plain pointers to the screen, the presenter and the listeners, so each way out detaches them
 * before they are destroyed. Finish, TakeMachine and the destructor share TakeOffListeners and
 * LetGoOfScreen for this.
 */
#include "host/launcher/session.h"

#include <algorithm>
#include <sstream>

#include "host/files/write_all.h"
#include "host/launcher/exit_status.h"

namespace host {

namespace {

// Set by Open, and cleared only by the session whose machine it still points to.
pc::Machine* running = nullptr;

std::string Seconds(int64_t ticks) {
    std::ostringstream s;
    s << static_cast<double>(ticks) / pc::kTicksPerSecond;
    return s.str();
}

}  // namespace

pc::Machine* RunningMachine() { return running; }

Session::Session(const HostOptions& options, const SessionSettings& settings)
    : Session(options, MachineConfigFor(options), settings) {}

Session::Session(const pc::MachineConfig& config, const SessionSettings& settings)
    : Session(HostOptions{}, config, settings) {}

// A negative limit makes limit_ a stop that never fires, and Open then does not add it.
Session::Session(const HostOptions& options, const pc::MachineConfig& config, const SessionSettings& settings)
    : options_(options), config_(config), settings_(settings), limit_(options.limit) {}

// Members go in reverse order of declaration: presenter_, watch_ and limit_ die before machine_,
// so the machine has to let go of them here, while they still exist.
Session::~Session() {
    if (machine_) {
        TakeOffListeners();
        machine_->SetFrontend(nullptr);
    }
    LetGoOfScreen();
    if (running == machine_.get()) running = nullptr;
}

void Session::Message(const std::string& text) {
    if (settings_.err) *settings_.err << "palwave: " << Printable(text) << "\n";
}

bool Session::Open(std::string& error) {
    outputs_ = MakeRunOutputs(options_, settings_);
    // The recording's encoder and file before the machine, whose real
    // clock starts as it is made.
    if (outputs_ && !outputs_->OpenBeforeMachine(error)) return false;
    machine_ = std::make_unique<pc::Machine>(config_);
    installation_.emplace(*machine_);
    // Set before StopSignalled is asked: a signal that came earlier is caught by that check, and a
    // later one can find the machine through RunningMachine.
    running = machine_.get();
    // A stop signalled before the machine was there ends its run too.
    if (StopSignalled()) machine_->RequestStop(pc::RunStopped::Interrupted);
    if (settings_.keepTrace) machine_->GetTrace().Record(true);
    // Only a listener with something to do is added: the machine looks at
    // its listeners at every wait.
    pc::Listener* limit = options_.limit >= 0 ? &limit_ : nullptr;
    // With outputs, the limit is handed over for them to add at its place among their own
    // listeners; adding it here as well would register it twice.
    if (outputs_) return outputs_->Open(*machine_, limit, error);
    if (limit) machine_->AddListener(limit);
    return true;
}

void Session::Attach(std::unique_ptr<Screen> screen, Watching watching) {
    if (!screen) return;
    // Owned before it is attached: a null ownedScreen_ beside a set screen_ is how LetGoOfScreen
    // knows a caller's screen.
    ownedScreen_ = std::move(screen);
    Attach(*ownedScreen_, watching);
}

void Session::Attach(Screen& screen, Watching watching) {
    screen_ = &screen;
    screen_->Attach(machine_.get());
    if (watching != Watching::Off) {
        watch_ = std::make_unique<WatchState>(*machine_);
        if (watching == Watching::ColourTable) watch_->Apply(WatchAction::ColourTable);
        if (options_.paused) watch_->StartPaused(options_.machine.seekUntil);
        screen_->AttachWatch(watch_.get());
    }
    machine_->SetFrontend(screen_);
    presenter_ = std::make_unique<FramePresenter>(*screen_);
    machine_->AddListener(presenter_.get());
}

void Session::AddListener(pc::Listener* listener) {
    listeners_.push_back(listener);
    machine_->AddListener(listener);
}

ProgramEnd Session::Run(const ProgramHooks& hooks) {
    ProgramHooks all = hooks;
    // Wraps the caller's hook and keeps the others. On a stop the outputs hear of it first, then
    // the caller, and RunProgramOn restores the video state after both.
    all.stopped = [&] {
        if (outputs_) outputs_->Stopped();
        if (hooks.stopped) hooks.stopped();
    };
    return RunProgramOn(*machine_, all);
}

int Session::StatusOf(const ProgramEnd& end) {
    if (end.exited) return end.code;
    switch (end.reason) {
        case pc::RunStopped::Limit:
            if (settings_.err)
                *settings_.err << "palwave: stopped after the limit of " << Seconds(options_.limit)
                               << " seconds of machine time (--limit)\n";
            return kStatusLimit;
        case pc::RunStopped::NoMoreKeys:
            if (settings_.err)
                *settings_.err << "palwave: the program waits for a key, and no --keys entry is left to press one "
                                  "(skip the title screens with D, or give the key with --keys=1:SPACE)\n";
            return kStatusNoMoreKeys;
        // An interrupted run counts as an ordinary end: status 0 and no message.
        case pc::RunStopped::Interrupted: break;
    }
    return 0;
}

void Session::TakeOffListeners() {
    machine_->RemoveListener(&limit_);
    if (presenter_) machine_->RemoveListener(presenter_.get());
    for (pc::Listener* listener : listeners_) machine_->RemoveListener(listener);
    // Emptied so that a later pass, such as the destructor's after Finish, does not use callers'
    // pointers that may be dead by then.
    listeners_.clear();
    if (outputs_) outputs_->RemoveListeners(*machine_);
}

int Session::Finish(int status) {
    // A second call hands back the status it was given and writes nothing again.
    if (finished_) return status;
    finished_ = true;
    // RunProgramOn flushes too, but a run ended by a lost display never gets back to that line.
    machine_->FlushDacWrite();
    TakeOffListeners();
    machine_->SetFrontend(nullptr);
    // The window closes and the terminal is given back before anything
    // more is written to it.
    LetGoOfScreen();
    // Only after LetGoOfScreen: with ownedScreen_ already empty, it would take the screen for a
    // caller's and call into a destroyed object.
    ownedScreen_.reset();
    if (outputs_) {
        std::vector<std::string> problems;
        status = outputs_->Finish(*machine_, status, problems);
        for (const std::string& problem : problems) Message(problem);
    }
    // Text left on a text screen stays there on DOS: show it.
    if (settings_.out) {
        // Only the empty rows at the bottom are dropped; those between lines of text are kept.
        std::vector<std::string> rows = machine_->ScreenRows();
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        for (const std::string& row : rows) *settings_.out << row << "\n";
    }
    return status;
}

void Session::AbandonScreen() {
    machine_->SetFrontend(nullptr);
    // Off before the video state is restored below, so that no frame is presented to the dead
    // screen meanwhile.
    if (presenter_) machine_->RemoveListener(presenter_.get());
    // Its connection is dead: the screen is never touched again.
    (void)ownedScreen_.release();
    // With ownedScreen_ released, this null is what keeps LetGoOfScreen, called later by Finish,
    // away from the dead screen.
    screen_ = nullptr;
    // Run's own stopped hook is not reached on this way out, so the outputs are told here.
    if (outputs_) outputs_->Stopped();
    RestoreProgramVideoState();
}

// A screen of the caller's own outlives the session's watch and machine.
void Session::LetGoOfScreen() {
    if (screen_ && !ownedScreen_) {
        screen_->AttachWatch(nullptr);
        screen_->Attach(nullptr);
    }
    screen_ = nullptr;
}

std::unique_ptr<pc::Machine> Session::TakeMachine() {
    if (machine_) {
        TakeOffListeners();
        machine_->SetFrontend(nullptr);
    }
    LetGoOfScreen();
    // Uninstalled while the machine is still held here. The comparison with running must also come
    // before the move, which leaves machine_ null; after that, Run and Machine can no longer be
    // used.
    installation_.reset();
    if (running == machine_.get()) running = nullptr;
    return std::move(machine_);
}

}  // namespace host
