// The large emblem with its stepped shadow.
#pragma once

void DrawLargeEmblem();
