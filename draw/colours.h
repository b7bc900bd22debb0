// The colour numbers the picture is drawn with; the palette gives them their
// values.
#pragma once

#include <stdint.h>

enum : uint8_t {
    FirstRowColour = 1,       // the emblem's top row; the row r below it: 1 + r
    FirstColumnColour = 57,   // the tiles' columns, 57 to 101
    LastColumnColour = 101,
    ShapeColour = 102,        // every shape is first drawn in it
    FirstShadowColour = 103,  // shadow depth d in 102 + d
};
