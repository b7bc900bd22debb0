// One phase of the palette animation.
#pragma once

#include <stdint.h>

// 256 steps (128 for the white mask while the tiles' colours stand still)
// of shifting both colour ramps by one entry and moving their heads one unit
// through the phase's four stages. `red`, `green`, `blue` are 1 for the
// phase's own channels and 0 for the others. Ends the run only through the
// stop check at the start of each step.
void RunPhase(int16_t red, int16_t green, int16_t blue);
