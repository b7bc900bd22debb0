// Pause, frame step, animation step and speed as mappings of machine time
// onto a fake host clock that the test drives, and what the status line
// derives from the program's uploads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/launcher/options.h"
#include "host/launcher/run.h"
#include "host/launcher/session.h"
#include "host/launcher/time_spec.h"
#include "host/record/snapshot.h"
#include "host/screen/colour.h"
#include "host/screen/colour_table_view.h"
#include "host/screen/screen.h"
#include "host/screen/text_picture.h"
#include "host/screen/watch_state.h"
#include "host/terminal/watch_cells.h"
#include "host/window/window_watch.h"
#include "machine/host_clock.h"
#include "machine/machine.h"
#include "platform/video_state.h"

namespace {

constexpr int64_t kMs = 1000000;  // host nanoseconds
constexpr int64_t kSecond = 1000 * kMs;

// Host time moves only when the machine sleeps, and it wakes exactly on time.
class FakeHostClock : public pc::HostClock {
public:
    int64_t Now() override { return now; }
    void SleepUntil(int64_t deadline) override {
        if (deadline == INT64_MAX) throw std::runtime_error("slept for ever");
        if (deadline > now) now = deadline;
    }
    int64_t now = 5 * kSecond;
};

// A person at the launcher's keys: each action at its host time.
struct TimedAction {
    int64_t at;
    host::WatchAction action;
    int64_t seekTo = -1;  // instead of the action: a seek to this machine time
    uint8_t key = 0;      // instead of the action: this key typed, as a frontend types it
};

class ScriptedFrontend : public pc::Frontend {
public:
    ScriptedFrontend(FakeHostClock& clock, std::vector<TimedAction> actions)
        : clock_(clock), actions_(std::move(actions)) {}
    void Wait(int64_t deadline, bool) override {
        if (next_ < actions_.size() && actions_[next_].at <= deadline) {
            clock_.now = std::max(clock_.now, actions_[next_].at);
            if (watch) {
                // Where the PC's clock stands (the program may be in the
                // middle of a wait that it has not come out of).
                machineTimes.push_back(watch_machine->Clock().MachineAt(clock_.now));
                if (actions_[next_].seekTo >= 0) {
                    watch_machine->SeekTo(actions_[next_].seekTo);
                } else if (actions_[next_].key) {
                    watch_machine->TypeKey(actions_[next_].key, actions_[next_].key == 0x1B ? 0x01 : 0);
                    watch->KeyTyped(actions_[next_].key);
                } else
                    watch->Apply(actions_[next_].action);
                const uint8_t* dac = watch_machine->Dac();
                dacs.emplace_back(dac, dac + pc::kDacBytes);
            }
            ++next_;
            return;
        }
        clock_.SleepUntil(deadline);
    }
    host::WatchState* watch = nullptr;
    pc::Machine* watch_machine = nullptr;
    // The machine time when each action came, and the DAC then (as the
    // action found it).
    std::vector<int64_t> machineTimes;
    std::vector<std::vector<uint8_t>> dacs;

private:
    FakeHostClock& clock_;
    std::vector<TimedAction> actions_;
    size_t next_ = 0;
};

class StopAt : public pc::Listener {
public:
    explicit StopAt(int64_t time) : time_(time) {}
    int64_t NextTime() const override { return fired_ ? pc::kNever : time_; }
    void Fire(pc::Machine&, int64_t) override {
        fired_ = true;
        throw pc::RunStopped{pc::RunStopped::Limit};
    }

private:
    int64_t time_;
    bool fired_ = false;
};

struct WatchedRun {
    std::vector<std::string> trace;
    std::vector<int64_t> actionMachineTimes;
    std::vector<std::vector<uint8_t>> actionDacs;
    int64_t hostElapsed = 0;
    std::vector<pc::TraceEvent> events;
};

// The program on the real clock of a fake host, stopped after `seconds` of
// machine time; `launcher` options as on the command line.
WatchedRun RunWatched(const std::vector<std::string>& launcher, std::vector<TimedAction> actions, double seconds,
                      int speedLog2 = 0, bool paused = false) {
    host::HostOptions options;
    std::string error;
    std::vector<std::string> args = {"--display=none", "--clock=real", "--time=12:00:00"};
    args.insert(args.end(), launcher.begin(), launcher.end());
    EXPECT_TRUE(host::ParseHostOptions(args, options, error)) << error;
    FakeHostClock clock;
    pc::MachineConfig config = host::MachineConfigFor(options);
    config.hostClock = &clock;
    config.speedLog2 = speedLog2;
    int64_t hostStart = clock.now;
    host::SessionSettings settings;
    settings.keepTrace = true;
    host::Session session(config, settings);
    EXPECT_TRUE(session.Open(error)) << error;
    pc::Machine* machine = &session.Machine();
    ScriptedFrontend frontend(clock, std::move(actions));
    host::WatchState watch(*machine);
    if (paused) watch.StartPaused(options.machine.seekUntil);
    frontend.watch = &watch;
    frontend.watch_machine = machine;
    machine->SetFrontend(&frontend);
    StopAt stop(static_cast<int64_t>(seconds * pc::kTicksPerSecond));
    session.AddListener(&stop);
    session.Run(host::LeaveVideoAfterStop());
    session.Finish(0);
    WatchedRun run;
    for (const pc::TraceEvent& e : machine->GetTrace().Events()) run.trace.push_back(pc::FormatEvent(e));
    run.events = machine->GetTrace().Events();
    run.actionMachineTimes = frontend.machineTimes;
    run.actionDacs = frontend.dacs;
    run.hostElapsed = clock.now - hostStart;
    return run;
}

void ExpectSameTrace(const WatchedRun& a, const WatchedRun& b) {
    ASSERT_GT(a.trace.size(), 200u);
    ASSERT_EQ(a.trace.size(), b.trace.size());
    for (size_t i = 0; i < a.trace.size(); ++i) ASSERT_EQ(a.trace[i], b.trace[i]) << "event " << i;
}

TEST(ClockMapping, SpeedPauseAndAStopSetAhead) {
    pc::ClockMapping clock;
    clock.Anchor(1000 * kMs, 0);
    EXPECT_EQ(clock.MachineAt(2000 * kMs), pc::kTicksPerSecond);
    clock.SetSpeedLog2(2000 * kMs, -3);  // 1/8 from here
    EXPECT_EQ(clock.MachineAt(10000 * kMs), 2 * pc::kTicksPerSecond);
    EXPECT_EQ(clock.HostAt(2 * pc::kTicksPerSecond), 10000 * kMs);
    // HostAt rounds up: at the moment it names, the tick has been reached.
    for (int64_t t : {int64_t{1}, int64_t{12345}, pc::kTicksPerFrame * 7 + 3}) {
        int64_t h = clock.HostAt(pc::kTicksPerSecond + t);
        EXPECT_GE(clock.MachineAt(h), pc::kTicksPerSecond + t);
        EXPECT_LT(clock.MachineAt(h - 1), pc::kTicksPerSecond + t);
    }
    clock.Pause(10000 * kMs);
    EXPECT_TRUE(clock.Paused(99999 * kMs));
    EXPECT_EQ(clock.MachineAt(99999 * kMs), 2 * pc::kTicksPerSecond);
    EXPECT_EQ(clock.HostAt(2 * pc::kTicksPerSecond + 1), INT64_MAX);
    EXPECT_EQ(clock.HostAt(2 * pc::kTicksPerSecond), INT64_MIN) << "what is reached is due at once";
    clock.SetSpeedLog2(20000 * kMs, 3);  // 8, still paused
    clock.Resume(30000 * kMs);
    EXPECT_EQ(clock.MachineAt(31000 * kMs), 10 * pc::kTicksPerSecond);
    // A stop ahead: runs up to it, exactly, then stands.
    clock.PauseAt(31000 * kMs, 10 * pc::kTicksPerSecond + 800);
    EXPECT_FALSE(clock.Paused(31000 * kMs));
    EXPECT_EQ(clock.MachineAt(40000 * kMs), 10 * pc::kTicksPerSecond + 800);
    EXPECT_TRUE(clock.Paused(40000 * kMs));
    EXPECT_EQ(clock.HostAt(10 * pc::kTicksPerSecond + 801), INT64_MAX);
    clock.Resume(50000 * kMs);
    EXPECT_EQ(clock.MachineAt(51000 * kMs), 18 * pc::kTicksPerSecond + 800);
    clock.SetSpeedLog2(0, 9);
    EXPECT_EQ(clock.SpeedLog2(), pc::kFastestSpeedLog2);
}

// The mapping is exact integer arithmetic at every distance from its
// anchor: near it (the usual case), days away, and so far that only a
// clamp can answer; before the anchor as after it.
TEST(ClockMapping, ExactAtEveryDistanceAndSpeed) {
    auto floorDiv = [](__int128 a, __int128 b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); };
    auto ceilDiv = [](__int128 a, __int128 b) { return a / b + ((a % b != 0 && a > 0) ? 1 : 0); };
    auto clamp = [](__int128 v) {
        return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : static_cast<int64_t>(v);
    };
    const int64_t anchorHost = 5000 * kMs + 17, anchorTicks = 1234567;
    const int64_t offsets[] = {0,
                               1,
                               -1,
                               39,
                               -41,
                               14268 * kMs / 1000 + 3,
                               -999999937,
                               int64_t{86400} * 1000 * kMs + 11,  // a day
                               -int64_t{86400} * 1000 * kMs - 13,
                               int64_t{1} << 53,  // past the 64-bit products
                               -(int64_t{1} << 53) - 5,
                               INT64_MAX / 2,
                               INT64_MIN / 2};
    for (int log2 = pc::kSlowestSpeedLog2; log2 <= pc::kFastestSpeedLog2; ++log2) {
        pc::ClockMapping clock;  // speed 1 as it starts
        if (log2 != 0) clock.SetSpeedLog2(0, log2);
        clock.Anchor(anchorHost, anchorTicks);
        __int128 ticks = pc::kTicksPerSecond, ns = 1000000000;
        if (log2 > 0) ticks <<= log2;
        if (log2 < 0) ns <<= -log2;
        for (int64_t d : offsets) {
            __int128 host = static_cast<__int128>(anchorHost) + d;
            if (host <= INT64_MAX && host >= INT64_MIN) {
                int64_t want = clamp(anchorTicks + floorDiv(static_cast<__int128>(d) * ticks, ns));
                EXPECT_EQ(clock.MachineAt(static_cast<int64_t>(host)), want)
                    << "speed 2^" << log2 << ", " << d << " ns";
            }
            __int128 target = static_cast<__int128>(anchorTicks) + d;
            if (target <= INT64_MAX && target >= INT64_MIN) {
                int64_t want = clamp(anchorHost + ceilDiv(static_cast<__int128>(d) * ns, ticks));
                EXPECT_EQ(clock.HostAt(static_cast<int64_t>(target)), want)
                    << "speed 2^" << log2 << ", " << d << " ticks";
            }
        }
    }
}

