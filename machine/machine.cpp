#include "machine/machine.h"
#include "machine/retrace_path.h"

#include <time.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/prctl.h>
#endif

#include <algorithm>

namespace pc {

namespace {

// Longer than a retrace (64 us), far shorter than a frame.
constexpr int64_t kShortestSleepNs = 100000;

MachineConfig WithSortedKeys(MachineConfig config) {
    std::stable_sort(config.keys.begin(), config.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.time < b.time; });
    return config;
}

}  // namespace

void Frontend::Wait(int64_t deadline, bool) { SleepUntilSteady(deadline); }

namespace internal {
Machine* installedMachine = nullptr;
}  // namespace internal

void InstallMachine(Machine* machine) { internal::installedMachine = machine; }

Machine::Machine(const MachineConfig& config)
    : config_(WithSortedKeys(config)),
      keyboard_(config_.keys),
      bus_(&CostsOf(config_.bus)),
      dataWriteTicks_(bus_->dataWrite) {
    biosVideoFlags_ = config_.paletteLoading ? 0x51 : 0x59;
    // Power-on: the BIOS set the start mode with its defaults loaded.
    uint8_t savedFlags = biosVideoFlags_;
    biosVideoFlags_ = 0x51;
    SetMode(config_.startMode);
    biosVideoFlags_ = savedFlags;
    if (config_.scramble) {
        uint32_t seed = 0x2545F491u;
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return static_cast<uint8_t>((seed >> 16) & 0x3F);
        };
        for (int i = 0; i < kDacBytes; ++i) vga_.Dac()[i] = next();
        for (int i = 0; i < kPaletteRegisters; ++i) vga_.PaletteRegs()[i] = next();
    }
    // Only a bus that takes time can change colours while the beam draws.
    if (config_.bus != Bus::Instant) vga_.KeepLineHistory();
    host_ = config_.hostClock ? config_.hostClock : &SteadyHostClock();
    onSteadyClock_ = host_ == &SteadyHostClock();
    clock_.SetSpeedLog2(0, config_.speedLog2);
    // With a seek, the real clock starts when the run reaches its moment.
    clock_.Anchor(host_->Now(), config_.seekUntil);
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(PR_SET_TIMERSLACK)
    // The one wake a retrace is due at its start: without the kernel's
    // default 50 us of slack it comes within the 64 us the retrace lasts.
    if (config_.realClock) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

// ---------------------------------------------------------------------------
// VGA ports
// ---------------------------------------------------------------------------

PC_RETRACE_PATH uint8_t Machine::PortIn(uint16_t port) {
    if (port != 0x3DA) {
        NoteOperation(PollKind::None);
        return 0xFF;
    }
    // A program that reads the status again without doing anything else is
    // waiting for bit 3 to change: the clock goes straight to that edge, so
    // no retrace is ever missed, however late the host wakes up.
    bool spinning = lastPoll_ == PollKind::Status;
    uint8_t previous = lastPollValue_;
    NoteOperation(PollKind::Status);
    if (spinning && ((InputStatusAt(now_) ^ previous) & 0x08) == 0) {
        AdvanceTo(NextRetraceEdgeAfter(now_), false);
    } else if (!spinning) {
        SyncToHost();
    }
    lastPollValue_ = InputStatusAt(now_);
    SpendBusTime(bus_->statusRead);
    return lastPollValue_;
}

PC_RETRACE_PATH void Machine::PortOutOther(uint16_t port, uint8_t value) {
    NoteOperation(PollKind::None);
    if (port == 0x3C8) {
        FlushDacWrite();
        // The run is kept only for a trace or an observer.
        vga_.SelectDacWrite(value, now_, Observed());
        // The program pauses for two instructions after the index.
        SpendBusTime(bus_->indexWrite + bus_->pause);
        for (Observer* o : observers_) o->DacWriteStarted(*this, value, now_);
    } else if (port == 0x3C7) {
        // Reads are not emulated. The half-written entry is dropped; data
        // bytes after it go on at the write entry, in a run of their own.
        FlushDacWrite();
        vga_.SelectDacWrite(vga_.DacWriteEntry(), now_, Observed());
    } else if (port == 0x3C9) {
        vga_.WriteDacData(value, now_);
        SpendBusTime(bus_->dataWrite);
        lastUploadEnd_ = now_;
    }
}

PC_RETRACE_PATH void Machine::FlushDacWrite() {
    if (!vga_.DacRunOpen()) return;
    TraceEvent run;
    if (!vga_.EndDacRun(run)) return;
    if (trace_.Recording()) trace_.Add(run);
    for (Observer* o : observers_) o->Event(*this, run);
}

PC_RETRACE_PATH void Machine::SetInterruptFlag(bool enabled) {
    NoteOperation(PollKind::None);
    interruptsEnabled_ = enabled;
}

void Machine::Emit(TraceEvent event) {
    if (event.kind != EventKind::Dac) FlushDacWrite();
    if (!Observed()) return;
    event.time = now_;
    event.frame = FrameAt(now_);
    if (trace_.Recording()) trace_.Add(event);
    for (Observer* o : observers_) o->Event(*this, event);
}

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------

PC_RETRACE_PATH int64_t Machine::HostNow() const { return onSteadyClock_ ? SteadyNow() : host_->Now(); }

