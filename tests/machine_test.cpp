// The emulated PC by itself: BIOS tables and calls, retrace timing,
// console and keyboard.
#include <gtest/gtest.h>

#include <string.h>

#include <sstream>

#include "app/program.h"
#include "host/launcher/session.h"
#include "machine/default_palettes.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing_support::EventsOf;
using testing_support::InstallFreshMachine;

// The VGA BIOS's mode 13h colour table, as published for the hardware.
const char* const kMode13Table[] = {
    "  0: 000000 00002A 002A00 002A2A 2A0000 2A002A 2A1500 2A2A2A",
    "  8: 151515 15153F 153F15 153F3F 3F1515 3F153F 3F3F15 3F3F3F",
    " 16: 000000 050505 080808 0B0B0B 0E0E0E 111111 141414 181818",
    " 24: 1C1C1C 202020 242424 282828 2D2D2D 323232 383838 3F3F3F",
    " 32: 00003F 10003F 1F003F 2F003F 3F003F 3F002F 3F001F 3F0010",
    " 40: 3F0000 3F1000 3F1F00 3F2F00 3F3F00 2F3F00 1F3F00 103F00",
    " 48: 003F00 003F10 003F1F 003F2F 003F3F 002F3F 001F3F 00103F",
    " 56: 1F1F3F 271F3F 2F1F3F 371F3F 3F1F3F 3F1F37 3F1F2F 3F1F27",
    " 64: 3F1F1F 3F271F 3F2F1F 3F371F 3F3F1F 373F1F 2F3F1F 273F1F",
    " 72: 1F3F1F 1F3F27 1F3F2F 1F3F37 1F3F3F 1F373F 1F2F3F 1F273F",
    " 80: 2D2D3F 312D3F 362D3F 3A2D3F 3F2D3F 3F2D3A 3F2D36 3F2D31",
    " 88: 3F2D2D 3F312D 3F362D 3F3A2D 3F3F2D 3A3F2D 363F2D 313F2D",
    " 96: 2D3F2D 2D3F31 2D3F36 2D3F3A 2D3F3F 2D3A3F 2D363F 2D313F",
    "104: 00001C 07001C 0E001C 15001C 1C001C 1C0015 1C000E 1C0007",
    "112: 1C0000 1C0700 1C0E00 1C1500 1C1C00 151C00 0E1C00 071C00",
    "120: 001C00 001C07 001C0E 001C15 001C1C 00151C 000E1C 00071C",
    "128: 0E0E1C 110E1C 150E1C 180E1C 1C0E1C 1C0E18 1C0E15 1C0E11",
    "136: 1C0E0E 1C110E 1C150E 1C180E 1C1C0E 181C0E 151C0E 111C0E",
    "144: 0E1C0E 0E1C11 0E1C15 0E1C18 0E1C1C 0E181C 0E151C 0E111C",
    "152: 14141C 16141C 18141C 1A141C 1C141C 1C141A 1C1418 1C1416",
    "160: 1C1414 1C1614 1C1814 1C1A14 1C1C14 1A1C14 181C14 161C14",
    "168: 141C14 141C16 141C18 141C1A 141C1C 141A1C 14181C 14161C",
    "176: 000010 040010 080010 0C0010 100010 10000C 100008 100004",
    "184: 100000 100400 100800 100C00 101000 0C1000 081000 041000",
    "192: 001000 001004 001008 00100C 001010 000C10 000810 000410",
    "200: 080810 0A0810 0C0810 0E0810 100810 10080E 10080C 10080A",
    "208: 100808 100A08 100C08 100E08 101008 0E1008 0C1008 0A1008",
    "216: 081008 08100A 08100C 08100E 081010 080E10 080C10 080A10",
    "224: 0B0B10 0C0B10 0D0B10 0F0B10 100B10 100B0F 100B0D 100B0C",
    "232: 100B0B 100C0B 100D0B 100F0B 10100B 0F100B 0D100B 0C100B",
    "240: 0B100B 0B100C 0B100D 0B100F 0B1010 0B0F10 0B0D10 0B0C10",
    "248: 000000 000000 000000 000000 000000 000000 000000 000000",
};