TEST(ClockMapping, SpeedsAsTheyAreWritten) {
    const struct {
        const char* text;
        int log2;  // 99: refused
    } cases[] = {{"1/8", -3}, {"0.125", -3}, {"1/4", -2}, {"0.25", -2}, {"1/2", -1}, {".5", -1},
                 {"1", 0},    {"1.0", 0},    {"2", 1},    {"4/2", 1},   {"8", 3},    {"8.000", 3},
                 {"16", 99},  {"1/16", 99},  {"3", 99},   {"0", 99},    {"1/0", 99}, {"-1", 99},
                 {"", 99},    {"1.", 99},    {"2x", 99},  {"/2", 99},   {"0.3", 99}};
    for (const auto& c : cases) {
        int log2 = 99;
        bool ok = host::ParseSpeed(c.text, log2);
        EXPECT_EQ(ok, c.log2 != 99) << c.text;
        if (ok) {
            EXPECT_EQ(log2, c.log2) << c.text;
        }
    }
    EXPECT_STREQ(pc::SpeedName(-3), "1/8");
    EXPECT_STREQ(pc::SpeedName(3), "8");
}

TEST(LauncherOptions, SpeedAndStartAt) {
    const struct {
        std::vector<std::string> args;
        bool ok;
        int speedLog2;
        int64_t seekTicks;
    } cases[] = {
        {{"--display=none", "--clock=real", "--speed=1/8"}, true, -3, 0},
        {{"--display=none", "--clock=real", "--speed=0.125"}, true, -3, 0},
        {{"--display=none", "--clock=real", "--speed=3"}, false, 0, 0},
        {{"--display=none", "--speed=2"}, false, 0, 0},  // the virtual clock has no pace
        {{"--display=none", "--start-at=12.5"}, true, 0, 12 * pc::kTicksPerSecond + pc::kTicksPerSecond / 2},
        {{"--display=none", "--start-at=700f"}, true, 0, pc::RetraceStartTime(700)},
        {{"--display=none", "--start-at=0f"}, true, 0, 0},
        {{"--display=none", "--start-at=7g"}, false, 0, 0},
        {{"--display=none", "--start-at="}, false, 0, 0},
    };
    for (const auto& c : cases) {
        host::HostOptions options;
        std::string error;
        bool ok = host::ParseHostOptions(c.args, options, error);
        std::string name = c.args.back();
        EXPECT_EQ(ok, c.ok) << name << ": " << error;
        if (!ok) {
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
            continue;
        }
        pc::MachineConfig config = host::MachineConfigFor(options);
        EXPECT_EQ(config.speedLog2, c.speedLog2) << name;
        EXPECT_EQ(config.seekUntil, c.seekTicks) << name;
    }
    // The exit status of a bad speed.
    host::InProcessRun bad = host::RunInProcess({"--clock=real", "--speed=16"});
    EXPECT_EQ(bad.status, host::kStatusBadOption);
    EXPECT_NE(bad.err.find("--speed"), std::string::npos) << bad.err;
}

using host::WatchAction;

TEST(WatchedClock, PausedSteppedAndResumedRunsTraceAsAStraightRun) {
    // Split uploads (model F8) and W1, so that a step is several frames;
    // the credits key comes while the clock is paused.
    std::vector<std::string> launcher = {"--model=F8", "--keys=1.5:SPACE", "--", "W1"};
    WatchedRun straight = RunWatched(launcher, {}, 9.0);
    std::vector<TimedAction> actions = {
        {5 * kSecond + 1200 * kMs, WatchAction::PauseResume},  // paused at the credits screen
        {5 * kSecond + 4000 * kMs, WatchAction::PauseResume},
        {5 * kSecond + 6000 * kMs, WatchAction::PauseResume},  // paused in the animation
        {5 * kSecond + 6500 * kMs, WatchAction::FrameStep},
        {5 * kSecond + 6600 * kMs, WatchAction::FrameStep},
        {5 * kSecond + 6700 * kMs, WatchAction::AnimationStep},
        {5 * kSecond + 7000 * kMs, WatchAction::AnimationStep},
        {5 * kSecond + 8000 * kMs, WatchAction::Faster},  // changed while paused
        {5 * kSecond + 8100 * kMs, WatchAction::FrameStep},
        {5 * kSecond + 9000 * kMs, WatchAction::Slower},
        {5 * kSecond + 9500 * kMs, WatchAction::PauseResume},
        {5 * kSecond + 10000 * kMs, WatchAction::PauseResume},  // and once more while running
        {5 * kSecond + 10300 * kMs, WatchAction::PauseResume},
    };
    WatchedRun watched = RunWatched(launcher, actions, 9.0);
    ExpectSameTrace(straight, watched);
    // The pauses held: 2.8 + 2.0 + 0.3 s of host time more than the run, less
    // what the steps ran.
    EXPECT_GT(watched.hostElapsed, straight.hostElapsed + 4 * kSecond);

    // Each frame step stopped the clock exactly at the next retrace.
    const std::vector<int64_t>& at = watched.actionMachineTimes;
    ASSERT_EQ(at.size(), actions.size());
    for (size_t i : {3u, 4u, 8u}) {
        int64_t from = at[i];
        EXPECT_EQ(at[i + 1], pc::RetraceStartTime(pc::FrameAt(from) + 1)) << "after action " << i;
    }
    // Each animation step stopped at the retrace after the step's upload
    // (split: after its second half), which is the first frame to show it.
    for (size_t i : {5u, 6u}) {
        int64_t stop = at[i + 1];
        ASSERT_EQ(stop, pc::RetraceStartTime(pc::FrameAt(stop))) << "not at a retrace";
        const pc::TraceEvent* last = nullptr;
        const pc::TraceEvent* firstHalf = nullptr;
        for (const pc::TraceEvent& e : watched.events)
            if (e.kind == pc::EventKind::Dac && e.time < stop) {
                last = &e;
                if (e.first == 0) firstHalf = &e;
            }
        ASSERT_TRUE(last && firstHalf);
        EXPECT_EQ(last->first, 57) << "the step's second half is shown";
        EXPECT_EQ(pc::FrameAt(last->time) + 1, pc::FrameAt(stop));
        EXPECT_GT(firstHalf->time, at[i]) << "a new step, not one already shown";
    }
}