PC_RETRACE_PATH int64_t Machine::HostElapsedTicks() const { return clock_.MachineAt(HostNow()); }

PC_RETRACE_PATH void Machine::SyncToHost() {
    if (!InRealTime()) return;
    int64_t host = HostElapsedTicks();
    if (host > now_) AdvanceTo(host, false, host);
}

PC_RETRACE_PATH void Machine::CheckStopRequest() {
    int reason = stopRequest_;
    if (reason >= 0) {
        stopRequest_ = -1;
        FlushDacWrite();
        throw RunStopped{static_cast<RunStopped::Reason>(reason)};
    }
}

void Machine::RequestStop(RunStopped::Reason reason) { stopRequest_ = static_cast<int>(reason); }

void Machine::RemoveObserver(Observer* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Machine::RemoveListener(Listener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

PC_RETRACE_PATH void Machine::AdvanceTo(int64_t target, bool untilKey, int64_t hostReached) {
    CheckStopRequest();
    // Set when the last look at the listeners found none due up to the
    // moment the clock has now reached, and nothing has run since that
    // could have changed their times.
    bool noneDue = false;
    for (;;) {
        keyboard_.DeliverDue(now_);
        if (untilKey && keyboard_.HasKey()) return;
        if (now_ >= target) {
            // Every listener due at this moment sees the machine as it is
            // now, before the program goes on (a snapshot and the window
            // at the same retrace show the same frame).
            if (!noneDue) FireListenersDue();
            // A pause that stopped the clock on this very tick holds the PC
            // here, before the program's next operation: what it would do at
            // this moment (the next upload, on a retrace) waits for the
            // clock to go on, and the frame shown is the one before it.
            if (frontend_ && InRealTime() && clock_.HostAt(now_ + 1) == INT64_MAX) {
                frontend_->Wait(INT64_MAX, untilKey);
                CheckStopRequest();
                noneDue = false;
                continue;
            }
            return;
        }
        // The next thing that can happen: the target, a listener, a key.
        int64_t next = target;
        Listener* due = nullptr;
        for (Listener* l : listeners_) {
            int64_t t = std::max(l->NextTime(), now_);
            if (t < next || (t == next && !due)) {
                next = t;
                due = l;
            }
        }
        if (untilKey && keyboard_.MoreScripted()) next = std::min(next, std::max(keyboard_.NextScriptedTime(), now_));
        if (now_ < config_.seekUntil && next > config_.seekUntil) {
            // The seek's moment: from there on the real clock takes over.
            next = config_.seekUntil;
            due = nullptr;
        }
        bool waited = false;
        bool reached = false;  // the host's clock has been seen at `next`
        // A moment the host has been seen to reach needs no look at its clock.
        if (InRealTime() && next > hostReached) {
            // A wait for a key with nothing else ahead, or a paused clock,
            // has no deadline; a moment a pause has reached is due at once.
            int64_t deadline = clock_.HostAt(next);
            int64_t hostNow = HostNow();
            // A moment the host has already passed (the program catching up
            // with the host's clock) is reached without waiting, and so is
            // one a moment ahead (the rest of a retrace under way): the
            // machine runs that little ahead of the host, and the process
            // wakes once per retrace, not once per look at the clock.
            if (deadline > hostNow && deadline - hostNow > kShortestSleepNs) {
                if (frontend_) {
                    // Its events may have changed what the listeners want.
                    frontend_->Wait(deadline, untilKey);
                    waited = true;
                } else if (onSteadyClock_) {
                    // A sleep that ran its course needs no look at the clock.
                    reached = SleepUntilSteady(deadline);
                } else {
                    host_->SleepUntil(deadline);
                }
                CheckStopRequest();
                if (untilKey && keyboard_.HasKey()) {
                    // A typed key ends the wait at the host's present moment.
                    now_ = std::max(now_, std::min(HostElapsedTicks(), next));
                    continue;
                }
                if (!reached && HostElapsedTicks() < next) continue;  // woke early: wait again
            }
        }
        bool seekEnds = now_ < config_.seekUntil && next >= config_.seekUntil;
        now_ = next;
        if (seekEnds) clock_.Anchor(HostNow(), now_);
        noneDue = !due && !waited;
        if (due && due->NextTime() <= now_) {
            due->Fire(*this, due->NextTime());
            // A listener may have changed the clock's mapping.
            hostReached = INT64_MIN;
        }
        CheckStopRequest();
    }
}

PC_RETRACE_PATH void Machine::FireListenersDue() {
    for (;;) {
        Listener* due = nullptr;
        for (Listener* l : listeners_)
            if (l->NextTime() <= now_) {
                due = l;
                break;
            }
        if (!due) return;
        due->Fire(*this, due->NextTime());
        CheckStopRequest();
    }
}

PC_RETRACE_PATH void Machine::DelayMs(uint16_t milliseconds) {
    NoteOperation(PollKind::None);
    // The animation's delay of 0 comes every retrace: its event is made only
    // when a trace, an observer or an open DAC run will take it.
    if (Observed() || vga_.DacRunOpen()) {
        TraceEvent e;
        e.kind = EventKind::Delay;
        e.value = milliseconds;
        Emit(e);
    }
    if (milliseconds == 0) return;
    SyncToHost();
    AdvanceTo(now_ + static_cast<int64_t>(milliseconds) * kTicksPerMs, false);
}

}  // namespace pc
