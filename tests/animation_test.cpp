// The animation phase on the emulated PC, in virtual time: how the ramps
// move, which upload each step uses, the pace, and the head values of whole
// runs of the program.
#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "host/launcher/run.h"
#include "machine/machine.h"
#include "palette/animation.h"
#include "palette/working_palette.h"
#include "test_support.h"

namespace {

using Rgb = std::array<int, 3>;
using Image = std::array<uint8_t, 321>;

Rgb EntryOf(const Image& image, int k) { return {image[3 * k], image[3 * k + 1], image[3 * k + 2]}; }

using testing_support::EventsOf;

// One animation step as the DAC saw it: its writes (in the list they were
// grouped from) and the table after them.
struct Step {
    std::vector<const pc::TraceEvent*> writes;
    Image dac;
};

// Groups DAC writes into steps: a step ends with a write that reaches entry
// 106, or with a row-ramp write that no second half follows in the next
// retrace.
std::vector<Step> StepsOf(const std::vector<pc::TraceEvent>& writes, size_t from, Image dac) {
    std::vector<Step> steps;
    Step current;
    for (size_t i = from; i < writes.size(); ++i) {
        const pc::TraceEvent* e = &writes[i];
        for (size_t b = 0; b < e->rgb.size() && e->first * 3 + b < 321; ++b) dac[e->first * 3 + b] = e->rgb[b];
        current.writes.push_back(e);
        bool reachesEnd = e->first * 3 + static_cast<int>(e->rgb.size()) >= 321;
        bool secondHalfNext = i + 1 < writes.size() && writes[i + 1].first == 57;
        if (reachesEnd || !secondHalfNext) {
            current.dac = dac;
            steps.push_back(current);
            current = Step();
        }
    }
    return steps;
}

// ---------------------------------------------------------------------------
// One phase at a time
// ---------------------------------------------------------------------------

class PhaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = testing_support::InstallFreshMachine(pc::MachineConfig(), false);
        TimedRun = false;
        WaitCycles = 0;
        TileMode = 1;
        SlowShift = false;
        InitialPalette();
        machine_->FlushDacWrite();  // the start is not part of the phase
        machine_->GetTrace().Record(true);
        memcpy(start_.data(), WorkingPalette, 321);
    }

    std::vector<Step> Run(int16_t r, int16_t g, int16_t b) {
        RunPhase(r, g, b);
        machine_->FlushDacWrite();
        writes_ = EventsOf(*machine_, pc::EventKind::Dac);
        return StepsOf(writes_, 0, start_);
    }

    testing_support::FreshMachine machine_;
    std::vector<pc::TraceEvent> writes_;  // what the steps point into
    Image start_;
};

TEST_F(PhaseTest, RampsShiftByOneEntryBeforeTheHeadsChange) {
    std::vector<Step> steps = Run(1, 0, 0);
    ASSERT_EQ(steps.size(), 256u);
    const int floors[2][3] = {{0, 0, 24}, {0, 0, 0}};
    Image previous = start_;
    for (size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE(s);
        const Image& now = steps[s].dac;
        for (int k = 2; k <= 56; ++k) ASSERT_EQ(EntryOf(now, k), EntryOf(previous, k - 1)) << "row entry " << k;
        for (int k = 58; k <= 101; ++k) ASSERT_EQ(EntryOf(now, k), EntryOf(previous, k - 1)) << "column entry " << k;
        // Entries that nothing animates.
        ASSERT_EQ(EntryOf(now, 0), EntryOf(start_, 0));
        for (int k = 102; k <= 106; ++k) ASSERT_EQ(EntryOf(now, k), EntryOf(start_, k));
        // Heads move at most one unit per channel and stay in range.
        int h = 0;
        for (int head : {1, 57}) {
            for (int c = 0; c < 3; ++c) {
                int was = EntryOf(previous, head)[c], is = EntryOf(now, head)[c];
                ASSERT_LE(std::abs(is - was), 1);
                ASSERT_GE(is, floors[h][c]);
                ASSERT_LE(is, 63);
            }
            ++h;
        }
        previous = now;
    }
    // The working table ends as the last upload showed it.
    EXPECT_EQ(0, memcmp(WorkingPalette, steps.back().dac.data(), 321));
}

