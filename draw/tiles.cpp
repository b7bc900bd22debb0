#include "draw/tiles.h"

// Placeholder until the tiles are drawn.
void DrawTileGrid() {}
