// Uploads on a bus that takes time: every entry lands whole, with its blue
// byte, on the scan line that the documented costs put that byte on, and the
// snapshot of the frame shows each entry in its old colour above that line
// and in its new one below, never a mix of the two.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/launcher/options.h"
#include "host/launcher/program_run.h"
#include "host/record/snapshot.h"
#include "host/screen/colour.h"
#include "host/screen/watch_state.h"
#include "machine/beam.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "platform/dac_upload.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

constexpr int kEntries = 107;

struct Decoded {
    bool indexed = false;
    std::vector<uint8_t> rgb;  // 320 x 200 x 3
};

bool DecodePng(const std::string& path, Decoded& out) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 26) return false;
    out.indexed = data[25] == 3;  // IHDR colour type: 3 palette, 2 truecolour
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    return ok && image.width == 320 && image.height == 200;
}

// Keeps what a frame's colours were when its retrace came.
class FrameGrab : public pc::Listener {
public:
    explicit FrameGrab(uint32_t frame) : frame_(frame) {}
    int64_t NextTime() const override { return done_ ? pc::kNever : pc::RetraceStartTime(frame_); }
    void Fire(pc::Machine& machine, int64_t) override {
        colours = machine.ColoursOfFrame(frame_);
        done_ = true;
    }
    pc::FrameColours colours;

private:
    uint32_t frame_;
    bool done_ = false;
};

class BusTest : public ::testing::TestWithParam<pc::Bus> {
protected:
    void SetUp() override {
        pc::MachineConfig config;
        config.bus = GetParam();
        machine_ = testing_support::InstallFreshMachine(config);
        SetVideoMode(0x13);
        // Every row shows every entry: column x has colour number x mod 107.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) FrameBufferWrite(static_cast<uint16_t>(y * 320 + x), x % kEntries);
        memcpy(old_, machine_->Dac(), 321);
        // New values that differ from the old in every component.
        for (int i = 0; i < 321; ++i) palette_[i] = static_cast<uint8_t>((old_[i] + 1 + i % 5) & 0x3F);
        costs_ = &pc::CostsOf(GetParam());
    }

    // When byte `k` of a data run that began with the retrace at `edge`
    // reached the DAC: the read that saw the retrace, the index and the
    // pause, then one loop per byte before it.
    int64_t LandingTime(int64_t edge, int k) const {
        return edge + costs_->statusRead + costs_->indexWrite + costs_->pause + k * costs_->dataWrite;
    }

    // The byte of a run with which the entry that byte `k` belongs to goes
    // into the colour table: its blue.
    static int BlueByte(int k) { return k - k % 3 + 2; }

    // The first line of `frame` that shows a write made at `time` (0: all of
    // them; 400: none).
    static int FirstLineShowing(uint32_t frame, int64_t time) {
        int64_t start = pc::LineStartTime(frame, 0);
        if (time < start) return 0;
        int64_t line = (time - start) / pc::kTicksPerLine + 1;
        return line > pc::kPictureLines ? pc::kPictureLines : static_cast<int>(line);
    }

    std::string SnapshotPath(const char* name) const {
        return std::string(::testing::TempDir()) + "bus-" + costs_->name + "-" + name + "-" + std::to_string(getpid()) +
               ".png";
    }

