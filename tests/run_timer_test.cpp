// The stop conditions: ESC, other keys, and the end of a timed run.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using testing_support::EventsOf;

// Seconds of the day at a machine time, for a run started at `start`.
int64_t SecondsAt(int64_t startSeconds, int64_t ticks) { return startSeconds + ticks / pc::kTicksPerSecond; }

TEST(TimedRun, EndsAtTheFirstStepThreeOrMoreSecondsPastTheStartPlusN) {
    const struct {
        const char* time;
        const char* option;
        int64_t start;
        int64_t endAt;  // first seconds count that ends the run
    } cases[] = {
        {"--time=12:00:00", "D0", 43200, 43203},
        {"--time=12:00:00.99", "D0", 43200, 43203},
        {"--time=12:00:00", "D5", 43200, 43208},
        {"--time=12:00:00", "D10", 43200, 43213},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " " + c.option);
        host::InProcessRun run = host::RunInProcess({c.time, c.option});
        ASSERT_EQ(run.status, 0) << run.err;
        auto clock = EventsOf(*run.machine, pc::EventKind::Int21);
        std::vector<int64_t> reads;
        for (const pc::TraceEvent& e : clock)
            if (e.ax == 0x2C00) reads.push_back(e.time);
        ASSERT_GE(reads.size(), 3u);
        int64_t offset = std::string(c.time).size() > 15 ? pc::kTicksPerSecond * 99 / 100 : 0;
        // The last clock reading ended the run; the one before did not.
        EXPECT_EQ(SecondsAt(c.start, reads.back() + offset), c.endAt);
        EXPECT_LT(SecondsAt(c.start, reads[reads.size() - 2] + offset), c.endAt);
        auto exits = EventsOf(*run.machine, pc::EventKind::Exit);
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(exits[0].value, 0);
        EXPECT_EQ(exits[0].time, reads.back());
    }
}

TEST(TimedRun, AnEndTimePastMidnightIsNeverReached) {
    for (const char* args : {"D120", "D0"}) {
        SCOPED_TRACE(args);
        const char* time = std::string(args) == "D0" ? "--time=23:59:58" : "--time=23:59:00";
        host::InProcessRun run = host::RunInProcess({time, "--limit=150", args});
        EXPECT_EQ(run.status, host::kStatusLimit);
        EXPECT_NE(run.err.find("--limit"), std::string::npos);
        EXPECT_TRUE(EventsOf(*run.machine, pc::EventKind::Exit).empty());
        // The limit still put the video state back.
        EXPECT_EQ(run.machine->Mode(), 3);
    }
}

TEST(StopCheck, WithoutATimedRunTheClockIsReadOnceAndOnlyEscEnds) {
    host::InProcessRun run = host::RunInProcess({"--keys=1:a,1.5:F2,2:ESC", "D"});
    ASSERT_EQ(run.status, 0);
    int clockReads = 0;
    for (const pc::TraceEvent& e : EventsOf(*run.machine, pc::EventKind::Int21)) clockReads += e.ax == 0x2C00;
    EXPECT_EQ(clockReads, 1);
    std::vector<int> keys;
    for (const pc::TraceEvent& e : EventsOf(*run.machine, pc::EventKind::Key)) keys.push_back(e.value);
    EXPECT_EQ(keys, (std::vector<int>{'a', 0, 0x3C, 27}));
    auto exits = EventsOf(*run.machine, pc::EventKind::Exit);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_GE(exits[0].time, 2 * pc::kTicksPerSecond);
    EXPECT_LT(exits[0].time, 2 * pc::kTicksPerSecond + pc::kTicksPerFrame * 4);
}

TEST(StopCheck, KeysTypedAheadAreTakenOnePerStep) {
    host::InProcessRun run = host::RunInProcess({"--keys=1:a,1:b,1:ESC", "D"});
    ASSERT_EQ(run.status, 0);
    auto keys = EventsOf(*run.machine, pc::EventKind::Key);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_LT(keys[0].time, keys[1].time);
    EXPECT_LT(keys[1].time, keys[2].time);
    EXPECT_EQ(keys[2].value, 27);
}

}  // namespace
