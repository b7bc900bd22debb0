#include "draw/emblem.h"

// Placeholder until the emblem is drawn.
void DrawLargeEmblem() {}