    // Runs `upload` from time 0, grabs the colours and a snapshot of the
    // frames after each of its retraces, and checks every component on
    // every line against `firstLine` (component, frame) -> first line that
    // shows its new value. `tore`: whether any picture row showed a colour
    // number in two colours.
    template <typename Upload, typename FirstLine>
    void CheckFrames(Upload upload, uint32_t firstFrame, uint32_t lastFrame, FirstLine firstLine, bool& tore) {
        std::vector<std::unique_ptr<FrameGrab>> grabs;
        std::vector<host::Snapshot> wanted;
        for (uint32_t f = firstFrame; f <= lastFrame; ++f) {
            grabs.push_back(std::make_unique<FrameGrab>(f));
            machine_->AddListener(grabs.back().get());
            wanted.push_back({f, SnapshotPath(std::to_string(f).c_str())});
        }
        host::SnapshotTaker snapshots(wanted);
        machine_->AddListener(&snapshots);
        upload(palette_);
        DelayMs(static_cast<uint16_t>(20 * (lastFrame + 1)));
        EXPECT_TRUE(snapshots.Problems(machine_->Frame()).empty());

        tore = false;
        for (uint32_t f = firstFrame; f <= lastFrame; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const pc::FrameColours& colours = grabs[f - firstFrame]->colours;
            Decoded png;
            EXPECT_TRUE(DecodePng(wanted[f - firstFrame].path, png));
            unlink(wanted[f - firstFrame].path.c_str());
            // A change on line 399 is in the frame but on no picture row:
            // row y shows line 2y.
            bool linesTore = false, rowsTore = false;
            for (int i = 0; i < 321; ++i) {
                int first = firstLine(i, f);
                linesTore |= first > 0 && first < pc::kPictureLines;
                rowsTore |= first > 0 && first <= 2 * 199;
                for (int line = 0; line < pc::kPictureLines; ++line) {
                    uint8_t expected = line >= first ? palette_[i] : old_[i];
                    ASSERT_EQ(colours.LineDac(line)[i], expected)
                        << "entry " << i / 3 << " component " << i % 3 << " line " << line;
                }
                if (png.rgb.empty()) continue;
                for (int row = 0; row < 200; ++row) {
                    uint8_t expected = host::DacTo8(2 * row >= first ? palette_[i] : old_[i]);
                    ASSERT_EQ(png.rgb[(row * 320 + i / 3) * 3 + i % 3], expected)
                        << "snapshot: entry " << i / 3 << " component " << i % 3 << " row " << row;
                }
            }
            EXPECT_EQ(colours.Changed(), linesTore);
            // A frame in which every colour number shows one colour stays
            // an indexed picture.
            EXPECT_EQ(png.indexed, !rowsTore);
            tore |= rowsTore;
        }
        for (auto& g : grabs) machine_->RemoveListener(g.get());
        machine_->RemoveListener(&snapshots);
    }

    testing_support::FreshMachine machine_;
    const pc::BusCosts* costs_ = nullptr;
    uint8_t old_[321];
    uint8_t palette_[321];
};

TEST_P(BusTest, TheSingleUploadLandsLineByLineAsItsCostsSay) {
    // The upload waits for retrace 1; what it writes shows in frame 2, the
    // one drawn after that retrace, and all of it in frame 3.
    const int64_t edge = pc::RetraceStartTime(1);
    bool tore = false;
    CheckFrames(
        UploadAll, 2, 3, [&](int i, uint32_t frame) { return FirstLineShowing(frame, LandingTime(edge, BlueByte(i))); },
        tore);
    // Only the 8088 is too slow for 321 bytes in one blank.
    EXPECT_EQ(tore, GetParam() == pc::Bus::Xt);

    // The trace has the moment of every byte.
    machine_->FlushDacWrite();
    for (const pc::TraceEvent& e : machine_->GetTrace().Events()) {
        if (e.kind != pc::EventKind::Dac || e.first != 0 || e.rgb.size() != 321) continue;
        ASSERT_EQ(e.writeTimes.size(), 321u);
        for (int k = 0; k < 321; ++k) ASSERT_EQ(e.writeTimes[k], LandingTime(edge, k)) << "byte " << k;
    }
}

TEST_P(BusTest, TheSplitUploadLandsLineByLineAsItsCostsSay) {
    // Entries 0 to 56 at retrace 1 (shown from frame 2), 57 to 106 at
    // retrace 2 (shown from frame 3).
    bool tore = false;
    CheckFrames(
        UploadSplit, 2, 4,
        [&](int i, uint32_t frame) {
            int64_t landed = i < 171 ? LandingTime(pc::RetraceStartTime(1), BlueByte(i))
                                     : LandingTime(pc::RetraceStartTime(2), BlueByte(i - 171));
            return FirstLineShowing(frame, landed);
        },
        tore);
    // 171 bytes take an 8088 a little longer than the blank: the top lines
    // tear even with the split upload.
    EXPECT_EQ(tore, GetParam() == pc::Bus::Xt);
}

