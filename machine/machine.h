// The emulated VGA PC: the machine the core's platform operations reach on
// Linux and in the browser. It is a model of what the program can observe
// (video BIOS, DAC and ports, retrace timing, text console, keyboard, DOS
// clock and exit), no more.
//
// Its parts have files of their own: the VGA and the display's timing
// (vga.h), the text screen (text_console.h), the keyboard (keyboard.h);
// bios.cpp and dos.cpp answer the program's calls of the video BIOS and of
// DOS, and machine.cpp keeps the clock, the listeners and the whole.
#pragma once

#include <signal.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/host_clock.h"
#include "machine/keyboard.h"
#include "machine/text_console.h"
#include "machine/trace.h"
#include "machine/vga.h"

namespace pc {

struct MachineConfig {
    uint8_t displayCode = 0x08;  // what int 10h AX=1A00h reports in BL
    bool hasDisplayCombination = true;
    uint8_t model = 0xFC;  // ROM byte at F000:FFFEh
    uint8_t startMode = 0x03;
    bool paletteLoading = true;  // default palette loading at power-on
    bool scramble = false;       // fill DAC and palette registers with fixed noise
    std::string commandTail;     // at most 126 characters
    bool realClock = false;
    // The real clock's host clock; null: the host's steady clock.
    HostClock* hostClock = nullptr;
    int speedLog2 = 0;  // machine time runs at 2^speedLog2 times real time
    // Machine time up to which the run goes in virtual time, whatever the
    // clock; a key wait before it with no --keys entry due is answered by
    // Space at once.
    int64_t seekUntil = 0;
    int64_t startTimeOfDay = 12 * 3600 * kTicksPerSecond;  // ticks since midnight
    std::vector<ScriptedKey> keys;                         // sorted by time
    Bus bus = Bus::Instant;                                // how long the upload's port accesses take (machine/bus.h)
};

// Something that happens at a machine time: a snapshot, a frame shown in a
// window, the end of a limited run. The machine fires it, in time order,
// whenever its clock passes NextTime().
class Listener {
public:
    virtual ~Listener() = default;
    virtual int64_t NextTime() const = 0;
    virtual void Fire(class Machine& machine, int64_t time) = 0;
    // A listener still owed work (a snapshot not yet taken) keeps a run
    // that waits for a key that will never come going until it is done.
    virtual bool Pending() const { return false; }
};

// Sees what the program does as it happens, whether or not a trace is kept:
// the trace file, the colour table view, the recorder's count of steps, a
// long run's checks. The machine keeps one list of them.
class Observer {
public:
    virtual ~Observer() = default;
    // Every event the trace would hold, as it is made (a run of DAC data
    // once it ends, or when FlushDacWrite ends it).
    virtual void Event(const class Machine& machine, const TraceEvent& event) { (void)machine, (void)event; }
    // The program has set the DAC write index (port 3C8h): a palette upload
    // begins at entry `index`.
    virtual void DacWriteStarted(class Machine& machine, uint8_t index, int64_t time) {
        (void)machine, (void)index, (void)time;
    }
};

// What shows the machine to a person (window, terminal). The headless run
// has none.
class Frontend {
public:
    virtual ~Frontend() = default;
    // Real clock: block until the machine's host clock (Machine::Host(), in
    // nanoseconds; the steady clock but in tests) reaches `deadline`,
    // returning early when input arrives and `wakeOnInput` is set.
    // Frontends pump their events here, and read the time only from that
    // clock; returning early for any other reason is allowed (the machine
    // waits again). The default sleeps on the steady clock.
    virtual void Wait(int64_t deadline, bool wakeOnInput);
    // Keys typed by a person may still come: waits for a key never give up.
    virtual bool Interactive() const { return false; }
    virtual void Bell() {}
};

// How the program ended.
struct ProgramExit {
    uint8_t code;
};

// Thrown out of a machine wait when the host ends the run from outside.
struct RunStopped {
    enum Reason { Limit, NoMoreKeys, Interrupted };
    Reason reason;
};

enum class PollKind { None, Status, KeyAvailable };

class Machine {
public:
    explicit Machine(const MachineConfig& config);

