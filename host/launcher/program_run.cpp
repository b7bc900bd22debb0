#include "host/launcher/program_run.h"

#include <algorithm>

#include "app/program.h"
#include "app/settings.h"
#include "platform/video_state.h"

namespace host {

void RestoreProgramVideoState() {
    if (!VideoStateSaved) return;
    try {
        RestoreVideoState();
    } catch (const pc::RunStopped&) {}
}

ProgramEnd RunProgramOn(pc::Machine& machine, const ProgramHooks& hooks) {
    ProgramEnd end;
    try {
        machine.StartConsole();
        if (hooks.started) hooks.started();
        RunProgram();
    } catch (const pc::ProgramExit& exit) {
        end.exited = true;
        end.code = exit.code;
    } catch (const pc::RunStopped& stopped) {
        end.reason = stopped.reason;
        if (hooks.stopped) hooks.stopped();
        if (hooks.restoreAfterStop) RestoreProgramVideoState();
    }
    machine.FlushDacWrite();
    return end;
}

int64_t ExpectedRunEnd(const pc::Machine& machine, int64_t limit) {
    int64_t end = -1;
    // A timed run stops at the first step on which the DOS time of day,
    // in whole seconds, is past EndTime. A day boundary is not crossed: the
    // time of day starts again from 0 there and never gets past it.
    if (TimedRun && EndTime >= 0 && EndTime < 86399) {
        int64_t timed = (static_cast<int64_t>(EndTime) + 1) * pc::kTicksPerSecond - machine.Config().startTimeOfDay;
        if (timed >= 0) end = timed;
    }
    if (limit >= 0) end = end < 0 ? limit : std::min(end, limit);
    return end;
}

AnimationCycle CycleFor(bool tilesStatic) {
    AnimationCycle cycle;
    cycle.steps = (tilesStatic ? 128 : 256) + 3 * 256;
    return cycle;
}

bool ProgramTilesStatic() { return TileMode == 0 || TileMode == 4 || TileMode == 5; }

void StopAt::Fire(pc::Machine& machine, int64_t) {
    fired_ = true;
    if (onStop) onStop(machine);
    throw pc::RunStopped{pc::RunStopped::Limit};
}

}  // namespace host