INSTANTIATE_TEST_SUITE_P(Buses, BusTest, ::testing::Values(pc::Bus::Fast, pc::Bus::At, pc::Bus::Xt),
                         [](const ::testing::TestParamInfo<pc::Bus>& info) {
                             return std::string(pc::CostsOf(info.param).name);
                         });

// The instant bus is the machine as it always was: port accesses take no
// time, the trace has no times, and every line shows the DAC as it is, even
// for a write made in the middle of the picture.
TEST(InstantBus, NothingTakesTimeAndEveryLineShowsTheDacAsItIs) {
    for (pc::Bus bus : {pc::Bus::Instant, pc::Bus::Xt}) {
        SCOPED_TRACE(pc::CostsOf(bus).name);
        pc::MachineConfig config;
        config.bus = bus;
        pc::Machine machine(config);
        pc::MachineInstallation installed(machine);
        machine.GetTrace().Record(true);
        SetVideoMode(0x13);
        DelayMs(5);  // into the picture of frame 1
        const int64_t before = machine.Now();
        PortOut(0x3C8, 4);
        for (uint8_t v : {1, 2, 3}) PortOut(0x3C9, v);
        machine.FlushDacWrite();
        const bool instant = bus == pc::Bus::Instant;
        EXPECT_EQ(machine.Now() == before, instant);
        pc::FrameColours colours = machine.ColoursOfFrame(1);
        EXPECT_EQ(colours.Changed(), !instant);
        // Entry 4 is 2A0000 after the mode set; the write lands near line 157.
        EXPECT_EQ(colours.LineDac(0)[12], instant ? 1 : 0x2A);
        EXPECT_EQ(colours.LineDac(399)[12], 1);
        const pc::TraceEvent& run = machine.GetTrace().Events().back();
        ASSERT_EQ(run.kind, pc::EventKind::Dac);
        EXPECT_EQ(pc::FormatEvent(run).find("times") == std::string::npos, instant) << pc::FormatEvent(run);
    }
}

// The program itself on the 8088's bus with one upload a step (S0): the
// upload runs into the picture and frame 600 tears. From the trace, each
// entry goes into the colour table with its blue byte; every pixel of the
// snapshot shows its entry as it stood when the beam began the pixel's row:
// its old colour or its new one, never a mix of the two.
class PictureGrab : public pc::Listener {
public:
    explicit PictureGrab(uint32_t frame) : frame_(frame) {}
    int64_t NextTime() const override { return done_ ? pc::kNever : pc::RetraceStartTime(frame_); }
    void Fire(pc::Machine& machine, int64_t) override {
        for (int i = 0; i < 64000; ++i) pixels[i] = machine.FrameBufferRead(static_cast<uint16_t>(i));
        done_ = true;
        machine.RequestStop(pc::RunStopped::Limit);
    }
    uint8_t pixels[64000] = {};

private:
    uint32_t frame_;
    bool done_ = false;
};

