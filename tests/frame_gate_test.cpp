// The gate that holds frames for a terminal drawing images: one frame a
// DA1 answer, the frames in between dropped and counted, never queued, on
// a clock of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/frame_gate.h"

namespace {

constexpr int64_t kMs = 1000000;

struct Gated {
    int64_t now = 0;
    host::FrameGate gate{true, [this] { return now; }};
    std::string out;
    int sent = 0;
    // The program's side: a frame is offered, and goes out when it may.
    void Frame() {
        if (gate.Offer()) Send();
    }
    void Send() {
        out += "<frame>";
        gate.Sent(out);
        ++sent;
    }
    // The loop's side, on an answer or a wake-up.
    void Look() {
        if (gate.Ready()) Send();
    }
};

TEST(FrameGate, OneFrameAnAnswerTheNewestOnlyAndTheRestCounted) {
    Gated g;
    g.Frame();
    EXPECT_EQ(g.out, "<frame>\x1b[c") << "each frame is followed by the query";
    // Three more frames before the answer: the newest waits, two are dropped.
    for (int i = 0; i < 3; ++i) g.Frame();
    EXPECT_EQ(g.sent, 1);
    EXPECT_EQ(g.gate.Dropped(), 2u);
    g.Look();
    EXPECT_EQ(g.sent, 1) << "no answer yet";
    g.gate.Answered();
    g.Look();
    EXPECT_EQ(g.sent, 2) << "the answer lets the waiting frame out";
    EXPECT_EQ(g.out, "<frame>\x1b[c<frame>\x1b[c");
    g.Look();
    EXPECT_EQ(g.sent, 2) << "one frame waited, one went";
    // Answered before the next frame: it goes at once, nothing dropped.
    g.gate.Answered();
    g.Frame();
    EXPECT_EQ(g.sent, 3);
    EXPECT_EQ(g.gate.Dropped(), 2u);
    // A frame that waits alone is shown late, not dropped.
    g.Frame();
    g.gate.Answered();
    g.Look();
    EXPECT_EQ(g.sent, 4);
    EXPECT_EQ(g.gate.Dropped(), 2u);
    EXPECT_EQ(g.gate.Overdue(), 0u);
}

TEST(FrameGate, AnAnswerThatNeverComesOpensTheGateWhenOverdue) {
    Gated g;
    g.now = 5 * kMs;
    EXPECT_EQ(g.gate.Deadline(), INT64_MAX) << "open";
    g.Frame();
    const int64_t due = 5 * kMs + host::FrameGate::kAnswerTimeoutMs * kMs;
    EXPECT_EQ(g.gate.Deadline(), due);
    g.now = 6 * kMs;
    g.Frame();
    EXPECT_EQ(g.gate.Deadline(), due) << "from the query, not the frame waiting";
    g.now = due - 1;
    g.Look();
    EXPECT_EQ(g.sent, 1);
    g.now = due;
    g.Look();
    EXPECT_EQ(g.sent, 2) << "overdue: the waiting frame goes";
    EXPECT_EQ(g.gate.Overdue(), 1u);
    // The gate asks again after that frame and waits for its answer.
    g.now += kMs;
    g.Frame();
    EXPECT_EQ(g.sent, 2);
    g.gate.Answered();
    g.Look();
    EXPECT_EQ(g.sent, 3);
    EXPECT_EQ(g.gate.Dropped(), 0u);
}

TEST(FrameGate, ATerminalThatDoesNotAnswerIsNotAsked) {
    int64_t now = 0;
    host::FrameGate gate(false, [&] { return now; });
    std::string out;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(gate.Offer());
        gate.Sent(out);
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(gate.Dropped(), 0u);
    EXPECT_FALSE(gate.Ready());
    EXPECT_EQ(gate.Deadline(), INT64_MAX);
}

TEST(FrameGate, OnlyDa1AnswersCount) {
    const std::pair<const char*, bool> cases[] = {
        {"\x1b[?62;4;22c", true},                                     // xterm -ti vt340: sixel is attribute 4
        {"\x1b[?1;2c", true},                                         // a VT100 with advanced video
        {"\x1b[?65;1;9;4;6;22c", true}, {"\x1b[>1;4000;29c", false},  // DA2
        {"\x1b[?1070;2$y", false},                                    // DECRPM
        {"\x1b[?1;0;256S", false},                                    // XTSMGRAPHICS
        {"\x1b[?62;4;22", false},                                     // not finished
        {"\x1b[?6x2c", false},          {"\x1bP>|kitty(0.26.5)\x1b\\", false}, {"\x1b_Gi=31;OK\x1b\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host::IsDa1Answer(c.first), c.second) << c.first + 1;
}

}  // namespace
