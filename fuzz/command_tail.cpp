// Any bytes as the DOS command tail: the words the program sees are exactly
// the runs of bytes above 20h, the Settings always end inside their bounds,
// and the whole program runs with that tail without a fault.
//
// The run depends on the tail only through the help request and the
// Settings, so the program runs once for each new set of them: the parser is
// explored at full speed, and every kind of run is still seen. (The drawing
// and the emulated PC are built without coverage for this target: see
// mk/harden.mk.)
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/run_timer.h"
#include "app/settings.h"
#include "host/launcher/session.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "command_tail: %s\n", what);
        abort();
    }
}

void CheckSettings() {
    Require(TileMode >= 0 && TileMode <= 8, "TileMode out of 0..8");
    Require(WaitCycles >= 0 && WaitCycles <= 10, "WaitCycles out of 0..10");
    if (TimedRun) {
        Require(DirectStart, "a timed run without a direct start");
        int32_t span = EndTime - StartTime;
        Require(span >= 2 && span <= 65537, "EndTime not 2 to 65537 seconds after StartTime");
    } else {
        Require(EndTime == 2147483647, "EndTime changed without a timed run");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string tail(reinterpret_cast<const char*>(data), std::min<size_t>(size, 126));

    pc::MachineConfig config;
    config.commandTail = tail;
    config.startTimeOfDay = 86390 * pc::kTicksPerSecond;  // near midnight: the clock wraps
    auto machine = std::make_unique<pc::Machine>(config);
    std::optional<pc::MachineInstallation> installed(std::in_place, *machine);

    // The words, against the same split done here.
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : tail) {
        if (c > 0x20) {
            word += static_cast<char>(c);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    uint16_t count = ArgCount();
    Require(count == words.size(), "ArgCount differs from the number of words");
    for (uint16_t i = 0; i <= count + 1; ++i) {
        char text[ArgTextSize + 16];
        memset(text, 0x55, sizeof text);
        uint16_t length = ArgText(i, text);
        if (i == 0 || i > count) {
            Require(length == 0 && text[0] == 0, "a word that does not exist is not empty");
            continue;
        }
        Require(length < ArgTextSize, "a word does not fit its buffer");
        Require(text[length] == 0, "a word is not closed by a 0");
        Require(text[ArgTextSize] == 0x55, "ArgText wrote past its buffer");
        Require(std::string(text, length) == words[i - 1], "a word differs from the tail");
    }

    // The Settings as the program block makes them.
    bool help = IsHelpRequest();
    ReadSettings();
    CheckSettings();
    installed.reset();

    // Everything the run can see of the tail.
    using RunKind = std::tuple<bool, int16_t, int16_t, bool, bool, bool, int32_t>;
    static std::set<RunKind> seen;
    RunKind kind =
        help ? RunKind{true, 0, 0, false, false, false, 0}
             : RunKind{
                   false, TileMode, WaitCycles, DirectStart, SlowShift, TimedRun, TimedRun ? EndTime - StartTime : 0};
    if (!seen.insert(kind).second) return 0;

    // The whole program with this tail: a key for the credits (or the help
    // screen), then a few frames of the animation.
    config.keys = {{pc::kTicksPerSecond / 10, 'x', 0}};
    host::Session session(config);
    std::string error;
    session.Open(error);  // no outputs: it cannot fail
    host::StopAt stopper(pc::kTicksPerSecond / 2);
    session.AddListener(&stopper);
    // Poisoned, so that a run that reads the options is seen to set them.
    TileMode = -1;
    host::ProgramEnd end = session.Run(host::LeaveVideoAfterStop());
    if (end.exited) Require(end.code == 0, "the program exited with a code other than 0");
    if (TileMode != -1) CheckSettings();
    session.Finish(0);
    return 0;
}