TEST(DacEntries, EveryPixelOfATornFrameShowsItsEntrysOldColourOrItsNew) {
    const uint32_t frame = 600;
    pc::MachineConfig config;
    config.bus = pc::Bus::Xt;
    config.commandTail = "D S0";
    auto machine = testing_support::InstallFreshMachine(config);
    testing_support::TempFolder folder("palwave-dac-entries");
    host::SnapshotTaker snapshots({{frame, folder / "frame.png"}});
    PictureGrab grab(frame);
    machine->AddListener(&snapshots);
    machine->AddListener(&grab);
    host::RunProgramOn(*machine, host::LeaveVideoAfterStop());
    machine->RemoveListener(&grab);
    machine->RemoveListener(&snapshots);
    machine->FlushDacWrite();
    Decoded png;
    ASSERT_TRUE(DecodePng(folder / "frame.png", png));

    // Each entry's writes, as the rule has them: red and green held, the
    // entry written with blue at blue's time; a new run (3C8h) drops a
    // half-written entry.
    struct Commit {
        int64_t time;
        uint8_t rgb[3];
    };
    std::vector<Commit> commits[256];
    for (const pc::TraceEvent& e : machine->GetTrace().Events()) {
        if (e.kind != pc::EventKind::Dac) continue;
        ASSERT_EQ(e.writeTimes.size(), e.rgb.size());
        int entry = e.first;
        uint8_t held[2] = {};
        for (size_t k = 0; k < e.rgb.size(); ++k) {
            if (k % 3 < 2) {
                held[k % 3] = e.rgb[k] & 0x3F;
                continue;
            }
            commits[entry].push_back({e.writeTimes[k], {held[0], held[1], static_cast<uint8_t>(e.rgb[k] & 0x3F)}});
            entry = (entry + 1) & 0xFF;
        }
    }
    // The entry as the beam found it at `time`: its last write before then.
    auto entryAt = [&](int entry, int64_t time) -> const uint8_t* {
        const uint8_t* shown = nullptr;
        for (const Commit& c : commits[entry])
            if (c.time < time) shown = c.rgb;
        return shown;
    };
    const int64_t frameStart = pc::LineStartTime(frame, 0), frameEnd = pc::RetraceStartTime(frame);
    int mixed = 0, offRule = 0, shownOld = 0, shownNew = 0;
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x < 320; ++x) {
            const int entry = grab.pixels[row * 320 + x];
            const uint8_t* before = entryAt(entry, frameStart);
            const uint8_t* after = entryAt(entry, frameEnd);
            const uint8_t* rowShows = entryAt(entry, pc::LineStartTime(frame, 2 * row));
            ASSERT_TRUE(before && after && rowShows) << "entry " << entry << " was never uploaded";
            const uint8_t* pixel = &png.rgb[(row * 320 + x) * 3];
            auto is = [&](const uint8_t* rgb) {
                for (int c = 0; c < 3; ++c)
                    if (pixel[c] != host::DacTo8(rgb[c])) return false;
                return true;
            };
            const bool old = is(before), fresh = is(after);
            mixed += !old && !fresh;
            offRule += !is(rowShows);
            if (memcmp(before, after, 3) != 0) {
                shownOld += old;
                shownNew += fresh;
            }
        }
    }
    EXPECT_EQ(mixed, 0) << "pixels in neither the old colour of their entry nor the new";
    EXPECT_EQ(offRule, 0) << "pixels not as the line at which their entry's blue byte landed has them";
    // The frame did tear: changed entries show in their old colour and in
    // their new one.
    EXPECT_GT(shownOld, 0);
    EXPECT_GT(shownNew, 0);
}