TEST_F(PhaseTest, HeadsStopAtTheCeilingAndAtTheirFloors) {
    // Both heads already full white when a white phase begins.
    for (int c = 0; c < 3; ++c) WorkingPalette[3 + c] = WorkingPalette[57 * 3 + c] = 63;
    memcpy(start_.data(), WorkingPalette, 321);
    std::vector<Step> steps = Run(1, 1, 1);
    ASSERT_EQ(steps.size(), 256u);

    struct Expect {
        int step;
        Rgb row, column;
    } expected[] = {
        {0, {63, 63, 63}, {63, 63, 63}},   // rising at the ceiling: no change
        {63, {63, 63, 63}, {63, 63, 63}},  // white has no channel for the tiles
        {64, {62, 62, 62}, {63, 63, 63}},  {102, {24, 24, 24}, {63, 63, 63}},
        {103, {23, 23, 24}, {63, 63, 63}},                                   // blue stops at the background's 24
        {126, {0, 0, 24}, {63, 63, 63}},   {127, {0, 0, 24}, {63, 63, 63}},  // falling at the floor: no change
        {195, {0, 0, 24}, {63, 63, 63}},   {196, {0, 0, 24}, {62, 62, 62}},
        {255, {0, 0, 24}, {3, 3, 3}},  // 60 falling steps from 63
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.step);
        EXPECT_EQ(EntryOf(steps[e.step].dac, 1), e.row);
        EXPECT_EQ(EntryOf(steps[e.step].dac, 57), e.column);
    }
}

struct UploadCase {
    bool slowShift;
    int16_t tileMode;
    int16_t r, g, b;
    size_t steps;
    std::vector<size_t> bytesPerStep;  // data bytes of each write of a step
};

class UploadChoiceTest : public PhaseTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadChoiceTest, EachStepUsesTheUploadThatTheSettingsChoose) {
    const UploadCase& c = GetParam();
    SlowShift = c.slowShift;
    TileMode = c.tileMode;
    RunPhase(c.r, c.g, c.b);
    machine_->FlushDacWrite();

    const std::vector<pc::TraceEvent> writes = EventsOf(*machine_, pc::EventKind::Dac);
    size_t perStep = c.bytesPerStep.size();
    ASSERT_EQ(writes.size(), c.steps * perStep);
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(writes[i].rgb.size(), c.bytesPerStep[i % perStep]);
        ASSERT_EQ(writes[i].first, i % perStep == 0 ? 0 : 57);
        ASSERT_EQ(writes[i].time, pc::RetraceStartTime(writes[i].frame));
        if (i > 0) {
            ASSERT_EQ(writes[i].frame, writes[i - 1].frame + 1) << "one retrace per write";
        }
    }
    const std::vector<pc::TraceEvent> delays = EventsOf(*machine_, pc::EventKind::Delay);
    EXPECT_EQ(delays.size(), c.steps);

    // Static tiles in white: the column ramp has nothing to do all phase.
    if (c.steps == 128) {
        EXPECT_EQ(0, memcmp(WorkingPalette + 171, start_.data() + 171, 150));
    }
}

const std::vector<size_t> kAll = {321};
const std::vector<size_t> kSplit = {171, 150};
const std::vector<size_t> kRows = {171};

INSTANTIATE_TEST_SUITE_P(
    Settings, UploadChoiceTest,
    ::testing::Values(UploadCase{false, 1, 1, 1, 1, 256, kAll}, UploadCase{true, 1, 1, 1, 1, 256, kSplit},
                      UploadCase{false, 0, 1, 1, 1, 128, kAll}, UploadCase{true, 0, 1, 1, 1, 128, kRows},
                      UploadCase{true, 4, 1, 1, 1, 128, kRows}, UploadCase{true, 5, 1, 1, 1, 128, kRows},
                      UploadCase{true, 5, 1, 0, 0, 256, kRows}, UploadCase{false, 4, 0, 1, 0, 256, kAll},
                      UploadCase{true, 6, 0, 0, 1, 256, kSplit}, UploadCase{true, 8, 1, 1, 1, 256, kSplit}));

// ---------------------------------------------------------------------------
// The whole program
// ---------------------------------------------------------------------------

struct ProgramRun {
    std::unique_ptr<pc::Machine> machine;
    int exitCode = -1;
    std::vector<pc::TraceEvent> dacWrites;  // what the steps point into
    std::vector<Step> steps;                // animation steps only
};