TEST(DefaultPalettes, Mode13TableMatchesTheBios) {
    uint8_t dac[768];
    pc::Mode13DefaultDac(dac);
    int checked = 0;
    for (const char* line : kMode13Table) {
        std::istringstream in(line);
        int first;
        char colon;
        in >> first >> colon;
        std::string hex;
        for (int entry = first; in >> hex; ++entry, ++checked) {
            unsigned rgb = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
            EXPECT_EQ(dac[entry * 3], (rgb >> 16) & 0xFF) << "entry " << entry;
            EXPECT_EQ(dac[entry * 3 + 1], (rgb >> 8) & 0xFF) << "entry " << entry;
            EXPECT_EQ(dac[entry * 3 + 2], rgb & 0xFF) << "entry " << entry;
        }
    }
    EXPECT_EQ(checked, 256);
}

TEST(DefaultPalettes, TextAndMonochromeTables) {
    uint8_t text[192], mono[192];
    pc::TextDefaultDac(text);
    pc::MonoDefaultDac(mono);
    const struct {
        int entry;
        unsigned rgb;
    } textCases[] = {{0, 0x000000},  {1, 0x00002A},  {6, 0x2A2A00},  {7, 0x2A2A2A}, {20, 0x2A1500},
                     {56, 0x151515}, {57, 0x15153F}, {63, 0x3F3F3F}, {38, 0x3F2A00}};
    for (const auto& c : textCases) {
        unsigned got = (text[c.entry * 3] << 16) | (text[c.entry * 3 + 1] << 8) | text[c.entry * 3 + 2];
        EXPECT_EQ(got, c.rgb) << "entry " << c.entry;
    }
    const int monoLevels[][2] = {{0, 0x00},  {7, 0x00},  {8, 0x2A},  {23, 0x2A},
                                 {24, 0x3F}, {31, 0x3F}, {32, 0x00}, {63, 0x3F}};
    for (const auto& c : monoLevels)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(mono[c[0] * 3 + k], c[1]) << "entry " << c[0];
}

TEST(VideoBios, ModeSetClearsAndLoadsDefaultsOnlyWhileLoadingIsEnabled) {
    auto machine = InstallFreshMachine();
    SetVideoMode(0x13);
    EXPECT_EQ(GetVideoMode(), 0x13);
    uint8_t dac[768];
    pc::Mode13DefaultDac(dac);
    EXPECT_EQ(0, memcmp(machine->Dac(), dac, 768));
    FrameBufferWrite(100, 9);
    FrameBufferWrite(64100, 9);  // beyond the picture, inside the window
    uint8_t red[3] = {63, 0, 0};
    WriteDacBlock(5, 1, red);
    SetDefaultPaletteLoading(false);
    EXPECT_TRUE(machine->PaletteLoadingDisabled());
    SetVideoMode(0x13);
    EXPECT_EQ(FrameBufferRead(100), 0);
    EXPECT_EQ(FrameBufferRead(64100), 0);
    EXPECT_EQ(machine->Dac()[15], 63);  // kept: loading is disabled
    // Bit 7: no clearing, and the mode byte says so.
    FrameBufferWrite(100, 9);
    SetVideoMode(0x93);
    EXPECT_EQ(FrameBufferRead(100), 9);
    EXPECT_EQ(GetVideoMode(), 0x93);
    SetDefaultPaletteLoading(true);
    SetVideoMode(0x03);
    EXPECT_EQ(machine->TextCell(0, 0), 0x0720);
    uint8_t regs[17];
    ReadPaletteRegs(regs);
    EXPECT_EQ(regs[6], 0x14);
    EXPECT_EQ(regs[8], 0x38);
    EXPECT_EQ(regs[16], 0x00);
}

TEST(VideoBios, BlocksOfDacEntriesAndPaletteRegistersRoundTrip) {
    auto machine = InstallFreshMachine();
    uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    WriteDacBlock(255, 2, block);  // wraps to entry 0
    uint8_t back[6];
    ReadDacBlock(255, 2, back);
    EXPECT_EQ(0, memcmp(block, back, 6));
    EXPECT_EQ(machine->Dac()[0], 4);
    uint8_t regs[17];
    for (int i = 0; i < 17; ++i) regs[i] = static_cast<uint8_t>(i * 3);
    WritePaletteRegs(regs);
    uint8_t regsBack[17];
    ReadPaletteRegs(regsBack);
    EXPECT_EQ(0, memcmp(regs, regsBack, 17));
}