TEST(WatchedClock, AnAnimationStepMovesExactlyOneStep) {
    // Single uploads (the default model), split ones, a wait, tiles that do
    // not move (only the row ramp is uploaded) and a bus on which the
    // upload ends inside the picture.
    const struct {
        std::vector<std::string> launcher;
        std::string program;
        bool split;
    } cases[] = {
        {{}, "", false},     {{}, "S", true},           {{}, "W2", false},
        {{}, "S L0", false}, {{"--bus=xt"}, "", false}, {{"--bus=xt"}, "S", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> launcher = c.launcher;
        launcher.insert(launcher.end(), {"--keys=1:SPACE", "--"});
        if (!c.program.empty()) {
            size_t space = c.program.find(' ');
            launcher.push_back(c.program.substr(0, space));
            if (space != std::string::npos) launcher.push_back(c.program.substr(space + 1));
        }
        SCOPED_TRACE(testing::PrintToString(launcher));
        std::vector<TimedAction> actions = {{5 * kSecond + 2500 * kMs, WatchAction::PauseResume}};
        for (int i = 0; i < 4; ++i)
            actions.push_back({5 * kSecond + (2600 + 100 * i) * kMs, WatchAction::AnimationStep});
        actions.push_back({5 * kSecond + 3100 * kMs, WatchAction::PauseResume});
        WatchedRun run = RunWatched(launcher, actions, 4.0);
        const std::vector<int64_t>& at = run.actionMachineTimes;
        ASSERT_EQ(at.size(), actions.size());
        for (size_t i = 1; i < actions.size() - 1; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            int64_t from = at[i], stop = at[i + 1];
            // One upload from entry 0 between the key and the stop (the
            // step's own; the next one comes only when the clock goes on),
            // and its second half when split.
            std::vector<const pc::TraceEvent*> runs;
            for (const pc::TraceEvent& e : run.events)
                if (e.kind == pc::EventKind::Dac && e.time >= from && e.time < stop) runs.push_back(&e);
            // (A pause between the halves of a split upload leaves the
            // second half of the step shown before it.)
            if (c.split && !runs.empty() && runs[0]->first == 57) runs.erase(runs.begin());
            ASSERT_EQ(runs.size(), c.split ? 2u : 1u);
            EXPECT_EQ(runs[0]->first, 0);
            if (c.split) {
                EXPECT_EQ(runs[1]->first, 57);
            }
            // Stopped on the retrace that ends the first frame drawn after
            // the step's last byte.
            const pc::TraceEvent& last = *runs.back();
            int64_t lastByte = last.writeTimes.empty() ? last.time : last.writeTimes.back();
            EXPECT_EQ(stop, pc::RetraceStartTime(pc::FrameAt(lastByte) + 1));
            // The DAC moved one place along the row ramp, and along the
            // column ramp when the tiles move: a colour takes its
            // neighbour's value, never the one two places up.
            const std::vector<uint8_t>& before = run.actionDacs[i];
            const std::vector<uint8_t>& after = run.actionDacs[i + 1];
            for (int entry = 2; entry <= 56; ++entry)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(after[entry * 3 + k], before[(entry - 1) * 3 + k]) << "entry " << entry;
            EXPECT_NE(after[3 * 3], before[3 * 3]) << "the ramp moves at this moment";
            if (c.program != "S L0") {
                for (int entry = 58; entry <= 101; ++entry)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(after[entry * 3 + k], before[(entry - 1) * 3 + k]) << "entry " << entry;
            }
        }
    }
}

TEST(WatchedClock, EscEndsAPausedRunAtTheProgramsNextStep) {
    // Paused in the animation, paused on the way to a step's end, and
    // paused at the title screen, where ESC is the key that goes on to
    // the picture.
    const struct {
        std::vector<WatchAction> before;
        int64_t at;
        bool ends;
    } cases[] = {
        {{WatchAction::PauseResume}, 5 * kSecond + 2500 * kMs, true},
        {{WatchAction::PauseResume, WatchAction::AnimationStep}, 5 * kSecond + 2500 * kMs, true},
        {{WatchAction::PauseResume, WatchAction::FrameStep}, 5 * kSecond + 2500 * kMs, true},
        {{WatchAction::PauseResume}, 5 * kSecond + 500 * kMs, false},
    };
    for (const auto& c : cases) {
        std::vector<TimedAction> actions;
        for (size_t i = 0; i < c.before.size(); ++i)
            actions.push_back({c.at - static_cast<int64_t>(c.before.size() - i) * 100 * kMs, c.before[i]});
        actions.push_back({c.at + 1000 * kMs, WatchAction::NoAction, -1, 0x1B});
        // Without ESC taken the paused clock would wait for ever (the fake
        // host clock refuses that).
        WatchedRun run = RunWatched({"--keys=1:SPACE"}, actions, 10.0);
        ASSERT_EQ(run.actionMachineTimes.size(), actions.size());
        const pc::TraceEvent* exit = nullptr;
        int64_t escTaken = -1, lastUpload = -1;
        for (const pc::TraceEvent& e : run.events) {
            if (e.kind == pc::EventKind::Exit) exit = &e;
            if (e.kind == pc::EventKind::Key && e.value == 0x1B && escTaken < 0) escTaken = e.time;
            if (e.kind == pc::EventKind::Dac) lastUpload = e.time;
        }
        int64_t pausedAt = run.actionMachineTimes.back();
        ASSERT_GE(escTaken, pausedAt) << "ESC was not taken";
        if (c.ends) {
            // At the next step: within two frames of where the clock stood.
            ASSERT_TRUE(exit) << "the run did not end";
            EXPECT_LT(escTaken - pausedAt, 2 * pc::kTicksPerFrame);
            EXPECT_LT(exit->time - pausedAt, pc::kTicksPerSecond / 2);
        } else {
            EXPECT_FALSE(exit);
            EXPECT_GT(lastUpload, escTaken) << "the picture did not start";
        }
    }
}

TEST(WatchedClock, StartedPausedItStandsOnTheFirstFrameFromItsMoment) {
    std::vector<std::string> launcher = {"--keys=1:SPACE", "--", "W1"};
    WatchedRun straight = RunWatched(launcher, {}, 8.0);
    // From power-on, from a moment between retraces, from a frame.
    const struct {
        std::string startAt;
        int64_t stop;
    } cases[] = {
        {"", pc::RetraceStartTime(1)},
        {"4", pc::RetraceStartTime(pc::FrameAt(4 * pc::kTicksPerSecond) + 1)},
        {"300f", pc::RetraceStartTime(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startAt);
        std::vector<std::string> args = launcher;
        if (!c.startAt.empty()) args.insert(args.begin(), "--start-at=" + c.startAt);
        // Nothing happens until Pause, two seconds on.
        WatchedRun run = RunWatched(args, {{7 * kSecond, WatchAction::PauseResume}}, 8.0, 0, true);
        ASSERT_EQ(run.actionMachineTimes.size(), 1u);
        EXPECT_EQ(run.actionMachineTimes[0], c.stop);
        if (c.startAt.empty()) ExpectSameTrace(straight, run);
    }
    // With no display there is no one to go on.
    host::InProcessRun refused = host::RunInProcess({"--paused", "--display=none", "D1"});
    EXPECT_EQ(refused.status, host::kStatusBadOption);
    EXPECT_NE(refused.err.find("--paused"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

TEST(WatchedClock, EverySpeedTracesAsSpeedOneAndTakesItsShareOfRealTime) {
    std::vector<std::string> launcher = {"--keys=1:SPACE", "--", "W2"};
    WatchedRun one = RunWatched(launcher, {}, 6.0);
    for (int log2 : {-3, -1, 1, 3}) {
        SCOPED_TRACE(pc::SpeedName(log2));
        WatchedRun other = RunWatched(launcher, {}, 6.0, log2);
        ExpectSameTrace(one, other);
        // Host time: 6 s of machine time at F, within a frame.
        double expected = 6.0 * kSecond * (log2 >= 0 ? 1.0 / (1 << log2) : (1 << -log2));
        EXPECT_NEAR(static_cast<double>(other.hostElapsed), expected, 15.0 * kMs * (log2 < 0 ? 1 << -log2 : 1));
    }
}

TEST(WatchedClock, ASeekRunsVirtuallyToItsMomentThenInRealTime) {
    // No --keys: the credits screen's wait is answered by Space at once.
    WatchedRun seek = RunWatched({"--start-at=4"}, {}, 6.0);
    WatchedRun keyed = RunWatched({"--keys=0:SPACE"}, {}, 6.0);
    std::vector<pc::TraceEvent> keys;
    for (const pc::TraceEvent& e : seek.events)
        if (e.kind == pc::EventKind::Key) keys.push_back(e);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0].value, ' ');
    // The host waited only for the 2 s after the moment.
    EXPECT_NEAR(static_cast<double>(seek.hostElapsed), 2.0 * kSecond, 15.0 * kMs);
    EXPECT_NEAR(static_cast<double>(keyed.hostElapsed), 6.0 * kSecond, 15.0 * kMs);
    // A --keys entry before the moment answers instead.
    WatchedRun scripted = RunWatched({"--start-at=100f", "--keys=0.5:x"}, {}, 3.0);
    for (const pc::TraceEvent& e : scripted.events)
        if (e.kind == pc::EventKind::Key) {
            EXPECT_EQ(e.value, 'x');
            EXPECT_EQ(e.time, pc::kTicksPerSecond / 2);
            break;
        }
}

TEST(WatchedClock, ASeekDuringARunSkipsAheadAndTracesAsAStraightRun) {
    std::vector<std::string> launcher = {"--keys=1:SPACE", "--", "W1"};
    WatchedRun straight = RunWatched(launcher, {}, 8.0);
    // At 3 s of host time (3 s of machine time), on to 6 s at once.
    WatchedRun sought =
        RunWatched(launcher, {{5 * kSecond + 3000 * kMs, WatchAction::NoAction, 6 * pc::kTicksPerSecond}}, 8.0);
    ExpectSameTrace(straight, sought);
    EXPECT_NEAR(static_cast<double>(sought.hostElapsed), 5.0 * kSecond, 20.0 * kMs);
    // Paused, a seek lands paused on its moment, and goes on from there.
    WatchedRun paused = RunWatched(launcher,
                                   {{5 * kSecond + 3000 * kMs, WatchAction::PauseResume},
                                    {5 * kSecond + 3500 * kMs, WatchAction::NoAction, pc::RetraceStartTime(400)},
                                    {5 * kSecond + 4000 * kMs, WatchAction::PauseResume}},
                                   8.0);
    ExpectSameTrace(straight, paused);
    ASSERT_EQ(paused.actionMachineTimes.size(), 3u);
    EXPECT_EQ(paused.actionMachineTimes[2], pc::RetraceStartTime(400));
}

TEST(TerminalPrefix, TheLaunchersKeysNeverReachTheProgram) {
    const struct {
        std::string typed;
        std::string program;
        std::vector<WatchAction> actions;
    } cases[] = {
        {"ab", "ab", {}},
        {"\x1dp", "", {WatchAction::PauseResume}},
        {"x\x1d"
         "fy\x1ds",
         "xy",
         {WatchAction::FrameStep, WatchAction::AnimationStep}},
        {"\x1d\x1d", "", {}},           // the prefix twice: nothing for anyone
        {"\x1dq\x1b[A", "\x1b[A", {}},  // an unknown letter is swallowed too
        {"\x1d+\x1d-\x1d"
         "c\x1dh",
         "",
         {WatchAction::Faster, WatchAction::Slower, WatchAction::ColourTable, WatchAction::KeyHelp}},
    };
    for (const auto& c : cases) {
        host::TerminalPrefixFilter filter;
        std::vector<uint8_t> program;
        std::vector<WatchAction> actions;
        // Byte by byte, as a slow terminal may deliver it.
        for (char ch : c.typed) {
            uint8_t b = static_cast<uint8_t>(ch);
            filter.Feed(&b, 1, program, actions);
        }
        EXPECT_EQ(std::string(program.begin(), program.end()), c.program);
        EXPECT_EQ(actions, c.actions);
    }
}

// Shows every frame to the watch, as a presenter does, and keeps what it says.
class EveryFrame : public pc::Listener {
public:
    EveryFrame(host::WatchState& watch, uint32_t last) : watch_(watch), last_(last) {}
    int64_t NextTime() const override { return next_ > last_ ? pc::kNever : pc::RetraceStartTime(next_); }
    void Fire(pc::Machine& machine, int64_t time) override {
        uint32_t frame = pc::FrameAt(time);
        watch_.Presented(frame);
        shown.push_back(watch_.StatusNow());
        dac1.push_back({machine.Dac()[3], machine.Dac()[4], machine.Dac()[5]});
        marks.push_back({watch_.LastUploaded(0), watch_.LastUploaded(56), watch_.LastUploaded(57),
                         watch_.LastUploaded(106), watch_.LastUploaded(107)});
        next_ = frame + 1;
        if (next_ > last_) throw pc::RunStopped{pc::RunStopped::Limit};
    }
    std::vector<host::WatchStatus> shown;  // frame k at index k - 1
    std::vector<std::array<uint8_t, 3>> dac1;
    // Outlined as the last upload's: entries 0, 56, 57, 106, 107.
    std::vector<std::array<bool, 5>> marks;

private:
    host::WatchState& watch_;
    uint32_t last_;
    uint32_t next_ = 1;
};

// Where the animation is after n steps, worked out from the phase lengths.
host::AnimationPosition PositionAfter(int steps, bool tilesStatic) {
    host::AnimationPosition p;
    if (steps <= 0) return p;
    p.animating = true;
    int n = steps - 1;
    const int white = tilesStatic ? 128 : 256;
    n %= white + 3 * 256;
    p.phase = n < white ? 0 : 1 + (n - white) / 256;
    p.step = n < white ? n : (n - white) % 256;
    p.stage = p.step < 64 ? 1 : p.step < 128 ? 2 : p.step < 196 ? 3 : 4;
    return p;
}

TEST(WatchStatus, PhaseStageAndStepAreThoseOfTheTraceOverAWholeCycle) {
    const struct {
        std::vector<std::string> program;
        std::string model;
        bool tilesStatic;
        int framesPerStep;
        int columnHalf;  // of the frames of a step, how many show entries 57 to 106 outlined
    } cases[] = {
        {{"D", "S0"}, "FC", false, 1, 1},       // one upload per step
        {{"D", "S1"}, "FC", false, 2, 1},       // split: two retraces per step
        {{"D", "L4", "S1"}, "FC", true, 1, 0},  // static tiles: the row ramp only
        {{"D", "L5", "S0"}, "FC", true, 1, 1},  // static tiles, all of the palette
    };
    for (const auto& c : cases) {
        std::string name = c.program[1] + " " + c.program.back();
        SCOPED_TRACE(name);
        host::HostOptions options;
        std::string error;
        std::vector<std::string> args = {"--display=none", "--time=12:00:00", "--model=" + c.model, "--"};
        args.insert(args.end(), c.program.begin(), c.program.end());
        ASSERT_TRUE(host::ParseHostOptions(args, options, error)) << error;
        host::SessionSettings settings;
        settings.keepTrace = true;
        host::Session session(host::MachineConfigFor(options), settings);
        ASSERT_TRUE(session.Open(error)) << error;
        pc::Machine* machine = &session.Machine();
        host::WatchState watch(*machine);
        // A cycle and a little more, from the first visible palette on.
        int cycle = host::CycleFor(c.tilesStatic).steps;
        uint32_t frames = static_cast<uint32_t>((cycle + 40) * c.framesPerStep + 200);
        EveryFrame every(watch, frames);
        session.AddListener(&every);
        EXPECT_FALSE(session.Run(host::LeaveVideoAfterStop()).exited);
        session.Finish(0);
        ASSERT_EQ(every.shown.size(), frames);
        EXPECT_EQ(host::ProgramTilesStatic(), c.tilesStatic) << "the tile mode's rule, as the recorder reads it";

        // From the trace: the uploads from entry 0 in mode 13h before each
        // frame, the first two being the black and the first palette.
        std::vector<int64_t> uploads;
        bool mode13 = false;
        for (const pc::TraceEvent& e : machine->GetTrace().Events()) {
            if (e.kind == pc::EventKind::Int10 && (e.ax >> 8) == 0) mode13 = (e.ax & 0x7F) == 0x13;
            if (e.kind == pc::EventKind::Dac && e.first == 0 && mode13) uploads.push_back(e.time);
        }
        size_t seen = 0;
        int mismatches = 0, animated = 0, columnMarked = 0;
        for (uint32_t frame = 1; frame <= frames; ++frame) {
            while (seen < uploads.size() && uploads[seen] < pc::RetraceStartTime(frame)) ++seen;
            host::AnimationPosition expected = PositionAfter(static_cast<int>(seen) - 2, c.tilesStatic);
            const host::WatchStatus& shown = every.shown[frame - 1];
            if (!(shown.position == expected) && mismatches++ < 5)
                ADD_FAILURE() << "frame " << frame << ": shown " << host::FormatStatus(shown) << ", the trace says "
                              << host::PhaseName(expected.phase) << " stage " << expected.stage << " step "
                              << expected.step;
            if (expected.animating) {
                ++animated;
                EXPECT_EQ(shown.screen, host::ShownScreen::Picture);
                const std::array<bool, 5>& m = every.marks[frame - 1];
                EXPECT_TRUE(m[0] && m[1] && !m[4]) << "frame " << frame;
                EXPECT_EQ(m[2], m[3]) << "frame " << frame;
                columnMarked += m[2];
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The column half is outlined on every frame of a step that shows it.
        EXPECT_NEAR(static_cast<double>(columnMarked) / animated, static_cast<double>(c.columnHalf) / c.framesPerStep,
                    0.01);
        EXPECT_GT(animated, cycle * c.framesPerStep) << "a whole cycle was watched";
        // And the shown position against the heads' values the animation is
        // known for: the row head at the end of a stage of the first cycle.
        if (!c.tilesStatic) {
            const struct {
                int phase, stage;
                std::array<uint8_t, 3> rowHead;
            } ends[] = {{0, 1, {63, 63, 63}}, {1, 1, {63, 0, 24}}, {1, 3, {0, 63, 63}},
                        {2, 3, {63, 0, 63}},  {3, 1, {3, 0, 63}},  {3, 4, {3, 3, 24}}};
            for (const auto& end : ends) {
                int lastStep = end.stage == 1 ? 63 : end.stage == 2 ? 127 : end.stage == 3 ? 195 : 255;
                bool found = false;
                for (size_t i = 0; i < every.shown.size() && !found; ++i) {
                    const host::AnimationPosition& p = every.shown[i].position;
                    if (p.animating && p.phase == end.phase && p.step == lastStep) {
                        found = true;
                        EXPECT_EQ(every.dac1[i], end.rowHead) << host::FormatStatus(every.shown[i]);
                    }
                }
                EXPECT_TRUE(found) << host::PhaseName(end.phase) << " stage " << end.stage;
            }
        }
        // Before the picture: the title and credits screens by name.
        EXPECT_EQ(every.shown[0].position.animating, false);
    }
}

// A screen that draws everything the launcher draws, over a surface of its
// own and into terminal cells, at every frame it is shown.
class OverlayScreen : public host::Screen {
public:
    void Present(const pc::Machine& machine, uint32_t frame) override {
        host::IndexedPicture picture;
        if (!host::RenderScreen(machine, frame, picture)) return;
        std::vector<uint32_t> pixels(640 * 480);
        host::PixelSurface s;
        s.pixels = pixels.data();
        s.pitch = s.width = 640;
        s.height = 480;
        host::WatchLayout layout = host::LayOutWatch(640, 480, true);
        host::DrawSwatches(s, layout, *watch_, 57);
        host::DrawStatus(s, layout, host::FormatStatus(watch_->StatusNow()),
                         host::PointerLine(machine, *watch_, picture, 10, 10));
        host::DrawKeyHelp(s, {0, 0, 640, 480}, host::WindowKeyHelp());
        std::vector<host::TerminalCell> cells;
        int row, column;
        host::WatchCells(machine, *watch_, frame, 160, 50, cells, row, column);
        ++presented;
    }
    int presented = 0;
};

TEST(WatchOverlay, SnapshotsWithTheOverlayShownEqualThoseWithout) {
    std::string dir = testing::TempDir();
    std::vector<std::string> pictures[2];
    for (int shown = 0; shown < 2; ++shown) {
        std::vector<std::string> args = {"--display=none", "--time=12:00:00", "--keys=0.5:SPACE", "--limit=5"};
        std::vector<host::Snapshot> wanted;
        for (uint32_t frame : {20u, 60u, 61u, 62u, 300u}) {
            wanted.push_back({frame, dir + "/overlay-" + std::to_string(shown) + "-" + std::to_string(frame) + ".png"});
            args.push_back("--snapshot=" + std::to_string(frame) + ":" + wanted.back().path);
        }
        args.insert(args.end(), {"--", "L2"});
        host::HostOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseHostOptions(args, options, error)) << error;
        host::Session session(options);
        ASSERT_TRUE(session.Open(error)) << error;
        OverlayScreen screen;
        if (shown) {
            session.Attach(screen, host::Session::Watching::ColourTable);
            session.Watch()->Apply(WatchAction::KeyHelp);
        }
        EXPECT_EQ(session.StatusOf(session.Run()), host::kStatusLimit);
        EXPECT_EQ(session.Finish(0), 0) << "every snapshot written";
        if (shown) {
            EXPECT_GT(screen.presented, 200) << "the overlay was drawn";
        }
        for (const host::Snapshot& w : wanted) {
            std::ifstream in(w.path, std::ios::binary);
            pictures[shown].push_back(std::string(std::istreambuf_iterator<char>(in), {}));
            EXPECT_GT(pictures[shown].back().size(), 100u) << w.path;
        }
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

}  // namespace

namespace {
bool Overlap(const host::ViewRect& a, const host::ViewRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Inside(const host::ViewRect& a, int width, int height) {
    return a.x >= 0 && a.y >= 0 && a.x + a.w <= width && a.y + a.h <= height;
}
}  // namespace

TEST(WatchOverlay, TheTableAndStatusLinesNeverCoverThePicture) {
    // Scale 1 to 4 and some odd shapes: the grid beside the picture, both
    // inside the window, the status lines below; from 640 wide the picture
    // keeps 320 dots.
    const std::array<int, 2> sizes[] = {{320, 240}, {640, 480}, {960, 720}, {1280, 960}, {800, 400}, {500, 900}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        host::WatchLayout l = host::LayOutWatch(size[0], size[1], true);
        EXPECT_FALSE(Overlap(l.grid, l.picture));
        EXPECT_FALSE(Overlap(l.status, l.picture));
        EXPECT_FALSE(Overlap(l.status, l.grid));
        EXPECT_TRUE(Inside(l.grid, size[0], size[1]));
        EXPECT_TRUE(Inside(l.picture, size[0], size[1]));
        EXPECT_GE(l.swatch, 4);
        if (size[0] >= 640) {
            EXPECT_GE(l.picture.w, 320);
        }
    }
}

// The window's surface at several sizes with the key list, F12's notice
// and the "paused" mark, alone and together, the table shown and hidden:
// not a dot of the picture changes, the key list is whole in the window
// beside the picture wherever one of its forms fits, and what finds no
// room on the surface is for the title.
TEST(WatchOverlay, TheKeyListAndTheNoticeNeverCoverThePicture) {
    host::HostOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseHostOptions({"--display=none", "--clock=real", "--time=12:00:00"}, options, error));
    FakeHostClock clock;
    pc::MachineConfig config = host::MachineConfigFor(options);
    config.hostClock = &clock;
    auto machine = std::make_unique<pc::Machine>(config);
    host::WatchState watch(*machine);
    host::IndexedPicture picture;
    picture.width = 320;
    picture.height = 200;
    picture.pixels.assign(320 * 200, 7);
    const std::string notice = "saved /home/someone/Pictures/palwave-0002.png";
    const std::array<int, 2> sizes[] = {{320, 240}, {640, 480}, {960, 720},  {1280, 960},
                                        {800, 400}, {500, 900}, {1280, 720}, {700, 480}};
    const struct {
        bool table, keys, paused, notice;
    } states[] = {
        {false, true, false, false}, {true, true, false, false}, {false, false, false, true},
        {true, false, false, true},  {false, true, true, true},  {true, true, true, true},
        {false, false, true, true},
    };
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        for (const auto& state : states) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (state.table ? " table" : "") +
                         (state.keys ? " keys" : "") + (state.paused ? " paused" : "") +
                         (state.notice ? " notice" : ""));
            if (watch.TableShown() != state.table) watch.Apply(WatchAction::ColourTable);
            if (watch.KeyHelpShown() != state.keys) watch.Apply(WatchAction::KeyHelp);
            if (watch.StatusNow().paused != state.paused) watch.Apply(WatchAction::PauseResume);
            ASSERT_EQ(watch.StatusNow().paused, state.paused);
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
            ASSERT_NE(surface, nullptr) << SDL_GetError();
            SDL_FillRect(surface, nullptr, 0);
            const host::WatchLayout layout = host::WindowLayout(w, h, &watch);
            const host::ViewRect& p = layout.picture;
            host::PixelSurface s = host::PixelSurfaceOf(surface);
            // A picture of its own dots, every one different from its neighbours.
            auto dot = [](int x, int y) { return 0x400000u | static_cast<uint32_t>((x * 7 + y * 13) & 0xFFFF); };
            for (int y = p.y; y < p.y + p.h; ++y)
                for (int x = p.x; x < p.x + p.w; ++x) s.pixels[static_cast<size_t>(y) * s.pitch + x] = dot(x, y);
            const host::WindowOverlayShown shown = host::DrawWindowOverlay(
                surface, layout, &watch, state.notice ? notice : "", machine.get(), picture, -1, -1, -1);
            int changed = 0;
            for (int y = p.y; y < p.y + p.h; ++y)
                for (int x = p.x; x < p.x + p.w; ++x)
                    changed += s.pixels[static_cast<size_t>(y) * s.pitch + x] != dot(x, y);
            EXPECT_EQ(changed, 0) << "dots of the picture drawn over";
            if (state.keys && w >= 500) {
                // Whole in the window, beside the picture, and drawn there.
                EXPECT_TRUE(Inside(layout.keys, w, h));
                EXPECT_FALSE(Overlap(layout.keys, p));
                const uint32_t background = s.Pack(16, 18, 28);
                int drawn = 0;
                for (int y = layout.keys.y; y < layout.keys.y + layout.keys.h; ++y)
                    for (int x = layout.keys.x; x < layout.keys.x + layout.keys.w; ++x)
                        drawn += s.pixels[static_cast<size_t>(y) * s.pitch + x] == background;
                EXPECT_GT(drawn, layout.keys.w * layout.keys.h / 2);
                EXPECT_GE(p.w, 240) << "the picture keeps a useful size beside the list";
            }
            // With the table, the status lines hold the notice where it fits
            // whole (46 characters and a margin: 400 dots); a 4:3 window
            // filled by its picture has no room for it, nor for the mark.
            if (state.table && state.notice) {
                EXPECT_EQ(shown.notice, w >= 400);
            }
            if (!state.table && !state.keys && w == 500) {
                // 262 dots above and below the picture: both there.
                EXPECT_TRUE(shown.notice && shown.paused);
            }
            if (!state.table && !state.keys && w * 3 == h * 4) {
                EXPECT_EQ(shown.notice, !state.notice);
                EXPECT_EQ(shown.paused, !state.paused);
            }
            SDL_FreeSurface(surface);
        }
    }
}

TEST(WatchOverlay, StatusLinesTakeAShortFormWhenNarrow) {
    host::WatchStatus s;
    s.screen = host::ShownScreen::Picture;
    s.position = {true, 1, 2, 70};
    s.frame = 123456;
    s.ticks = 1234 * pc::kTicksPerSecond + 567 * pc::kTicksPerMs;
    s.speedLog2 = -1;
    s.paused = true;
    s.uploadEndLine = 43;
    std::string full = host::FormatStatus(s);
    EXPECT_EQ(host::FormatStatus(s, full.size()), full);
    // A window at scale 2 holds 78 characters, a terminal of 100 or 120
    // columns with the key hint beside it less.
    for (size_t width : {100u, 78u, 60u}) {
        SCOPED_TRACE(width);
        std::string shortForm = host::FormatStatus(s, width);
        EXPECT_LE(shortForm.size(), width);
        for (const char* part : {"paused", "red 2:70", "f123456", "1234.567 s", "1/2", "line 43 torn"})
            EXPECT_NE(shortForm.find(part), std::string::npos) << part << " in \"" << shortForm << "\"";
    }
    // Narrower still, the least wanted goes first.
    EXPECT_EQ(host::FormatStatus(s, 16), "paused  red 2:70");
}

// The program in the picture, 3 s into the run, its frame shown to a watch.
struct TerminalWatch {
    TerminalWatch() {
        host::HostOptions options;
        std::string error;
        EXPECT_TRUE(host::ParseHostOptions({"--display=none", "--time=12:00:00", "--keys=0.5:SPACE"}, options, error));
        machine = std::make_unique<pc::Machine>(host::MachineConfigFor(options));
        pc::InstallMachine(machine.get());
        watch = std::make_unique<host::WatchState>(*machine);
        StopAt stop(3 * pc::kTicksPerSecond);
        machine->AddListener(&stop);
        try {
            machine->StartConsole();
            RunProgram();
        } catch (const pc::RunStopped&) {}
        machine->RemoveListener(&stop);
        watch->Presented(machine->Frame());
    }
    ~TerminalWatch() { pc::InstallMachine(nullptr); }
    std::string Row(const std::vector<host::TerminalCell>& cells, int columns, int row, int from = 0) const {
        std::string text;
        for (int k = from; k < columns; ++k)
            text += static_cast<char>(cells[static_cast<size_t>(row) * columns + k].character);
        return text;
    }
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<host::WatchState> watch;
};

TEST(WatchOverlay, TheTerminalsTablePaintsItsBackgroundOrSaysWhyItIsNotShown) {
    TerminalWatch t;
    t.watch->Apply(WatchAction::ColourTable);
    const struct {
        int columns, rows;
        bool table;
    } cases[] = {{99, 26, true},  {120, 50, true},  {160, 50, true}, {100, 40, true},
                 {98, 40, false}, {120, 25, false}, {99, 25, false}};
    const uint8_t* dac = t.watch->ShownDac();
    int marked = 0;
    for (int e = 0; e < 256; ++e) marked += t.watch->LastUploaded(e);
    ASSERT_GT(marked, 0);
    ASSERT_LT(marked, 256);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        std::vector<host::TerminalCell> cells;
        int row, column;
        host::WatchCells(*t.machine, *t.watch, t.machine->Frame(), c.columns, c.rows, cells, row, column);
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.columns * c.rows));
        const std::string status = t.Row(cells, c.columns, c.rows - 1);
        const std::string why =
            "colour table: needs 99 x 26, this is " + std::to_string(c.columns) + " x " + std::to_string(c.rows);
        if (!c.table) {
            // An 80 x 25 terminal has no status line: the screen is all.
            if (c.rows > 25) {
                EXPECT_EQ(status.compare(0, why.size(), why), 0) << status;
            }
            for (const host::TerminalCell& cell : cells) EXPECT_NE(cell.character, '*');
            continue;
        }
        EXPECT_EQ(status.find("needs"), std::string::npos) << status;
        // Sixteen columns at the right edge, a column free before them: every
        // cell of the panel, around the grid too, has a colour of its own,
        // not the terminal's default.
        for (int r = 0; r < c.rows - 1; ++r)
            for (int k = c.columns - 17; k < c.columns; ++k)
                ASSERT_NE(cells[static_cast<size_t>(r) * c.columns + k].background, host::kTerminalDefault)
                    << "row " << r << " column " << k;
        // The caption, then each entry a cell in its colour, the last
        // upload's with a '*' that stands out against it.
        int top = -1;
        for (int r = 0; r < c.rows - 1 && top < 0; ++r)
            if (t.Row(cells, c.columns, r, c.columns - 16).rfind("colour table", 0) == 0) top = r;
        ASSERT_GE(top, 0) << "no caption";
        EXPECT_EQ(t.Row(cells, c.columns, top + 1, c.columns - 16).rfind("* last upload", 0), 0u);
        for (int e = 0; e < 256; ++e) {
            const host::TerminalCell& cell =
                cells[static_cast<size_t>(top + 2 + e / 16) * c.columns + c.columns - 16 + e % 16];
            ASSERT_EQ(cell.background, host::DacRgb(dac + e * 3)) << "entry " << e;
            ASSERT_EQ(cell.character, t.watch->LastUploaded(e) ? '*' : ' ') << "entry " << e;
            if (cell.character != '*') continue;
            const int lightness = dac[e * 3] * 3 + dac[e * 3 + 1] * 6 + dac[e * 3 + 2];
            EXPECT_EQ(cell.foreground, lightness > 315 ? 0x000000u : 0xFFFFFFu) << "entry " << e;
        }
    }
    // What the key list and --help say the table needs is what it needs.
    const std::string need =
        std::to_string(host::kTerminalTableColumns) + " x " + std::to_string(host::kTerminalTableRows);
    EXPECT_EQ(need, "99 x 26");
    bool listed = false;
    for (const host::KeyHelpLine& line : host::TerminalKeyHelp())
        listed |= std::string(line.action).find("needs " + need) != std::string::npos;
    EXPECT_TRUE(listed);
    EXPECT_NE(host::HelpText().find(need), std::string::npos);
}

