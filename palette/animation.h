// One phase of the palette animation.
#pragma once

#include <stdint.h>

void RunPhase(int16_t red, int16_t green, int16_t blue);