TEST(VideoBios, DisplayCombinationCodeAndTheMemoryBytes) {
    pc::MachineConfig config;
    config.displayCode = 0x0C;
    config.model = 0xF8;
    auto machine = InstallFreshMachine(config);
    DisplayCode code = ReadDisplayCode();
    EXPECT_EQ(code.al, 0x1A);
    EXPECT_EQ(code.active, 0x0C);
    EXPECT_EQ(ReadMachineModel(), 0xF8);
    EXPECT_EQ(ReadBiosVideoFlags(), 0x51);
    config.hasDisplayCombination = false;
    config.paletteLoading = false;
    auto old = InstallFreshMachine(config);
    code = ReadDisplayCode();
    EXPECT_EQ(code.al, 0x00);  // AL unchanged
    EXPECT_EQ(ReadBiosVideoFlags(), 0x59);
}

// Waits for the start of the next retrace the way the program does, then
// writes one DAC entry so that the trace shows when.
void WaitAndMark() {
    while (PortIn(0x3DA) & 0x08) {}
    while (!(PortIn(0x3DA) & 0x08)) {}
    PortOut(0x3C8, 0);
    PortOut(0x3C9, 1);
    PortOut(0x3C9, 2);
    PortOut(0x3C9, 3);
}

TEST(RetraceTiming, AWaitLoopSeesEveryRetraceOnceEvery14268Microseconds) {
    auto machine = InstallFreshMachine();
    const int frames = 5000;
    for (int i = 0; i < frames; ++i) WaitAndMark();
    machine->FlushDacWrite();
    auto marks = EventsOf(*machine, pc::EventKind::Dac);
    ASSERT_EQ(marks.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(marks[i].frame, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(marks[i].time, pc::kRetraceStart + i * pc::kTicksPerFrame);
    }
    // In the trace's microseconds: 14268.12 us per frame, 70.086 Hz.
    int64_t span = pc::TicksToMicroseconds(marks.back().time) - pc::TicksToMicroseconds(marks.front().time);
    EXPECT_NEAR(span / static_cast<double>(frames - 1), 14268.12, 0.01);
    EXPECT_NEAR(1e6 * (frames - 1) / span, 70.086, 0.001);
}

TEST(RetraceTiming, StatusBitIsSetOnLines412And413Only) {
    auto machine = InstallFreshMachine();
    // Spinning on the status moves the clock edge to edge.
    uint8_t first = PortIn(0x3DA);
    EXPECT_EQ(first & 0x08, 0);
    EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);
    EXPECT_EQ(machine->Now(), 412 * 800);
    EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
    EXPECT_EQ(machine->Now(), 414 * 800);
    EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);
    EXPECT_EQ(machine->Now(), pc::kTicksPerFrame + 412 * 800);
    // Any other operation in between makes the next read a fresh look.
    DelayMs(0);
    EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);
    EXPECT_EQ(machine->Now(), pc::kTicksPerFrame + 412 * 800);
}

TEST(Dac, IndexThenDataFillsEntriesAndMovesOnAfterBlue) {
    auto machine = InstallFreshMachine();
    PortOut(0x3C8, 254);
    const uint8_t data[] = {10, 20, 30, 40, 50, 60, 0x7F, 1, 2};
    for (uint8_t b : data) PortOut(0x3C9, b);
    machine->FlushDacWrite();
    EXPECT_EQ(machine->Dac()[254 * 3], 10);
    EXPECT_EQ(machine->Dac()[255 * 3 + 2], 60);
    EXPECT_EQ(machine->Dac()[0], 0x3F);  // wrapped, 6 bits kept
    auto runs = EventsOf(*machine, pc::EventKind::Dac);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 254);
    EXPECT_EQ(runs[0].count, 3);
    EXPECT_EQ(runs[0].rgb.size(), 9u);
}

