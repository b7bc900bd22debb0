// One run of the program on the emulated PC, as every host runs it (the
// launcher, the browser, the fuzzers, the long run): the console's start,
// the program, and the two ways a run ends, the program's own exit or a
// stop from outside. After a stop the video state is put back as the
// program's own way out would. This is the one place outside the core that
// looks at the program's variables.
#pragma once

#include <stdint.h>

#include <functional>

#include "machine/machine.h"

namespace host {

struct ProgramEnd {
    bool exited = false;  // the program's exit with `code`, else a stop for `reason`
    uint8_t code = 0;
    pc::RunStopped::Reason reason = pc::RunStopped::Limit;
};

struct ProgramHooks {
    std::function<void()> started;  // after the console's start, before the program
    std::function<void()> stopped;  // after a stop, before the video state is put back
    bool restoreAfterStop = true;
};

// Hooks that leave the video state as the stop found it (a test or a
// benchmark that looks at the machine as it stood).
inline ProgramHooks LeaveVideoAfterStop() {
    ProgramHooks hooks;
    hooks.restoreAfterStop = false;
    return hooks;
}

// Puts the video state back as the program's own way out would, when the
// program has saved it (a stop in the wait that does so is let pass).
void RestoreProgramVideoState();

// Runs the program on `machine`, which must be the installed one.
ProgramEnd RunProgramOn(pc::Machine& machine, const ProgramHooks& hooks = {});

// The machine time at which the run in progress will end by itself, from
// the program's own end time of a timed run (D<n>) and the launcher's
// `limit` (-1: none); -1 when neither ends it.
int64_t ExpectedRunEnd(const pc::Machine& machine, int64_t limit);

// One whole cycle of the animation's four phases, in steps (each step
// uploads the palette from entry 0 on, once), as the program's settings make
// it: 4 x 256, or 3 x 256 + 128 when the tiles are static (the white
// phase's second half would move only the column ramp, which no pixel
// shows). A seamless cycle begins at `startStep` of the white phase, where
// the emblem is lit from top to bottom.
constexpr int kCycleStartStep = 92;
struct AnimationCycle {
    int steps = 4 * 256;
    int startStep = kCycleStartStep;
};
AnimationCycle CycleFor(bool tilesStatic);
// Whether the program's tiles are static, from its tile mode: valid once
// the program has read its settings (by its first picture).
bool ProgramTilesStatic();

// Ends a run when the machine's clock reaches a moment.
class StopAt : public pc::Listener {
public:
    // `time` in ticks; pc::kNever or below 0: never.
    explicit StopAt(int64_t time) : time_(time < 0 ? pc::kNever : time) {}
    int64_t NextTime() const override { return fired_ ? pc::kNever : time_; }
    void Fire(pc::Machine& machine, int64_t time) override;
    // Called as the stop happens, before the run is unwound.
    std::function<void(pc::Machine&)> onStop;

private:
    int64_t time_;
    bool fired_ = false;
};

}  // namespace host
