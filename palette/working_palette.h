// The working palette and the two fixed palettes of start-up.
#pragma once

#include <stdint.h>

void BlackPalette();
void InitialPalette();
