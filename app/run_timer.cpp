#include "app/run_timer.h"

#include "app/settings.h"
#include "platform/platform.h"
#include "platform/video_state.h"

int32_t SecondsOfDay() {
    TimeOfDay time = GetTimeOfDay();
    return static_cast<int32_t>(time.hour) * 3600 + static_cast<int32_t>(time.minute) * 60 +
           static_cast<int32_t>(time.second);
}

namespace {

[[noreturn]] void EndRun() {
    RestoreVideoState();
    ExitProgram(0);
}

}  // namespace

void CheckStop() {
    if (KeyAvailable()) {
        if (ReadKey() == 27) EndRun();
    }
    if (TimedRun) {
        if (SecondsOfDay() > EndTime) EndRun();
    }
}