// The panels beside the screen, for each size and what is shown: inside the
// terminal, clear of the screen and of each other, the text screen's 80
// columns left, and the picture as wide as the rest allows.
TEST(WatchOverlay, TheTerminalsPanelsLeaveTheScreenWhole) {
    const std::array<int, 2> sizes[] = {{80, 25},  {98, 40},  {99, 26},  {100, 40}, {110, 30},
                                        {111, 30}, {111, 25}, {120, 50}, {160, 50}, {200, 60}};
    for (const auto& size : sizes)
        for (int shown = 0; shown < 4; ++shown) {
            const int columns = size[0], rows = size[1];
            const bool table = shown & 1, keys = shown & 2;
            SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + (table ? " table" : "") +
                         (keys ? " keys" : ""));
            const host::TerminalWatchLayout l = host::LayOutTerminalWatch(columns, rows, table, keys);
            EXPECT_EQ(l.statusLine, rows > 25);
            EXPECT_EQ(l.screenRows, rows - l.statusLine);
            EXPECT_EQ(l.panelLeft, l.screenColumns);
            const bool panel = l.table.w > 0 || l.keys.w > 0;
            EXPECT_EQ(l.margin, panel ? 1 : 0);
            if (!panel) {
                EXPECT_EQ(l.screenColumns, columns);
            } else {
                EXPECT_GE(l.ScreenColumnsShown(), 80);
            }
            for (const host::ViewRect* r : {&l.table, &l.keys}) {
                if (r->w == 0) continue;
                EXPECT_GT(r->x, l.screenColumns) << "a free column before the panel";
                EXPECT_LE(r->x + r->w, columns);
                EXPECT_GE(r->y, 0);
                EXPECT_LE(r->y + r->h, l.screenRows);
            }
            EXPECT_FALSE(l.table.w > 0 && l.keys.w > 0 && Overlap(l.table, l.keys));
            if (l.table.w > 0) {
                EXPECT_EQ(l.table.w, 16);
                EXPECT_EQ(l.table.h, 18);
            }
            // The table where it fits, unless the key list took its place.
            EXPECT_EQ(l.table.w > 0 || l.keys.w > 0, (table && columns >= 99 && rows >= 26) || l.keys.w > 0);
            // The key list beside the screen or on the status line; nowhere
            // without a status line.
            EXPECT_EQ(l.keys.w > 0 || l.keyLine, keys && l.statusLine);
            EXPECT_FALSE(l.keys.w > 0 && l.keyLine);
            if (l.keys.w > 0) {
                const std::vector<std::string> lines = host::KeyListLines(l.keys.w);
                EXPECT_EQ(static_cast<int>(lines.size()), l.keys.h);
                for (const std::string& line : lines) EXPECT_LE(static_cast<int>(line.size()), l.keys.w) << line;
            }
        }
    // The picture's width (half blocks) with the table beside it, and
    // without: the table costs a 120 x 50 terminal 19 columns of 120, a
    // 160 x 50 one none.
    const struct {
        int columns, rows, withTable, without;
    } widths[] = {{120, 50, 101, 120}, {100, 40, 81, 100}, {160, 50, 130, 130}, {99, 26, 66, 66}};
    for (const auto& w : widths) {
        SCOPED_TRACE(std::to_string(w.columns) + " x " + std::to_string(w.rows));
        for (bool table : {true, false}) {
            const host::TerminalWatchLayout l = host::LayOutTerminalWatch(w.columns, w.rows, table, false);
            EXPECT_EQ(host::FitHalfBlocks(l.ScreenColumnsShown(), l.screenRows).w, table ? w.withTable : w.without);
        }
    }
    EXPECT_LE(static_cast<int>(host::KeyListLine().size()), 80 - 26) << "room for the mode's name after it";
}