// Runs the program through the launcher, headless, in virtual time from
// 12:00:00, until it exits.
ProgramRun RunProgramWith(const std::vector<std::string>& programArgs, const std::string& model = "FC") {
    std::vector<std::string> args = {"--display=none", "--time=12:00:00", "--model=" + model};
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    host::InProcessRun launched = host::RunInProcess(args);
    ProgramRun run;
    run.exitCode = launched.status;
    run.machine = std::move(launched.machine);
    if (!run.machine) return run;
    const std::vector<pc::TraceEvent>& writes = run.dacWrites = EventsOf(*run.machine, pc::EventKind::Dac);
    // The black and the first visible palette come first, two halves each.
    if (writes.size() < 4) return run;
    Image dac{};
    for (int i = 0; i < 4; ++i) memcpy(dac.data() + writes[i].first * 3, writes[i].rgb.data(), writes[i].rgb.size());
    run.steps = StepsOf(writes, 4, dac);
    return run;
}

struct HeadRow {
    Rgb row[4], column[4];  // at the end of stages 1 to 4
};

// With the tiles moving, from the first visible palette on.
const HeadRow kFirstCycle[4] = {
    {{{63, 63, 63}, {0, 0, 24}, {0, 0, 24}, {0, 0, 24}}, {{0, 0, 0}, {0, 0, 0}, {63, 63, 63}, {3, 3, 3}}},  // white
    {{{63, 0, 24}, {0, 0, 24}, {0, 63, 63}, {0, 3, 24}}, {{3, 63, 63}, {3, 0, 0}, {63, 0, 0}, {3, 0, 0}}},  // red
    {{{0, 63, 24}, {0, 0, 24}, {63, 0, 63}, {3, 0, 24}}, {{63, 0, 63}, {0, 0, 0}, {0, 63, 0}, {0, 3, 0}}},  // green
    {{{3, 0, 63}, {3, 0, 24}, {63, 63, 24}, {3, 3, 24}}, {{63, 63, 0}, {0, 0, 0}, {0, 0, 63}, {0, 0, 3}}},  // blue
};

void ExpectHeadTable(const ProgramRun& run, int cycle, const HeadRow (&table)[4]) {
    const int stageEnds[4] = {63, 127, 195, 255};
    for (int phase = 0; phase < 4; ++phase) {
        for (int stage = 0; stage < 4; ++stage) {
            size_t step = static_cast<size_t>((cycle * 4 + phase) * 256 + stageEnds[stage]);
            SCOPED_TRACE("cycle " + std::to_string(cycle + 1) + " phase " + std::to_string(phase + 1) + " stage " +
                         std::to_string(stage + 1));
            ASSERT_LT(step, run.steps.size());
            EXPECT_EQ(EntryOf(run.steps[step].dac, 1), table[phase].row[stage]);
            EXPECT_EQ(EntryOf(run.steps[step].dac, 57), table[phase].column[stage]);
        }
    }
}

