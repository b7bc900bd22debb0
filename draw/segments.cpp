#include "draw/segments.h"

uint16_t ShadowDepth;