// Nothing the watch shows is drawn over the screen: with the key list and
// the table on or off, the screen's cells are ScreenCells' own.
TEST(WatchOverlay, TheTerminalsKeyListAndTableLeaveTheScreensCellsAsTheyAre) {
    TerminalWatch t;
    const std::array<int, 2> sizes[] = {{160, 50}, {120, 50}, {120, 30}, {100, 40}, {80, 30}, {80, 25}};
    for (bool table : {false, true}) {
        if (table) t.watch->Apply(WatchAction::ColourTable);
        t.watch->Apply(WatchAction::KeyHelp);
        ASSERT_TRUE(t.watch->KeyHelpShown());
        for (const auto& size : sizes) {
            const int columns = size[0], rows = size[1];
            SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + (table ? " table" : ""));
            std::vector<host::TerminalCell> cells, screen;
            int row, column, screenRow, screenColumn;
            host::WatchCells(*t.machine, *t.watch, t.machine->Frame(), columns, rows, cells, row, column);
            const host::TerminalWatchLayout l =
                host::LayOutTerminalWatch(columns, rows, t.watch->TableShown(), t.watch->KeyHelpShown());
            const int shown = l.ScreenColumnsShown();
            host::ScreenCells(*t.machine, t.machine->Frame(), shown, l.screenRows, screen, screenRow, screenColumn);
            for (int r = 0; r < l.screenRows; ++r)
                for (int k = 0; k < shown; ++k)
                    ASSERT_EQ(cells[static_cast<size_t>(r) * columns + l.margin + k],
                              screen[static_cast<size_t>(r) * shown + k])
                        << "row " << r << " column " << l.margin + k;
            // The list is there: beside the screen, or in one line on the
            // status line.
            if (l.keys.w > 0) {
                EXPECT_EQ(t.Row(cells, columns, l.keys.y + 2, l.keys.x).rfind("p     pause / go on", 0), 0u);
            } else if (rows > 25) {
                EXPECT_EQ(t.Row(cells, columns, rows - 1).rfind(host::KeyListLine(), 0), 0u);
            }
        }
        t.watch->Apply(WatchAction::KeyHelp);
    }
    // The picture modes' image goes where the screen is, beside the panel:
    // the cells it covers are those it is given, between the free columns.
    for (const auto& size : sizes) {
        const int columns = size[0], rows = size[1];
        SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + " image");
        host::ImagePlacement image;
        image.cellWidth = 6;
        image.cellHeight = 12;
        std::vector<host::TerminalCell> cells;
        int row, column;
        host::WatchCells(*t.machine, *t.watch, t.machine->Frame(), columns, rows, cells, row, column, &image);
        const host::TerminalWatchLayout l = host::LayOutTerminalWatch(columns, rows, true, false);
        ASSERT_GT(image.scale, 0);
        const host::ViewRect& a = image.cells;
        EXPECT_GE(a.x, l.margin);
        EXPECT_LE(a.x + a.w, l.screenColumns - l.margin);
        EXPECT_LE(a.y + a.h, l.screenRows);
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < columns; ++k) {
                const bool in = k >= a.x && k < a.x + a.w && r >= a.y && r < a.y + a.h;
                ASSERT_EQ(cells[static_cast<size_t>(r) * columns + k].character == host::kImageCell, in)
                    << "row " << r << " column " << k;
            }
    }
}

