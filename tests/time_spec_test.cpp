// The one syntax of machine-time options: seconds since power-on, exact to
// the tick, or a frame number with f.
#include <gtest/gtest.h>

#include "host/launcher/options.h"
#include "host/launcher/time_spec.h"
#include "machine/timing.h"

namespace {

TEST(TimeSpec, SecondsAndFramesAreReadExactly) {
    const struct {
        const char* text;
        bool isFrame;
        int64_t value;  // ticks or frames
        int64_t ticks;
    } cases[] = {
        {"0", false, 0, 0},
        {"12.5", false, 314687500, 314687500},
        {"0.000000040", false, 1, 1},  // 1.007 ticks: to the nearest
        {"0.00000002", false, 1, 1},   // 0.5035 ticks rounds up
        {"0.00000001", false, 0, 0},   // 0.25 ticks rounds down
        {".5", false, 12587500, 12587500},
        {"1.999999999", false, 50350000, 50350000},  // 50349999.97 ticks
        {"100000000", false, 100000000 * pc::kTicksPerSecond, 100000000 * pc::kTicksPerSecond},
        {"0f", true, 0, 0},
        {"1f", true, 1, pc::kRetraceStart},
        {"700f", true, 700, pc::kRetraceStart + 699 * pc::kTicksPerFrame},
        {"4000000000f", true, 4000000000LL, pc::RetraceStartTime(4000000000u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host::TimeSpec spec;
        std::string error;
        ASSERT_TRUE(host::ParseTimeSpec(c.text, spec, error)) << error;
        EXPECT_EQ(spec.isFrame, c.isFrame);
        EXPECT_EQ(spec.value, c.value);
        EXPECT_EQ(spec.Ticks(), c.ticks);
    }
}

TEST(TimeSpec, MalformedTimesAreRefusedWithTheForms) {
    for (const char* text : {"", ".", "1.", "f", "-1", "+2", "1e3", "12.5f", "1.0000000001", "100000001", "4000000001f",
                             "1 ", " 1", "0x10", "1:00", "5F", "1..2"}) {
        SCOPED_TRACE(text);
        host::TimeSpec spec;
        std::string error;
        EXPECT_FALSE(host::ParseTimeSpec(text, spec, error));
        EXPECT_NE(error.find("700f"), std::string::npos) << error;
    }
}

// Every option that takes seconds reads them as --start-at does, to the
// nearest tick: --limit, the times of --keys and a span's seconds agree.
TEST(TimeSpec, EveryOptionOfSecondsRoundsToTheNearestTick) {
    const struct {
        const char* seconds;
        int64_t ticks;
    } cases[] = {
        {"0.00000006", 2},  // 1.5105 ticks: up, where cutting off would give 1
        {"0.00000001", 0},  // 0.25 ticks: down
        {"1.999999999", 50350000},
        {"2.5", 62937500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string s = c.seconds;
        host::HostOptions o;
        std::string error;
        ASSERT_TRUE(host::ParseHostOptions(
            {"--limit=" + s, "--keys=" + s + ":x", "--start-at=" + s, "--record=a.gif", "--record-from=" + s}, o,
            error))
            << error;
        EXPECT_EQ(o.limit, c.ticks) << "--limit";
        ASSERT_EQ(o.machine.keys.size(), 1u);
        EXPECT_EQ(o.machine.keys[0].time, c.ticks) << "--keys";
        EXPECT_EQ(o.startAt.Ticks(), c.ticks) << "--start-at";
        ASSERT_TRUE(o.record.from.has_value());
        EXPECT_EQ(o.record.from->Ticks(), c.ticks) << "--record-from";
    }
}

}  // namespace