TEST(ProgramAnimation, HeadValuesAtTheEndOfEachStageOverTwoCycles) {
    // 2048 steps at one per frame take 29.2 s; D40 ends at 43 s.
    ProgramRun run = RunProgramWith({"D40"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(run.steps.size(), 2048u);

    ExpectHeadTable(run, 0, kFirstCycle);
    // The blue phase leaves 3 in the column head's blue, which the tiles'
    // channel-free white stages then keep.
    HeadRow second[4];
    memcpy(second, kFirstCycle, sizeof second);
    second[0].column[0] = {0, 0, 3};
    second[0].column[1] = {0, 0, 3};
    ExpectHeadTable(run, 1, second);
}

TEST(ProgramAnimation, SingleUploadRunsOneStepPerFrameAndNeverTouchesTheUpperDac) {
    ProgramRun run = RunProgramWith({"D10"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GT(run.steps.size(), 800u);  // about 13 s of frames
    for (size_t s = 0; s < run.steps.size(); ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(run.steps[s].writes.size(), 1u);
        const pc::TraceEvent* e = run.steps[s].writes[0];
        ASSERT_EQ(e->first, 0);
        ASSERT_EQ(e->rgb.size(), 321u);
        ASSERT_EQ(e->time, pc::RetraceStartTime(e->frame));
        if (s > 0) {
            ASSERT_EQ(e->frame, run.steps[s - 1].writes[0]->frame + 1);
        }
    }
}

TEST(ProgramAnimation, TheStopCheckComesFirstInEveryStep) {
    // Typed ahead while the picture is drawn: one key is taken per step, and
    // the ESC ends the run at the start of the step that takes it.
    struct {
        const char* keys;
        size_t stepsUploaded;
    } cases[] = {{"--keys=0:ESC", 0}, {"--keys=0:A,0:B,0:ESC", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ProgramRun run = RunProgramWith({c.keys, "D"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.steps.size(), c.stepsUploaded);
    }
}

struct ProgramUploadCase {
    std::vector<std::string> args;
    std::string model;
    std::vector<size_t> bytesPerStep;
};

class ProgramUploadTest : public ::testing::TestWithParam<ProgramUploadCase> {};

TEST_P(ProgramUploadTest, WritesOnlyTheChosenHalvesInConsecutiveRetraces) {
    const ProgramUploadCase& c = GetParam();
    ProgramRun run = RunProgramWith(c.args, c.model);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GT(run.steps.size(), 100u);
    for (const pc::TraceEvent& e : run.dacWrites) {
        ASSERT_TRUE(e.rgb.size() == 321 || e.rgb.size() == 171 || e.rgb.size() == 150) << e.rgb.size();
        ASSERT_LE(e.first * 3 + static_cast<int>(e.rgb.size()), 321) << "an entry above 106 written";
    }
    for (size_t s = 0; s < run.steps.size(); ++s) {
        SCOPED_TRACE(s);
        const Step& step = run.steps[s];
        ASSERT_EQ(step.writes.size(), c.bytesPerStep.size());
        for (size_t w = 0; w < step.writes.size(); ++w) {
            ASSERT_EQ(step.writes[w]->rgb.size(), c.bytesPerStep[w]);
            if (w > 0) {
                ASSERT_EQ(step.writes[w]->frame, step.writes[w - 1]->frame + 1);
            }
        }
        if (s > 0) {
            ASSERT_EQ(step.writes[0]->frame, run.steps[s - 1].writes.back()->frame + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ProgramUploadTest,
                         ::testing::Values(ProgramUploadCase{{"D10"}, "FC", kAll},
                                           ProgramUploadCase{{"D10", "L5"}, "FC", kAll},
                                           ProgramUploadCase{{"D10"}, "F8", kSplit},
                                           ProgramUploadCase{{"D10", "S"}, "FC", kSplit},
                                           ProgramUploadCase{{"D10", "L0", "S"}, "FC", kRows},
                                           ProgramUploadCase{{"D10", "L4"}, "F8", kRows}));

// A frame is 14.268 ms, so w x 16 ms ends 1.121 w frames after a retrace,
// never inside one for w up to 10; the next upload takes the retrace after.
struct PaceCase {
    int16_t waitCycles;
    uint32_t framesPerStep;  // with the single upload; the split takes one more
};

class ProgramPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(ProgramPaceTest, StepPeriodIsTheDelayRoundedUpToTheNextRetrace) {
    const PaceCase& c = GetParam();
    for (bool split : {false, true}) {
        std::vector<std::string> args = {"D10", "W" + std::to_string(c.waitCycles)};
        if (split) args.push_back("S");
        SCOPED_TRACE(args[1] + (split ? " S" : ""));
        ProgramRun run = RunProgramWith(args);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_GT(run.steps.size(), 50u);
        uint32_t expected = c.framesPerStep + (split ? 1 : 0);
        for (size_t s = 1; s < run.steps.size(); ++s)
            ASSERT_EQ(run.steps[s].writes[0]->frame - run.steps[s - 1].writes[0]->frame, expected) << "step " << s;
        const std::vector<pc::TraceEvent> delays = EventsOf(*run.machine, pc::EventKind::Delay);
        ASSERT_GE(delays.size(), run.steps.size());
        for (const pc::TraceEvent& d : delays) ASSERT_EQ(d.value, c.waitCycles * 16);
    }
}

INSTANTIATE_TEST_SUITE_P(WaitCycles, ProgramPaceTest,
                         ::testing::Values(PaceCase{0, 1}, PaceCase{1, 2}, PaceCase{2, 3}, PaceCase{3, 4},
                                           PaceCase{4, 5}, PaceCase{5, 6}, PaceCase{6, 7}, PaceCase{7, 8},
                                           PaceCase{8, 9}, PaceCase{9, 11}, PaceCase{10, 12}));

}  // namespace