TEST(WatchOverlay, ATornFramesLineIsMarkedOutsideThePicture) {
    // The window: wedges at the line on both sides, the picture untouched.
    for (int line : {0, 43, 399, 412, -1}) {
        SCOPED_TRACE(line);
        std::vector<uint32_t> pixels(640 * 480, 0x010101);
        host::PixelSurface s;
        s.pixels = pixels.data();
        s.pitch = s.width = 640;
        s.height = 480;
        host::WatchLayout l = host::LayOutWatch(640, 480, true);
        const host::ViewRect& v = l.picture;
        ASSERT_GE(v.x, host::kTearMark);
        host::FillRect(s, v.x, v.y, v.w, v.h, 0x808080);
        host::DrawTearMarks(s, l, line);
        const uint32_t red = s.Pack(255, 64, 64);
        for (int y = v.y; y < v.y + v.h; ++y)
            for (int x = v.x; x < v.x + v.w; ++x) ASSERT_EQ(pixels[y * 640 + x], 0x808080u) << x << ", " << y;
        bool torn = line >= 0 && line < pc::kPictureLines;
        int y = v.y + line * v.h / pc::kPictureLines;
        size_t marked = static_cast<size_t>(std::count(pixels.begin(), pixels.end(), red));
        if (!torn) {
            EXPECT_EQ(marked, 0u);
            continue;
        }
        EXPECT_EQ(pixels[y * 640 + v.x - 1], red);
        EXPECT_EQ(pixels[y * 640 + v.x + v.w], red);
        EXPECT_EQ(pixels[y * 640 + v.x - host::kTearMark], red);
    }

    // The terminal: on the xt bus the single upload ends on line 43 of the
    // picture; the line's row has a mark in the cell on each side.
    host::HostOptions options;
    std::string error;
    ASSERT_TRUE(
        host::ParseHostOptions({"--display=none", "--time=12:00:00", "--bus=xt", "--keys=0.5:SPACE"}, options, error));
    auto machine = std::make_unique<pc::Machine>(host::MachineConfigFor(options));
    pc::InstallMachine(machine.get());
    host::WatchState watch(*machine);
    watch.Apply(WatchAction::ColourTable);
    EveryFrame every(watch, 300);
    machine->AddListener(&every);
    try {
        machine->StartConsole();
        RunProgram();
    } catch (const pc::RunStopped&) {}
    machine->RemoveListener(&every);
    ASSERT_EQ(every.shown.back().uploadEndLine, 43);
    std::vector<host::TerminalCell> cells;
    int row, column;
    host::WatchCells(*machine, watch, 300, 160, 50, cells, row, column);
    // Beside the table the picture has a column free on each side.
    host::ViewRect a = host::FitHalfBlocks(160 - 17 - 2, 49);
    int r = a.y + 43 * a.h / pc::kPictureLines;
    EXPECT_EQ(cells[static_cast<size_t>(r) * 160 + a.x].character, 0x25B6u);
    EXPECT_EQ(cells[static_cast<size_t>(r) * 160 + 1 + a.x + a.w].character, 0x25C0u);
    int marks = 0;
    for (const host::TerminalCell& cell : cells) marks += cell.character == 0x25B6 || cell.character == 0x25C0;
    EXPECT_EQ(marks, 2);
    pc::InstallMachine(nullptr);
}

