#include "palette/animation.h"

#include "app/run_timer.h"
#include "platform/platform.h"

// Placeholder: one retrace per step, nothing animated yet.
void RunPhase(int16_t, int16_t, int16_t) {
    for (int16_t i = 0; i <= 255; ++i) {
        CheckStop();
        while (PortIn(0x3DA) & 0x08) {
        }
        while (!(PortIn(0x3DA) & 0x08)) {
        }
    }
}
