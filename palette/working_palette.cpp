#include "palette/working_palette.h"

// Placeholders until the palette exists.
void BlackPalette() {}
void InitialPalette() {}
