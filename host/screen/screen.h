// What every frontend shares, with no display system of its own: the
// screen a person looks at, the watch that tells whether what it shows has
// changed, and the pacing of frames with the emulated vertical retrace.
// Used by the window, the terminal and the browser.
#pragma once

#include <stdint.h>

#include <vector>

#include "machine/machine.h"

namespace host {

class WatchState;

// A frontend that a person looks at and types into.
class Screen : public pc::Frontend {
public:
    // Keys may come from a person at any time: key waits never give up.
    bool Interactive() const override { return true; }
    // The machine that gets the keys and the stop requests (closing the
    // window, Ctrl-C in the terminal).
    void Attach(pc::Machine* machine) { machine_ = machine; }
    // The launcher's keys and the colour table work through `watch`.
    void AttachWatch(WatchState* watch) { watch_ = watch; }
    WatchState* Watch() const { return watch_; }
    // Shows the screen as it is at the start of retrace `frame`.
    virtual void Present(const pc::Machine& machine, uint32_t frame) = 0;

protected:
    // The time, and a sleep, on the host clock of the machine attached (the
    // steady clock before one is).
    int64_t HostNow() const { return machine_ ? machine_->Host().Now() : pc::SteadyNow(); }
    void SleepUntil(int64_t deadline) const {
        if (machine_)
            machine_->Host().SleepUntil(deadline);
        else
            pc::SleepUntilSteady(deadline);
    }

    pc::Machine* machine_ = nullptr;
    WatchState* watch_ = nullptr;
};

// Remembers what the screen was made of when it was last shown: the mode,
// the DAC, then the picture, or the text cells with the cursor, the blink
// phase and the palette registers.
class ScreenChangeWatch {
public:
    // True when what the screen shows at `frame` differs from what was last
    // remembered, or when nothing was remembered yet. Compares in place.
    bool Differs(const pc::Machine& machine, uint32_t frame) const;
    void Remember(const pc::Machine& machine, uint32_t frame);
    // Differs, and then remembers.
    bool Changed(const pc::Machine& machine, uint32_t frame);

private:
    std::vector<uint8_t> last_;
};

// Presents a frame at the start of every emulated retrace at which the
// screen has changed; retraces missed while the host was busy are skipped,
// never caught up.
class FramePresenter : public pc::Listener {
public:
    explicit FramePresenter(Screen& screen) : screen_(screen) {}
    int64_t NextTime() const override { return pc::RetraceStartTime(next_); }
    void Fire(pc::Machine& machine, int64_t time) override;

private:
    Screen& screen_;
    ScreenChangeWatch watch_;
    uint32_t next_ = 1;
};

// A display server that goes away under the run (a lost X connection) can
// be neither waited out nor drawn to again: the frontend calls DisplayLost()
// from where it stands, and the handler that the run has set ends the
// process from there (without one, it ends with status 1).
void SetDisplayLostHandler(void (*handler)());
[[noreturn]] void DisplayLost();

}  // namespace host