    // ---- what the platform operations call -------------------------------
    void Interrupt(uint8_t number, uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx, uint8_t* buffer);
    uint8_t PeekByte(uint16_t segment, uint16_t offset);
    uint8_t PortIn(uint16_t port);
    // The palette upload's data bytes come hundreds to a retrace: on the
    // instant bus, with nothing keeping them, they go straight into the DAC.
    void PortOut(uint16_t port, uint8_t value) {
        if (port == 0x3C9 && dataWriteTicks_ == 0 && vga_.DacWritesPlain()) {
            NoteOperation(PollKind::None);
            vga_.WriteDacDataPlain(value);
            lastUploadEnd_ = now_;
            return;
        }
        PortOutOther(port, value);
    }
    void SetInterruptFlag(bool enabled);
    uint8_t FrameBufferRead(uint16_t offset) const { return vga_.FrameBuffer()[offset]; }
    void FrameBufferWrite(uint16_t offset, uint8_t colour) { vga_.FrameBuffer()[offset] = colour; }
    uint8_t CommandTailByte(uint8_t index) const;
    void ClearScreen();
    void SetTextColour(uint8_t colour);
    void WriteText(const char* text, bool lineEnd);
    bool KeyAvailable();
    uint8_t ReadKey();
    void DelayMs(uint16_t milliseconds);

    // The console's own start, before the program: any mode but the text
    // modes 0 to 3 and 7 becomes mode 3; the attribute under the cursor,
    // blink cleared, becomes the text attribute.
    void StartConsole();

    // ---- what hosts, frontends and tests look at ---------------------------
    uint8_t Mode() const { return vga_.Mode(); }  // without the no-clear bit
    bool InTextMode() const { return IsTextMode(vga_.Mode()); }
    bool InMode13() const { return vga_.Mode() == 0x13; }
    const uint8_t* Dac() const { return vga_.Dac(); }  // kDacBytes
    // The colours of frame `frame` (at most one frame old) line by line, as
    // the beam drew them (machine/beam.h). On the instant bus every upload
    // is whole before the beam moves on: the DAC as it is now, on every line.
    FrameColours ColoursOfFrame(uint32_t frame) const { return vga_.ColoursOfFrame(frame); }
    // When the last DAC data byte was written, its share of the copy loop
    // included (0 before any): ScanLineAt(LastUploadEnd()) is the scan line
    // on which the last upload ended (412, the retrace's first, on the
    // instant bus).
    int64_t LastUploadEnd() const { return lastUploadEnd_; }
    const uint8_t* PaletteRegs() const { return vga_.PaletteRegs(); }  // kPaletteRegisters
    bool PaletteLoadingDisabled() const { return (biosVideoFlags_ & 0x08) != 0; }
    const uint8_t* FrameBuffer() const { return vga_.FrameBuffer(); }  // 65 536 bytes
    uint8_t* MutableFrameBuffer() { return vga_.FrameBuffer(); }
    int TextColumns() const { return console_.Columns(); }
    static constexpr int kTextRows = TextConsole::kRows;
    // Cell (row, column): character in the low byte, attribute in the high.
    uint16_t TextCell(int row, int column) const { return console_.Cell(row, column); }
    int CursorRow() const { return console_.CursorRow(); }
    int CursorColumn() const { return console_.CursorColumn(); }
    uint8_t TextAttribute() const { return console_.Attribute(); }
    bool InterruptsEnabled() const { return interruptsEnabled_; }
    // Text rows, right-trimmed (25 of them), when a text mode is on.
    std::vector<std::string> ScreenRows() const;
    // Bytes still in the keyboard buffer; a key without a character gives 0
    // and its scan code.
    std::vector<uint8_t> KeysLeft() const { return keyboard_.Left(); }

    int64_t Now() const { return now_; }
    uint32_t Frame() const { return FrameAt(now_); }
    bool RealClock() const { return config_.realClock; }
    // The program waits for a key that nothing will type: the run goes on
    // only for what the listeners still owe, then stops (NoMoreKeys).
    bool GivingUpOnKey() const { return givingUpOnKey_; }
    // Before the --start-at moment: the run goes in virtual time.
    bool Seeking() const { return now_ < config_.seekUntil; }
    // Runs ahead in virtual time to `ticks` (a moment to come; one already
    // passed changes nothing), then on in real time as the clock stands.
    void SeekTo(int64_t ticks) {
        if (ticks > now_) config_.seekUntil = ticks;
    }
    // The real clock's mapping onto the host clock (pause, step, speed) and
    // that host clock.
    ClockMapping& Clock() { return clock_; }
    const ClockMapping& Clock() const { return clock_; }
    HostClock& Host() const { return *host_; }
    const MachineConfig& Config() const { return config_; }

