// The large emblem: three glyphs cut into eight stripes of seven rows, with
// a four-step shadow, its 56 rows later recoloured 1 to 56 from the top.
#pragma once

#include <stdint.h>

enum SegmentKind : uint8_t { KindBar, KindSlant, KindCurve3, KindCurve6 };

// One stripe segment: its kind, its first row and its x parameters in the
// order the kind's operation takes them (left, right for a bar; top left,
// top right, bottom right, bottom left for a slant; left, then the right
// edge's points for the curves).
struct StripeSegment {
    SegmentKind kind;
    uint16_t top;
    uint16_t x[8];
};

enum : uint16_t {
    EmblemSegmentCount = 38,
    StripeCount = 8,
    StripeHeight = 7,
    FirstStripeRow = 51,
    StripePitch = 13,
    EmblemLeft = 15,
    EmblemRight = 297,
};

extern const StripeSegment EmblemSegments[EmblemSegmentCount];

// Draws one segment with its kind's operation at the current ShadowDepth.
void DrawSegment(const StripeSegment& segment, uint8_t colour);
// Draws `count` segments of `list` in order.
void DrawSegmentList(const StripeSegment* list, uint16_t count, uint8_t colour);
// Draws every entry of EmblemSegments in list order.
void DrawEmblem(uint8_t colour);
// Gives every emblem pixel still in TileColour its row's colour, 1 to 56.
void ColourStripes();
// The emblem, its row colours and its shadow, on the empty picture.
void DrawLargeEmblem();
// The same sequence on any list of segments lying within the emblem's box.
void DrawLargeEmblemFrom(const StripeSegment* list, uint16_t count);
