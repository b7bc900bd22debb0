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
class FramePacing;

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
    // How its frames are paced, for a screen that paces them itself; null
    // (every screen but the page): FramePresenter's own pacing.
    virtual FramePacing* Pacing() { return nullptr; }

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

// What a screen that paces its own frames decides in place of
// FramePresenter: when to look at the screen and whether to show it then.
// The page does, as its virtual time runs flat out between yields to the
// browser and its run may end at a frame given in advance.
class FramePacing {
public:
    virtual ~FramePacing() = default;
    // When to look next, `next` being the retrace after the last look;
    // `stoodStill`: nothing had changed at the last look. `shown` tells
    // whether the screen has changed since.
    virtual int64_t NextTime(uint32_t next, bool stoodStill, const ScreenChangeWatch& shown) const = 0;
    // Whether the look at `frame` shows the screen (if it changed).
    virtual bool ShowsAt(pc::Machine& machine, uint32_t frame) = 0;
    // After the look at `frame`; `presented`: the screen was presented.
    // May end the run (by throwing pc::RunStopped).
    virtual void Looked(pc::Machine& machine, uint32_t frame, bool presented) = 0;
};

// Presents a frame at the start of every emulated retrace at which the
// screen has changed; retraces missed while the host was busy are skipped,
// never caught up. A screen with a pacing of its own (Screen::Pacing) has
// it decide when to look and whether to show.
class FramePresenter : public pc::Listener {
public:
    explicit FramePresenter(Screen& screen) : screen_(screen), pacing_(screen.Pacing()) {}
    int64_t NextTime() const override;
    void Fire(pc::Machine& machine, int64_t time) override;
    // Presents the screen as it is at `frame` if it changed since it was
    // last presented; whether it did.
    bool Show(const pc::Machine& machine, uint32_t frame);

private:
    Screen& screen_;
    FramePacing* pacing_;
    ScreenChangeWatch watch_;
    uint32_t next_ = 1;
    bool still_ = false;  // nothing had changed at the last look
};

// A display server that goes away under the run (a lost X connection) can
// be neither waited out nor drawn to again: the frontend calls DisplayLost()
// from where it stands, and the handler that the run has set ends the
// process from there (without one, it ends with status 1).
void SetDisplayLostHandler(void (*handler)());
[[noreturn]] void DisplayLost();

}  // namespace host
