// The four segment kinds: their filled shapes row by row, the shadow offset
// on every coordinate, the five fill runs, and a second pass that adds only
// outline.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "draw/segments.h"
#include "draw_picture_support.h"

namespace {

using draw_support::Points;
using draw_support::RowRun;
using draw_support::Union;

class Segments : public draw_support::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        ShadowDepth = 0;
    }
    void TearDown() override { ShadowDepth = 0; }
};

// Rows from `top` down, each given by its first and last x.
Points Rows(int top, const std::vector<std::pair<int, int>>& runs) {
    Points out;
    for (size_t i = 0; i < runs.size(); ++i) out = Union(out, RowRun(top + (int)i, runs[i].first, runs[i].second));
    return out;
}

TEST_F(Segments, EachKindFillsItsOutlineRowByRow) {
    struct Case {
        const char* name;
        uint16_t depth;
        std::function<void()> draw;
        Points expected;
    };
    const Case cases[] = {
        {"bar", 0, [] { BarSegment(10, 20, 14, 7); },
         Rows(20, {{10, 14}, {10, 14}, {10, 14}, {10, 14}, {10, 14}, {10, 14}, {10, 14}})},
        {"bar at depth 2", 2, [] { BarSegment(10, 20, 14, 7); },
         Rows(22, {{12, 16}, {12, 16}, {12, 16}, {12, 16}, {12, 16}, {12, 16}, {12, 16}})},
        {"slant", 0, [] { SlantSegment(10, 20, 20, 23, 13, 7); },
         Rows(20, {{10, 20}, {11, 20}, {11, 21}, {12, 21}, {12, 22}, {13, 22}, {13, 23}})},
        {"slant at depth 3", 3, [] { SlantSegment(10, 20, 20, 23, 13, 7); },
         Rows(23, {{13, 23}, {14, 23}, {14, 24}, {15, 24}, {15, 25}, {16, 25}, {16, 26}})},
        {"curve3", 0, [] { Curve3Segment(10, 20, 20, 22, 23, 23, 7); },
         Rows(20, {{10, 20}, {10, 21}, {10, 22}, {10, 22}, {10, 23}, {10, 23}, {10, 23}})},
        {"curve6", 0, [] { Curve6Segment(10, 20, 20, 21, 22, 23, 23, 22, 21, 7); },
         Rows(20, {{10, 20}, {10, 21}, {10, 22}, {10, 23}, {10, 23}, {10, 22}, {10, 21}})},
        {"curve6 at depth 1", 1, [] { Curve6Segment(10, 20, 20, 21, 22, 23, 23, 22, 21, 7); },
         Rows(21, {{11, 21}, {11, 22}, {11, 23}, {11, 24}, {11, 24}, {11, 23}, {11, 22}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ShadowDepth = c.depth;
        c.draw();
        EXPECT_EQ(Holding(7), c.expected);
        EXPECT_EQ(Holding(-1).size(), c.expected.size());
    }
}

TEST_F(Segments, ABarFillsWithFiveRunsOfItsInside) {
    // With the seed already coloured the fill cannot start: what is left
    // is the outline, and the rest is what the fill wrote.
    Pixel(11, 21) = 9;
    BarSegment(10, 20, 14, 7);
    Points outline = Holding(7);
    Fresh();
    BarSegment(10, 20, 14, 7);
    Points filled;
    for (const auto& p : Holding(7))
        if (!outline.count(p)) filled.insert(p);
    EXPECT_EQ(filled, Rows(21, {{11, 13}, {11, 13}, {11, 13}, {11, 13}, {11, 13}}));
}

TEST_F(Segments, AShadowPassAddsOnlyTheMovedOutlineOnTheBackground) {
    BarSegment(10, 20, 14, 7);
    ShadowDepth = 1;
    BarSegment(10, 20, 14, 8);
    Points added = RowRun(27, 11, 15);
    for (int y = 21; y <= 26; ++y) added.insert({15, y});
    EXPECT_EQ(Holding(8), added);
    EXPECT_EQ(Holding(7), Rows(20, {{10, 14}, {10, 14}, {10, 14}, {10, 14}, {10, 14}, {10, 14}, {10, 14}}));
}

TEST_F(Segments, ColouredPixelsUnderASegmentKeepTheirColour) {
    // On the outline they stand in for it; inside, a run stops at them.
    Pixel(15, 20) = 3;  // top edge
    Pixel(10, 22) = 3;  // left edge
    Pixel(21, 24) = 3;  // inside, right of the seed's column
    Curve3Segment(10, 20, 20, 22, 23, 23, 7);
    EXPECT_EQ(At(15, 20), 3);
    EXPECT_EQ(At(10, 22), 3);
    EXPECT_EQ(At(21, 24), 3);
    Points shape = Rows(20, {{10, 20}, {10, 21}, {10, 22}, {10, 22}, {10, 20}, {10, 23}, {10, 23}});
    shape.erase({15, 20});
    shape.erase({10, 22});
    shape.insert({23, 24});  // the right edge's own pixel beyond it
    EXPECT_EQ(Holding(7), shape);
}

}  // namespace
