// The launcher's contract: its options, exit statuses and output files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/files/files.h"
#include "host/launcher/options.h"
#include "host/record/recording_format.h"
#include "test_support.h"

namespace {

std::string TempPath(const std::string& name) {
    return "/tmp/palwave-launcher-" + std::to_string(getpid()) + "-" + name;
}

using testing_support::ReadFile;

TEST(Launcher, BadOptionsGiveOneLineNamingThemAndStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--display=screen"}, "--display"},
        {{"--clock=fast"}, "--clock"},
        {{"--time=25:00:00"}, "--time"},
        {{"--time=12:00"}, "--time"},
        {{"--keys=1:NOPE"}, "NOPE"},
        {{"--keys=x:a"}, "'x'"},
        {{"--keys=1:a,"}, "comma"},
        {{"--keys=1"}, "SECONDS:KEY"},
        {{"--adapter=hercules"}, "--adapter"},
        {{"--model=1FF"}, "--model"},
        {{"--model=zz"}, "--model"},
        {{"--start-mode=8"}, "--start-mode"},
        {{"--start-mode=100"}, "--start-mode"},
        {{"--palette-loading=maybe"}, "--palette-loading"},
        {{"--snapshot=5"}, "--snapshot"},
        {{"--snapshot=5:a.gif"}, "--snapshot"},
        {{"--snapshot=-1:a.png"}, "--snapshot"},
        {{"--limit=-5"}, "--limit"},
        {{"--limit=soon"}, "--limit"},
        {{"--trace"}, "--trace"},
        {{"--disp"}, "--display needs a value"},  // a prefix, named in full
        {{"--scale", "0"}, "--scale"},
        // The candidates in the order --help lists them.
        {{"--s=1"}, "'--s' is ambiguous (--scale, --start-mode, --scramble, --snapshot, --state, --speed, --start-at)"},
        {{"--re", "a.gif"}, "ambiguous"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--record-fps", "10"}, "needs --record"},
        {{"--display=none", "--bogus\x1b[2J"}, "\\x1B"},
        {{"D", std::string(126, 'x')}, "126"},
    };
    for (const auto& c : cases) {
        host::InProcessRun run = host::RunInProcess(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(run.status, host::kStatusBadOption);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("palwave: ", 0), 0u) << run.err;
    }
}

// An output's extension counts in any case; a name that begins with a dot
// is hidden and has none, however the folder is spelt. --record-format
// names the recording's format where the name gives none, and must agree
// with the name where it does.
// A caller that gives the options its own names (the page's address
// parameters) reads the parser's messages in them, with no option left.
TEST(Launcher, MessagesNameTheCallersParameters) {
    const host::OptionNamer page = [](const std::string& option) {
        if (option == "--start-at") return std::string("the address parameter start");
        if (option == "--keys" || option == "--time" || option == "--bus" || option == "--speed" || option == "--clock")
            return "the address parameter " + option.substr(2);
        return option;
    };
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--start-at=soon"}, "'soon' for the address parameter start ("},
        {{"--time=25:00:00"}, "'25:00:00' for the address parameter time ("},
        {{"--bus=isa"}, "'isa' for the address parameter bus (instant|fast|at|xt)"},
        {{"--speed=3"}, "'3' for the address parameter speed ("},
        {{"--keys=1"}, "bad entry '1' in the address parameter keys (expected SECONDS:KEY)"},
        {{"--keys=x:a"}, "bad time 'x' in the address parameter keys"},
        {{"--keys=1:NOPE"}, "bad key 'NOPE' in the address parameter keys"},
        {{"--keys=1:a,"}, "the address parameter keys ends with a comma"},
        {{"--clock=virtual", "--speed=2"}, "the address parameter speed sets the pace of the real clock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        host::HostOptions o;
        std::string error;
        EXPECT_FALSE(host::ParseHostOptions(c.args, o, error, page));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find("--"), std::string::npos) << error;
        // Without a namer, the same message names the option.
        std::string plain;
        EXPECT_FALSE(host::ParseHostOptions(c.args, o, plain));
        EXPECT_NE(plain.find(c.args.back().substr(0, c.args.back().find('='))), std::string::npos) << plain;
    }
}

TEST(Launcher, RecordingFormatsByExtensionInAnyCaseOrByOption) {
    const struct {
        std::vector<std::string> args;
        const char* format;  // the recording's format; null: refused with status 2
        const char* named;   // in the one line when refused
    } cases[] = {
        {{"--record=A.GIF"}, "GIF", nullptr},
        {{"--record=dir.mkv/wave.WebM"}, "WebM", nullptr},
        {{"--record=wave.Png"}, "animated PNG", nullptr},
        {{"--record=wave", "--record-format=mkv"}, "Matroska", nullptr},
        {{"--record=.gif", "--record-format=gif"}, "GIF", nullptr},
        {{"--record=wave.dat", "--record-format=mp4"}, "MP4", nullptr},
        {{"--record=wave.png", "--record-format=apng"}, "animated PNG", nullptr},
        {{"--record=.gif"}, nullptr, "--record-format"},
        {{"--record=./.gif"}, nullptr, "--record-format"},
        {{"--record=/tmp/.mp4"}, nullptr, "--record-format"},
        {{"--record=wave"}, nullptr, "--record-format"},
        {{"--record=a.gif", "--record-format=mp4"}, nullptr, "disagree"},
        {{"--record=A.MKV", "--record-format=webm"}, nullptr, "disagree"},
        {{"--record=a", "--record-format=avi"}, nullptr, "--record-format"},
        {{"--record=a", "--record-format=GIF"}, nullptr, "--record-format"},
        {{"--record-format=gif"}, nullptr, "--record-format needs --record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"--display=none"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        host::HostOptions options;
        std::string error;
        bool parsed = host::ParseHostOptions(args, options, error);
        if (c.format) {
            ASSERT_TRUE(parsed) << error;
            host::RecordingFormat format;
            ASSERT_TRUE(host::RecordingFormatOf(options.record.path, options.record.format, format, error)) << error;
            EXPECT_STREQ(host::InfoOf(format).name, c.format);
        } else {
            host::InProcessRun run = host::RunInProcess(c.args);
            EXPECT_EQ(run.status, host::kStatusBadOption);
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        }
    }
    // Snapshots alike: .PNG is a picture, .TXT text, .png alone no name.
    for (const char* name : {"a.PNG", "b.Txt", "dir.txt/c.png"}) {
        host::HostOptions options;
        std::string error;
        EXPECT_TRUE(host::ParseHostOptions({std::string("--snapshot=1:") + name}, options, error)) << error;
    }
    // Written as its extension says, in whatever case.
    std::string text = TempPath("HELP.TXT");
    host::InProcessRun help = host::RunInProcess({"--keys=1:a", "--snapshot=20:" + text, "?"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(ReadFile(text).find("Palette_Wave"), std::string::npos);
    unlink(text.c_str());
    for (const char* name : {".png", "./.png", "a.png/.txt", "a.gif"}) {
        host::HostOptions options;
        std::string error;
        EXPECT_FALSE(host::ParseHostOptions({std::string("--snapshot=1:") + name}, options, error)) << name;
        EXPECT_NE(error.find("--snapshot"), std::string::npos) << error;
    }
}

TEST(Launcher, ProgramArgumentsBecomeTheDosCommandTail) {
    const struct {
        std::vector<std::string> args;
        std::string tail;
    } cases[] = {
        {{}, ""},
        {{"L2", "W1"}, " L2 W1"},
        {{"--time=12:00:00", "L2", "--clock=real"}, " L2 --clock=real"},  // options end at the first word
        {{"--", "--odd", "D"}, " --odd D"},
        {{std::string(125, 'x')}, " " + std::string(125, 'x')},  // 126 characters fit
    };
    for (const auto& c : cases) {
        host::HostOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseHostOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.machine.commandTail, c.tail);
    }
}

// The spellings of options: values after = or as the next word, prefixes,
// the short forms, and where the program's command line begins.
TEST(Launcher, OptionSpellingsAsGetoptLongReadsThem) {
    auto summary = [](const host::HostOptions& o) {
        std::string s = std::string("display=") + host::DisplayName(o.display);
        if (o.window.scale) s += " scale=" + std::to_string(o.window.scale);
        if (o.help) s += " help";
        if (o.version) s += " version";
        if (!o.tracePath.empty()) s += " trace=" + o.tracePath;
        if (!o.record.path.empty()) s += " record=" + o.record.path + "@" + std::to_string(o.record.fps);
        if (o.limitGiven) s += " limit=" + std::to_string(o.limit);
        return s + " tail='" + o.machine.commandTail + "'";
    };
    const struct {
        std::vector<std::string> args;
        std::string summary;
    } cases[] = {
        {{"--scale=2"}, "display=auto scale=2 tail=''"},
        {{"--scale", "2", "L3"}, "display=auto scale=2 tail=' L3'"},
        {{"--disp", "none", "D"}, "display=none tail=' D'"},
        {{"--di=none", "--sca=3"}, "display=none scale=3 tail=''"},
        {{"--he"}, "display=auto help tail=''"},
        {{"-h"}, "display=auto help tail=''"},
        {{"-V"}, "display=auto version tail=''"},
        {{"--display=none", "-V", "D"}, "display=none version tail=' D'"},
        // An exact name wins over the longer names it begins.
        {{"--record", "a.gif", "--record-fp", "10"}, "display=auto record=a.gif@10 tail=''"},
        // The next word is the value whatever it looks like.
        {{"--trace", "--help"}, "display=auto trace=--help tail=''"},
        {{"--limit", "none", "--", "-h"}, "display=auto limit=-1 tail=' -h'"},
        // A word with a single dash begins the command line, -h and -V apart.
        {{"-x", "--display=none"}, "display=auto tail=' -x --display=none'"},
        {{"-hV"}, "display=auto tail=' -hV'"},
        {{"-", "D"}, "display=auto tail=' - D'"},
        {{"D", "-h"}, "display=auto tail=' D -h'"},
    };
    for (const auto& c : cases) {
        host::HostOptions options;
        std::string error;
        SCOPED_TRACE(c.summary);
        ASSERT_TRUE(host::ParseHostOptions(c.args, options, error)) << error;
        EXPECT_EQ(summary(options), c.summary);
    }
}

TEST(Launcher, KeyListTimesNamesAndCommas) {
    std::vector<pc::ScriptedKey> keys;
    std::string error;
    ASSERT_TRUE(host::ParseKeyList("0:ESC,2.5:a,3:,,4:F10,5:UP,6:SPACE,7:ENTER", keys, error)) << error;
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys[0].character, 27);
    EXPECT_EQ(keys[1].time, pc::kTicksPerSecond * 5 / 2);
    EXPECT_EQ(keys[1].character, 'a');
    EXPECT_EQ(keys[2].character, ',');
    EXPECT_EQ(keys[3].character, 0);
    EXPECT_EQ(keys[3].scan, 0x44);
    EXPECT_EQ(keys[4].scan, 0x48);
    EXPECT_EQ(keys[5].character, ' ');
    EXPECT_EQ(keys[6].character, 13);
}

TEST(Launcher, TheTwoQuickRunsEndAtOnceWithStatus0) {
    host::InProcessRun esc = host::RunInProcess({"--display=none", "--keys=0:ESC", "D"});
    EXPECT_EQ(esc.status, 0);
    EXPECT_LT(esc.machine->Now(), pc::kTicksPerSecond / 10);
    host::InProcessRun timed = host::RunInProcess({"--display=none", "--time=12:00:00", "D0"});
    EXPECT_EQ(timed.status, 0);
    EXPECT_LT(timed.machine->Now(), 4 * pc::kTicksPerSecond);
    EXPECT_EQ(esc.err + timed.err, "");
}

TEST(Launcher, AWaitForAKeyThatNeverComesEndsWithStatus3AfterThePendingSnapshots) {
    std::string snap = TempPath("late.txt");
    host::InProcessRun run = host::RunInProcess({"--snapshot=1000:" + snap});
    EXPECT_EQ(run.status, host::kStatusNoMoreKeys);
    EXPECT_NE(run.err.find("waits for a key"), std::string::npos);
    std::string text = ReadFile(snap);
    unlink(snap.c_str());
    EXPECT_NE(text.find("Press any key to start the program."), std::string::npos);
    EXPECT_EQ(run.machine->Mode(), 3);
}

// With no display and no --limit, a run given snapshots or a span to record
// ends with 0 once they are all done, the state file written there; an
// explicit --limit keeps its meaning.
TEST(Launcher, ARunWithNoDisplayEndsWithStatus0OnceItsWorkIsDone) {
    const int64_t s = pc::kTicksPerSecond;
    const struct {
        std::vector<std::string> options;
        int status;
        int64_t endFrom, endBefore;  // where the run ends
        std::vector<std::string> files;
    } cases[] = {
        {{"--snapshot=600:a.png"}, 0, pc::RetraceStartTime(600), pc::RetraceStartTime(601), {"a.png", "s.json"}},
        {{"--record=r.mkv", "--record-for=2"}, 0, 2 * s, 2 * s + s / 5, {"r.mkv", "s.json"}},
        // The span waits for a later snapshot, and a later span for it.
        {{"--record=r.mkv", "--record-for=1", "--snapshot=400:b.png"},
         0,
         pc::RetraceStartTime(400),
         pc::RetraceStartTime(401),
         {"b.png", "r.mkv", "s.json"}},
        {{"--snapshot=100:c.png", "--record=r.mkv", "--record-for=3"},
         0,
         3 * s,
         3 * s + s / 5,
         {"c.png", "r.mkv", "s.json"}},
        {{"--limit=20", "--snapshot=100:c.png"}, host::kStatusLimit, 20 * s, 20 * s + 1, {"c.png", "s.json"}},
        // Scripted keys still to come are part of the work: ESC ends it.
        {{"--keys=3:ESC", "--snapshot=50:c.png"}, 0, 3 * s, 3 * s + s / 10, {"c.png", "s.json"}},
        {{"--keys=3:a", "--snapshot=50:c.png"}, 0, 3 * s, 3 * s + s / 10, {"c.png", "s.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        testing_support::TempFolder folder;
        std::vector<std::string> args = {"--state=" + folder / "s.json", "--time=12:00:00"};
        for (const std::string& option : c.options) {
            // File names go into the test's folder.
            size_t colon = option.find(':');
            if (option.compare(0, 9, "--record=") == 0)
                args.push_back("--record=" + folder / option.substr(9));
            else if (option.compare(0, 11, "--snapshot=") == 0)
                args.push_back(option.substr(0, colon + 1) + folder / option.substr(colon + 1));
            else
                args.push_back(option);
        }
        args.push_back("D");
        host::InProcessRun run = host::RunInProcess(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        ASSERT_NE(run.machine, nullptr);
        EXPECT_GE(run.machine->Now(), c.endFrom);
        EXPECT_LT(run.machine->Now(), c.endBefore);
        EXPECT_EQ(folder.Entries(), c.files);
        std::string state = ReadFile(folder / "s.json");
        EXPECT_EQ(state.rfind("{\"exit_code\":" + std::to_string(c.status) + ",", 0), 0u) << state.substr(0, 40);
    }
}

// The example of a recorded cycle without D: the title screen's key wait
// ends the run, which says how to give the key, with the status of a key
// wait, and leaves no recording.
TEST(Launcher, AKeyWaitBeforeTheRecordingSaysHowToGiveTheKeyWithStatus3) {
    testing_support::TempFolder folder;
    host::InProcessRun run = host::RunInProcess({"--record=" + folder / "loop.gif", "--record-cycle"});
    EXPECT_EQ(run.status, host::kStatusNoMoreKeys) << run.err;
    EXPECT_NE(run.err.find("waits for a key"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("with D"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--keys=1:SPACE"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

// F12 numbers its pictures past the names the run's own outputs will take,
// however they are spelled.
TEST(Launcher, APictureSavedInARunNeverTakesTheNameOfOneOfItsOutputs) {
    testing_support::TempFolder folder;
    std::string path, error;
    host::SetRunOutputs({folder / "palwave-0001.png", folder.Path() + "/./palwave-0002.png", "/dev/null"});
    ASSERT_TRUE(host::SaveNumberedPicture(folder.Path(), "a", path, error)) << error;
    EXPECT_EQ(path, folder / "palwave-0003.png");
    host::SetRunOutputs({});
    ASSERT_TRUE(host::SaveNumberedPicture(folder.Path(), "b", path, error)) << error;
    EXPECT_EQ(path, folder / "palwave-0001.png");
}

TEST(Launcher, OutputFilesInAMissingFolderFailBeforeTheRun) {
    for (const char* option : {"--trace=", "--state=", "--snapshot=3:"}) {
        host::InProcessRun run = host::RunInProcess({std::string(option) + "/nonexistent-dir/x.png", "D0"});
        SCOPED_TRACE(option);
        EXPECT_EQ(run.status, host::kStatusHostFailure);
        EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
        EXPECT_EQ(run.machine, nullptr);  // nothing ran
    }
}

TEST(Launcher, ASnapshotNeverReachedIsAFailure) {
    std::string snap = TempPath("never.png");
    host::InProcessRun run = host::RunInProcess({"--keys=0:ESC", "--snapshot=100000:" + snap, "D"});
    EXPECT_EQ(run.status, host::kStatusHostFailure);
    EXPECT_NE(run.err.find("not taken"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat(snap.c_str(), &st), 0);
}

TEST(Launcher, StateFileHoldsTheVideoStateAtTheEndAndAtTheStart) {
    std::string state = TempPath("state.json");
    host::InProcessRun run = host::RunInProcess({"--state=" + state, "--start-mode=7", "--keys=0:ESC,0:q", "D"});
    ASSERT_EQ(run.status, 0);
    std::string json = ReadFile(state);
    unlink(state.c_str());
    EXPECT_EQ(json.rfind("{\"exit_code\":0,\"mode\":7,\"dac\":\"", 0), 0u) << json.substr(0, 80);
    EXPECT_NE(json.find("\"palette_loading_disabled\":false"), std::string::npos);
    EXPECT_NE(json.find("\"keys_left\":[113]"), std::string::npos);
    EXPECT_NE(json.find("\"start\":{\"mode\":7,"), std::string::npos);
    EXPECT_NE(json.find("\"screen\":[\"\""), std::string::npos);
    size_t dac = json.find("\"dac\":\"") + 7;
    EXPECT_EQ(json.find('"', dac) - dac, 1536u);
    size_t regs = json.find("\"palette_regs\":\"") + 16;
    EXPECT_EQ(json.find('"', regs) - regs, 34u);
}

TEST(Launcher, TraceIsOneJsonObjectPerLine) {
    std::string trace = TempPath("trace.jsonl");
    host::InProcessRun run = host::RunInProcess({"--trace=" + trace, "--keys=0:ESC", "D"});
    ASSERT_EQ(run.status, 0);
    std::string text = ReadFile(trace);
    unlink(trace.c_str());
    std::istringstream lines(text);
    std::string first, line, last;
    std::getline(lines, first);
    EXPECT_EQ(first, "{\"t\":0,\"frame\":0,\"ev\":\"int10\",\"ax\":\"1A00\"}");
    size_t count = 1;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
        last = line;
    }
    EXPECT_EQ(count, run.machine->GetTrace().Events().size());
    EXPECT_NE(last.find("\"ev\":\"exit\",\"code\":0"), std::string::npos);
}

TEST(Launcher, HelpAndVersionTellTheTruthAndExit0) {
    host::InProcessRun help = host::RunInProcess({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: palwave", 0), 0u);
    for (const char* option :
         {"--display", "--colors", "--clock", "--time", "--keys", "--adapter", "--model", "--start-mode",
          "--palette-loading", "--scramble", "--snapshot", "--trace", "--state", "--limit"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    for (const char* form : {"--version", "-V"}) {
        host::InProcessRun version = host::RunInProcess({form});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind("palwave ", 0), 0u) << form;
        EXPECT_GT(version.out.size(), sizeof("palwave \n") - 1) << form;
    }
    EXPECT_EQ(host::RunInProcess({"-h"}).out, help.out);
}

}  // namespace
