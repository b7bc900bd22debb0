// The working palette and the two fixed palettes of start-up.
#pragma once

#include <stdint.h>

// Entry k at bytes 3k to 3k + 2: red, green, blue, 0 to 63 each.
extern uint8_t WorkingPalette[321];

void BlackPalette();
void InitialPalette();
