// The four kinds of stripe segment.
#pragma once

#include <stdint.h>

// Added to every coordinate a segment hands on: 0 for the emblem itself,
// 1 to 4 for its shadow passes.
extern uint16_t ShadowDepth;