    Trace& GetTrace() { return trace_; }
    void AddListener(Listener* listener) { listeners_.push_back(listener); }
    void RemoveListener(Listener* listener);
    void SetFrontend(Frontend* frontend) { frontend_ = frontend; }
    void AddObserver(Observer* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer* observer);

    // A key typed by a person (frontends). Extended keys: character 0.
    void TypeKey(uint8_t character, uint8_t scan) { keyboard_.Type(character, scan); }
    // Asks the running program to stop at its next wait (safe to call from
    // a signal handler).
    void RequestStop(RunStopped::Reason reason);

    // Ends the DAC data run now (the trace shows it as one event).
    void FlushDacWrite();
    // The DAC data run still open (the trace gets it when the program does
    // something else), or null.
    const TraceEvent* OpenDacRun() const { return vga_.OpenDacRun(); }

private:
    // The video BIOS (bios.cpp).
    void Int10(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx, uint8_t* buffer);
    void SetMode(uint8_t al);
    // DOS (dos.cpp).
    void Int21(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);
    void PutChar(uint8_t c);
    void WaitForKey();
    // Every port write but a data byte on the instant bus (machine.cpp).
    void PortOutOther(uint16_t port, uint8_t value);
    // The clock (machine.cpp).
    void NoteOperation(PollKind kind) { lastPoll_ = kind; }
    // Moves the clock to `target`, firing listeners and delivering keys on
    // the way; stops early when `untilKey` and a key is waiting.
    // `hostReached`: machine time the host's clock is known to have passed
    // (no wait needed up to it).
    void AdvanceTo(int64_t target, bool untilKey, int64_t hostReached = INT64_MIN);
    void FireListenersDue();
    void SyncToHost();
    // The host clock's time; the steady clock is read directly, without a
    // call through the interface, as it is several times a retrace.
    int64_t HostNow() const;
    int64_t HostElapsedTicks() const;
    void CheckStopRequest();
    bool InRealTime() const { return config_.realClock && now_ >= config_.seekUntil; }
    void Emit(TraceEvent event);
    // Events are made only when a trace or an observer takes them.
    bool Observed() const { return trace_.Recording() || !observers_.empty(); }
    // Lets `ticks` of machine time pass inside a port access.
    void SpendBusTime(int64_t ticks);

    MachineConfig config_;
    Keyboard keyboard_;
    uint8_t biosVideoFlags_ = 0x51;  // the BIOS data area's byte at 0:489h
    bool interruptsEnabled_ = true;
    const BusCosts* bus_;
    int64_t dataWriteTicks_;  // bus_->dataWrite
    int64_t lastUploadEnd_ = 0;

    int64_t now_ = 0;
    HostClock* host_ = nullptr;
    bool onSteadyClock_ = false;  // host_ is SteadyHostClock()
    ClockMapping clock_;
    bool givingUpOnKey_ = false;
    PollKind lastPoll_ = PollKind::None;
    uint8_t lastPollValue_ = 0;
    volatile sig_atomic_t stopRequest_ = -1;  // written by signal handlers

    std::vector<Listener*> listeners_;
    Frontend* frontend_ = nullptr;
    std::vector<Observer*> observers_;
    Trace trace_;

    // The VGA (with the frame buffer at its end) and the text screen after
    // the rest, so that what every retrace touches lies on few pages.
    Vga vga_;
    TextConsole console_;
};

namespace internal {
extern Machine* installedMachine;
}  // namespace internal

// The machine that the platform operations talk to (inline: the platform
// operations call it once for every port access).
inline Machine& CurrentMachine() { return *internal::installedMachine; }
void InstallMachine(Machine* machine);
// The installed machine, or null.
inline Machine* InstalledMachine() { return internal::installedMachine; }

// Installs a machine for as long as it lives, and uninstalls it (when it is
// still the installed one) however the scope is left.
class MachineInstallation {
public:
    explicit MachineInstallation(Machine& machine) : machine_(machine) { InstallMachine(&machine); }
    ~MachineInstallation() {
        if (InstalledMachine() == &machine_) InstallMachine(nullptr);
    }
    MachineInstallation(const MachineInstallation&) = delete;
    MachineInstallation& operator=(const MachineInstallation&) = delete;

private:
    Machine& machine_;
};

}  // namespace pc