// Data bytes reach the DAC the same way whoever watches: with no trace
// (the short path), with a trace, with an observer, on a bus that takes
// time, against the port's rule (6 bits kept; red and green held, the entry
// written whole with its blue, then the next entry, entry 0 after 255).
// Runs start at several entries, one goes all the way round, and index
// writes break into the middle of an entry, which drops its held bytes.
TEST(Dac, EveryWayOfWritingLeavesTheSameColours) {
    class Observer : public pc::Observer {
    public:
        void Event(const pc::Machine&, const pc::TraceEvent& event) override {
            if (event.kind == pc::EventKind::Dac) bytes += event.rgb.size();
        }
        size_t bytes = 0;
    };
    const struct {
        uint8_t first;
        int count;
        uint8_t seed;
    } runs[] = {{250, 30, 1}, {7, 4, 99}, {128, 768 + 5, 200}, {0, 2, 0xFF}, {255, 4, 0xC0}};
    uint8_t expected[pc::kDacBytes];
    {
        pc::Machine fresh{pc::MachineConfig()};
        memcpy(expected, fresh.Dac(), sizeof expected);
    }
    for (const auto& r : runs) {
        uint8_t held[2] = {};
        for (int i = 0, entry = r.first; i < r.count; ++i) {
            const uint8_t value = static_cast<uint8_t>(r.seed + 37 * i) & 0x3F;
            if (i % 3 < 2) {
                held[i % 3] = value;
                continue;
            }
            expected[entry * 3] = held[0];
            expected[entry * 3 + 1] = held[1];
            expected[entry * 3 + 2] = value;
            entry = (entry + 1) % 256;
        }
    }
    const struct {
        const char* name;
        bool record;
        bool observe;
        pc::Bus bus;
    } ways[] = {{"plain", false, false, pc::Bus::Instant},
                {"trace", true, false, pc::Bus::Instant},
                {"observer", false, true, pc::Bus::Instant},
                {"xt bus", false, false, pc::Bus::Xt}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        pc::MachineConfig config;
        config.bus = way.bus;
        auto machine = InstallFreshMachine(config, way.record);
        Observer observer;
        if (way.observe) machine->AddObserver(&observer);
        size_t written = 0;
        for (const auto& r : runs) {
            PortOut(0x3C8, r.first);
            for (int i = 0; i < r.count; ++i, ++written) PortOut(0x3C9, static_cast<uint8_t>(r.seed + 37 * i));
        }
        machine->FlushDacWrite();
        EXPECT_EQ(std::vector<uint8_t>(machine->Dac(), machine->Dac() + pc::kDacBytes),
                  std::vector<uint8_t>(expected, expected + pc::kDacBytes));
        if (way.record) {
            size_t traced = 0;
            for (const pc::TraceEvent& e : EventsOf(*machine, pc::EventKind::Dac)) traced += e.rgb.size();
            EXPECT_EQ(traced, written);
        }
        if (way.observe) {
            EXPECT_EQ(observer.bytes, written);
            machine->RemoveObserver(&observer);
        }
        if (way.bus != pc::Bus::Instant) {
            EXPECT_GT(machine->Now(), 0) << "each byte took time";
        }
    }
}

TEST(Console, WrapsAfterTheLastColumnAndScrollsOnTheLastRow) {
    auto machine = InstallFreshMachine();
    machine->StartConsole();
    ClearScreen();
    std::string row80(80, 'x');
    WriteText(row80.c_str());
    EXPECT_EQ(machine->CursorRow(), 1);
    EXPECT_EQ(machine->CursorColumn(), 0);
    for (int i = 0; i < 23; ++i) WriteLine("line");
    EXPECT_EQ(machine->CursorRow(), 24);
    EXPECT_EQ(machine->TextCell(0, 0) & 0xFF, 'x');
    WriteLine("last");  // on row 25: the screen moves up one row
    EXPECT_EQ(machine->CursorRow(), 24);
    EXPECT_EQ(machine->TextCell(0, 0) & 0xFF, 'l');
    EXPECT_EQ(machine->TextCell(23, 0) & 0xFF, 'l');
    EXPECT_EQ(machine->TextCell(24, 0), 0x0720);
    // The bell rings and prints nothing.
    WriteText("\x07");
    EXPECT_EQ(machine->CursorColumn(), 0);
    EXPECT_EQ(EventsOf(*machine, pc::EventKind::Bell).size(), 1u);
    SetTextColour(14);
    WriteText("y");
    EXPECT_EQ(machine->TextCell(24, 0), 0x0E00 | 'y');
}

TEST(Console, StartsInTextModeWithTheAttributeUnderTheCursor) {
    auto machine = InstallFreshMachine();
    machine->SetTextColour(0x0B);
    machine->ClearScreen();  // cyan blanks, as another program may leave them
    machine->SetTextColour(0x07);
    machine->StartConsole();
    EXPECT_EQ(machine->TextAttribute(), 0x0B);
    pc::MachineConfig config;
    config.startMode = 0x12;
    auto graphics = InstallFreshMachine(config);
    graphics->StartConsole();
    EXPECT_EQ(graphics->Mode(), 3);
    EXPECT_EQ(graphics->TextAttribute(), 0x07);
}

