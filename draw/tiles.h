// The 6 x 8 grid of small emblems and their colouring.
#pragma once

void DrawTileGrid();
