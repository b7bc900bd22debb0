#include "palette/working_palette.h"

uint8_t WorkingPalette[321];