// With the table hidden the "paused" mark goes in a margin beside the
// picture, whole, and never on it; with no margin wide or tall enough
// nothing is drawn (the window's title says it instead).
TEST(WatchOverlay, PausedMarkBesideThePictureNeverOverIt) {
    struct Case {
        int width, height;
        bool room;
    } cases[] = {
        {640, 480, false},  // 4:3 filled exactly
        {700, 480, false},  // margins of 30 dots: too narrow for the mark
        {800, 480, true},   // margins left and right
        {640, 600, true},   // margins above and below
        {640, 498, false},  // 9 dots below and above: the mark needs 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const uint32_t untouched = 0x123456;
        std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height, untouched);
        host::PixelSurface s;
        s.pixels = pixels.data();
        s.pitch = s.width = c.width;
        s.height = c.height;
        host::WatchLayout layout = host::LayOutWatch(c.width, c.height, false);
        EXPECT_EQ(host::DrawPausedMark(s, layout), c.room);
        const host::ViewRect& p = layout.picture;
        int onPicture = 0, beside = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                if (pixels[static_cast<size_t>(y) * c.width + x] == untouched) continue;
                bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
                ++(inside ? onPicture : beside);
            }
        EXPECT_EQ(onPicture, 0);
        // Eight cells of 8 x 16 dots, each written whole.
        EXPECT_EQ(beside, c.room ? 8 * 8 * 16 : 0);
    }
}