// A write to 3C8h or 3C7h after the red (or the red and green) of an entry
// drops them: the entry stays as it was, on every line and in Dac(), and
// the next three bytes write it whole. The trace still has every byte.
TEST(DacEntries, AHalfWrittenEntryIsDroppedByANewIndex) {
    const struct {
        pc::Bus bus;
        bool trace;
    } machines[] = {{pc::Bus::Instant, false}, {pc::Bus::Instant, true}, {pc::Bus::Xt, false}, {pc::Bus::Xt, true}};
    for (const auto& m : machines) {
        for (uint16_t port : {0x3C8, 0x3C7}) {
            for (int half : {1, 2}) {
                SCOPED_TRACE(std::string(pc::CostsOf(m.bus).name) + (m.trace ? ", traced" : "") + ", " +
                             (port == 0x3C8 ? "3C8h" : "3C7h") + " after " + std::to_string(half) + " bytes");
                pc::MachineConfig config;
                config.bus = m.bus;
                auto machine = testing_support::InstallFreshMachine(config, m.trace);
                SetVideoMode(0x13);
                DelayMs(5);  // into the picture of frame 1
                uint8_t was[3];
                memcpy(was, machine->Dac() + 5 * 3, 3);
                PortOut(0x3C8, 5);
                for (int k = 0; k < half; ++k) PortOut(0x3C9, static_cast<uint8_t>(0x30 + k));
                EXPECT_EQ(0, memcmp(machine->Dac() + 5 * 3, was, 3)) << "the entry changed before its blue byte";
                PortOut(port, 5);
                // Had the held bytes stayed, this blue would finish the entry.
                PortOut(0x3C9, 0x11);
                EXPECT_EQ(0, memcmp(machine->Dac() + 5 * 3, was, 3)) << "a dropped red or green was written";
                PortOut(0x3C9, 0x12);
                PortOut(0x3C9, 0x13);
                const uint8_t now[3] = {0x11, 0x12, 0x13};
                EXPECT_EQ(0, memcmp(machine->Dac() + 5 * 3, now, 3));
                // Every line of the frame drawn meanwhile, and of the next,
                // shows the entry as it was or as it is now.
                DelayMs(20);
                for (uint32_t f : {1u, 2u}) {
                    pc::FrameColours colours = machine->ColoursOfFrame(f);
                    for (int line = 0; line < pc::kPictureLines; ++line) {
                        const uint8_t* shown = colours.LineDac(line) + 5 * 3;
                        ASSERT_TRUE(memcmp(shown, was, 3) == 0 || memcmp(shown, now, 3) == 0)
                            << "frame " << f << " line " << line << ": " << int(shown[0]) << " " << int(shown[1]) << " "
                            << int(shown[2]);
                    }
                    EXPECT_EQ(0, memcmp(colours.LineDac(399) + 5 * 3, now, 3)) << "frame " << f;
                }
                if (!m.trace) continue;
                machine->FlushDacWrite();
                std::vector<uint8_t> bytes;
                for (const pc::TraceEvent& e : testing_support::EventsOf(*machine, pc::EventKind::Dac))
                    bytes.insert(bytes.end(), e.rgb.begin(), e.rgb.end());
                std::vector<uint8_t> written;
                for (int k = 0; k < half; ++k) written.push_back(static_cast<uint8_t>(0x30 + k));
                written.insert(written.end(), {0x11, 0x12, 0x13});
                EXPECT_EQ(bytes, written);
            }
        }
    }
}

// The watch's status line tells how far down the frame shown the last
// upload reached: the retrace's first line on the instant bus, line 43 of
// the picture on the 8088's.
TEST(BusWatch, TheStatusLineSaysOnWhichLineTheLastUploadEnded) {
    const struct {
        pc::Bus bus;
        int line;
        const char* says;
    } cases[] = {{pc::Bus::Instant, 412, "upload ended on line 412"},
                 {pc::Bus::At, 437, "upload ended on line 437"},
                 {pc::Bus::Xt, 43, "upload ended on line 43 (in the picture)"}};
    uint8_t palette[321] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(pc::CostsOf(c.bus).name);
        pc::MachineConfig config;
        config.bus = c.bus;
        pc::Machine machine(config);
        pc::MachineInstallation installed(machine);
        SetVideoMode(0x13);
        host::WatchState watch(machine);
        watch.Presented(1);
        EXPECT_EQ(watch.StatusNow().uploadEndLine, -1) << "no upload yet";
        UploadAll(palette);  // at retrace 1, into frame 2
        DelayMs(20);
        watch.Presented(2);
        EXPECT_EQ(watch.StatusNow().uploadEndLine, c.line);
        const std::string status = host::FormatStatus(watch.StatusNow());
        EXPECT_NE(status.find(c.says), std::string::npos) << status;
        EXPECT_EQ(status.find("(in the picture)") != std::string::npos, c.bus == pc::Bus::Xt) << status;
    }
}

TEST(BusNames, ParseAndList) {
    pc::Bus bus = pc::Bus::Instant;
    EXPECT_TRUE(host::ParseBus("xt", bus));
    EXPECT_EQ(bus, pc::Bus::Xt);
    EXPECT_FALSE(host::ParseBus("XT", bus));
    EXPECT_FALSE(host::ParseBus("", bus));
    EXPECT_EQ(host::BusNames(), "instant|fast|at|xt");
    EXPECT_EQ(pc::CostsOf(pc::Bus::Instant).dataWrite, 0);
}

}  // namespace