TEST(Keyboard, ExtendedKeysComeAsZeroThenTheScanCode) {
    pc::MachineConfig config;
    config.keys = {{0, 0, 0x48}, {0, 'q', 0x10}};
    auto machine = InstallFreshMachine(config);
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(machine->KeysLeft(), (std::vector<uint8_t>{0x48, 'q'}));
    EXPECT_EQ(ReadKey(), 0x48);
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_FALSE(KeyAvailable());
}

TEST(Keyboard, AKeyIsThereFromItsTimeOnAndWaitsJumpToIt) {
    pc::MachineConfig config;
    config.keys = {{3 * pc::kTicksPerSecond, 'k', 0x25}};
    auto machine = InstallFreshMachine(config);
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(machine->Now(), 0);
    EXPECT_TRUE(KeyAvailable());  // polling again waits for the key
    EXPECT_EQ(machine->Now(), 3 * pc::kTicksPerSecond);
    EXPECT_EQ(ReadKey(), 'k');
    EXPECT_THROW(ReadKey(), pc::RunStopped);  // no key will ever come
}

TEST(Clock, DelaysAndTheTimeOfDayAreExact) {
    pc::MachineConfig config;
    config.startTimeOfDay = (23 * 3600 + 59 * 60 + 59) * pc::kTicksPerSecond + 50 * (pc::kTicksPerSecond / 100);
    auto machine = InstallFreshMachine(config);
    TimeOfDay t = GetTimeOfDay();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 50);
    DelayMs(500);
    EXPECT_EQ(machine->Now(), 500 * pc::kTicksPerMs);
    t = GetTimeOfDay();  // midnight: the count starts again
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.hundredths, 0);
    DelayMs(0);
    EXPECT_EQ(machine->Now(), 500 * pc::kTicksPerMs);
    auto delays = EventsOf(*machine, pc::EventKind::Delay);
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0].value, 500);
}

TEST(Exit, EndsTheProgramWithItsCode) {
    auto machine = InstallFreshMachine();
    try {
        ExitProgram(0);
        FAIL() << "ExitProgram returned";
    } catch (const pc::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    auto exits = EventsOf(*machine, pc::EventKind::Exit);
    ASSERT_EQ(exits.size(), 1u);
}

// The real clock: the animation's looks at the clock (the stop check's key
// test and time of day, the upload's first status read) catch up with the
// host without waiting; the process sleeps once per retrace.
class CountingFrontend : public pc::Frontend {
public:
    void Wait(int64_t deadline, bool) override {
        ++waits;
        pc::SleepUntilSteady(deadline);
    }
    int waits = 0;
};

class WaitsAtFrames : public pc::Listener {
public:
    WaitsAtFrames(const CountingFrontend& frontend, uint32_t first, uint32_t last)
        : frontend_(frontend), first_(first), last_(last) {}
    int64_t NextTime() const override { return done_ ? pc::kNever : pc::RetraceStartTime(seenFirst_ ? last_ : first_); }
    void Fire(pc::Machine& machine, int64_t) override {
        if (!seenFirst_) {
            seenFirst_ = true;
            atFirst = frontend_.waits;
            return;
        }
        done_ = true;
        waits = frontend_.waits - atFirst;
        frames = static_cast<int>(last_ - first_);
        machine.RequestStop(pc::RunStopped::Limit);
    }
    int atFirst = 0, waits = -1, frames = 0;

private:
    const CountingFrontend& frontend_;
    uint32_t first_, last_;
    bool seenFirst_ = false, done_ = false;
};

TEST(RealClock, TheAnimationWaitsOncePerRetraceAtMost) {
    for (const char* tail : {" D5 S0", " D5 S1", " D L2"}) {
        SCOPED_TRACE(tail);
        pc::MachineConfig config;
        config.realClock = true;
        config.commandTail = tail;
        host::Session session(config);
        std::string error;
        ASSERT_TRUE(session.Open(error)) << error;
        CountingFrontend frontend;
        session.Machine().SetFrontend(&frontend);
        WaitsAtFrames count(frontend, 10, 40);
        session.AddListener(&count);
        session.Run(host::LeaveVideoAfterStop());
        ASSERT_EQ(count.frames, 30);
        // A host that falls behind skips waits; none is ever added.
        EXPECT_LE(count.waits, count.frames);
        EXPECT_GT(count.waits, 0);
    }
}

}  // namespace
