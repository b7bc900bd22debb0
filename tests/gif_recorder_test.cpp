// The GIF recording: decoded with giflib and played back as a browser does
// (each frame drawn over the ones before, its transparent pixels showing
// what is beneath), every sample of the recording must be the emulated
// screen at its time, pixel for pixel.
#include <dirent.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/program.h"
#include "app/settings.h"
#include "host/launcher/options.h"
#include "host/launcher/program_run.h"
#include "host/launcher/progress.h"
#include "host/launcher/run.h"
#include "host/record/gif_encoder.h"
#include "host/record/recorder.h"
#include "host/screen/colour.h"
#include "host/screen/picture_aspect.h"
#include "machine/machine.h"
#include "test_support.h"
#include "tests/recording_support.h"

namespace {

using namespace recording_support;

host::RecordSettings Settings(const std::string& path, int fps, int scale, host::Aspect aspect) {
    host::RecordSettings settings;
    settings.path = path;
    settings.fps = fps;
    settings.scale = scale;
    settings.aspect = aspect;
    return settings;
}

struct Played {
    int frames = 0;
    int globalFrames = 0;  // drawn in the global colour table
    int samplesCompared = 0;
    int64_t totalCentis = 0;
};

// Plays `path` back and compares it with `history` at every sample time of
// a recording at `fps`, `scale` and `aspect` that ends at machine time `end`.
// `start`: the machine time of the first frame (-1: the first visible one).
void ExpectRecordingMatches(const std::string& path, const ScreenHistory& history, int fps, int scale,
                            host::Aspect aspect, int64_t end, Played& played, int64_t start = -1) {
    const ScreenHistory::Capture* first = history.FirstVisible();
    ASSERT_NE(first, nullptr) << "the machine never showed a visible picture";
    const int64_t t0 = start >= 0 ? start : first->time;
    auto sampleTime = [&](int64_t k) { return t0 + k * pc::kTicksPerSecond / fps; };
    auto centis = [&](int64_t ticks) { return (ticks * 100 + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond; };
    // The recording stops at the first sample that finds the picture gone.
    int64_t samples = 0;
    while (sampleTime(samples) <= end) {
        const ScreenHistory::Capture* c = history.At(sampleTime(samples));
        if (!c->mode13) {
            end = sampleTime(samples);
            break;
        }
        ++samples;
    }

    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
        int e;
        DGifCloseFile(g, &e);
    });
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    const int w = kW * scale, h = host::AspectHeight(w, kH * scale, aspect);
    ASSERT_EQ(gif->SWidth, w);
    ASSERT_EQ(gif->SHeight, h);
    ASSERT_GT(gif->ImageCount, 0);

    // Loops for ever: NETSCAPE2.0 with a count of 0, ahead of the first frame.
    bool loops = false;
    const SavedImage& image0 = gif->SavedImages[0];
    for (int i = 0; i + 1 < image0.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = image0.ExtensionBlocks[i];
        const ExtensionBlock& data = image0.ExtensionBlocks[i + 1];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 &&
            data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
            loops = true;
    }
    EXPECT_TRUE(loops);

    // A browser starts from a clear canvas and draws each frame over it.
    std::vector<int> canvas(static_cast<size_t>(w) * h, -1);  // 0xRRGGBB, -1 clear
    int64_t frameStart = 0;
    int64_t k = 0;
    played.frames = 0;
    for (int j = 0; j < gif->ImageCount; ++j) {
        SCOPED_TRACE("frame " + std::to_string(j));
        const SavedImage& im = gif->SavedImages[j];
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, j, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        // A frame that needed several colour tables is several images, all
        // but the last without a delay.
        const bool frameGoesOn = gcb.DelayTime == 0 && j + 1 < gif->ImageCount;
        if (!frameGoesOn) {
            EXPECT_GE(gcb.DelayTime, 2);
        }
        // A frame has its own colour table, or draws in the global one.
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr) << "a frame without a colour table";
        if (!im.ImageDesc.ColorMap) ++played.globalFrames;
        const int left = im.ImageDesc.Left, top = im.ImageDesc.Top;
        ASSERT_LE(left + im.ImageDesc.Width, w);
        ASSERT_LE(top + im.ImageDesc.Height, h);
        if (j == 0) {
            EXPECT_EQ(im.ImageDesc.Width, w);
            EXPECT_EQ(im.ImageDesc.Height, h);
        }
        for (int y = 0; y < im.ImageDesc.Height; ++y)
            for (int x = 0; x < im.ImageDesc.Width; ++x) {
                int index = im.RasterBits[static_cast<size_t>(y) * im.ImageDesc.Width + x];
                if (index == gcb.TransparentColor) continue;
                ASSERT_LT(index, map->ColorCount);
                const GifColorType& c = map->Colors[index];
                canvas[static_cast<size_t>(top + y) * w + left + x] = c.Red << 16 | c.Green << 8 | c.Blue;
            }
        if (frameGoesOn) continue;
        ++played.frames;
        const int64_t frameEnd = frameStart + gcb.DelayTime;

        // Every sample whose time falls in this frame's showing.
        bool any = false;
        for (; k < samples && centis(sampleTime(k) - t0) < frameEnd; ++k) {
            any = true;
            SCOPED_TRACE("sample " + std::to_string(k));
            EXPECT_GE(centis(sampleTime(k) - t0), frameStart) << "a sample shown before its time";
            const ScreenHistory::Capture* screen = history.At(sampleTime(k));
            ASSERT_TRUE(screen->mode13);
            const std::vector<uint8_t>& pixels = *screen->pixels;
            int wrong = 0, firstWrong = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Row y shows the stored row it repeats at this aspect.
                    int row = host::SourceRow(y, kH * scale, h) / scale;
                    const uint8_t* d = &screen->colours.RowDac(row)[pixels[row * kW + x / scale] * 3];
                    int want = host::DacTo8(d[0]) << 16 | host::DacTo8(d[1]) << 8 | host::DacTo8(d[2]);
                    if (canvas[static_cast<size_t>(y) * w + x] != want && wrong++ == 0) firstWrong = y * w + x;
                }
            ASSERT_EQ(wrong, 0) << "first at x " << firstWrong % w << ", y " << firstWrong / w;
            ++played.samplesCompared;
        }
        EXPECT_TRUE(any) << "a frame that no sample shows";
        frameStart = frameEnd;
    }
    EXPECT_EQ(k, samples) << "samples after the recording's end";
    played.totalCentis = frameStart;
    // The delays add up to the recording's length (the last frame lasts at
    // least the shortest delay).
    EXPECT_GE(frameStart, centis(end - t0));
    EXPECT_LE(frameStart, std::max<int64_t>(centis(end - t0), centis(sampleTime(samples - 1) - t0) + 2));
}

TEST(GifRecorder, HandMadePictureEveryPathOfTheEncoderPlaysBackAsTheScreen) {
    const struct {
        int fps, scale;
        host::Aspect aspect;
    } cases[] = {{50, 1, host::Aspect::Square},
                 {7, 2, host::Aspect::FourThree},
                 {33, 1, host::Aspect::FourThree},
                 {1, 1, host::Aspect::Square}};
    for (const auto& c : cases) {
        SCOPED_TRACE("fps " + std::to_string(c.fps) + ", scale " + std::to_string(c.scale));
        TempFolder folder;
        std::string path = folder / "hand.gif";
        pc::Machine machine{pc::MachineConfig()};
        pc::InstallMachine(&machine);
        host::Recorder recorder(Settings(path, c.fps, c.scale, c.aspect), nullptr, -1);
        std::string error;
        ASSERT_TRUE(recorder.Open(error)) << error;
        ScreenHistory history;
        machine.AddListener(&recorder);
        machine.AddListener(&history);
        PlayHandMadePicture(machine);
        EXPECT_FALSE(access(path.c_str(), F_OK) == 0) << "the file has its name before it is complete";
        ASSERT_TRUE(recorder.Finish(machine, error)) << error;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"hand.gif"});
        Played played;
        ExpectRecordingMatches(path, history, c.fps, c.scale, c.aspect, machine.Now(), played);
        EXPECT_GT(played.samplesCompared, 2);
        // The black stretch before the first visible palette is left out.
        EXPECT_EQ(recorder.StartTime(), history.FirstVisible()->time);
    }
}

struct StringSink : host::ByteSink {
    explicit StringSink(std::string& s) : out(s) {}
    bool Write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
        return true;
    }
    std::string& out;
};

// A picture whose rows show different DACs (a frame that tore): with 256
// colours or fewer in the changed rectangle it is one image with a table of
// those colours; with more, images of whole rows one under the other, each
// with its own table, the frame's delay on the last.
// A picture long enough to fill the compression table many times: a
// pattern it learns and then goes on using with the table full, then noise,
// on which the full table no longer pays and is started afresh. giflib
// reads every pixel back.
TEST(GifEncoder, AFullCompressionTableIsKeptWhileItPaysAndTheFileReadsBack) {
    const int w = 640, h = 480;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            pixels[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(y < h / 2 ? (x * 7 + y * 3) % 37 : (noise >> 16) % 200);
        }
    std::vector<uint8_t> dac(768);
    for (int n = 0; n < 256; ++n) {
        dac[n * 3] = static_cast<uint8_t>(n & 63);
        dac[n * 3 + 1] = static_cast<uint8_t>(n >> 2 & 63);
        dac[n * 3 + 2] = static_cast<uint8_t>((n * 5) & 63);
    }
    std::string file;
    StringSink sink(file);
    host::GifEncoder encoder(w, h);
    std::string error;
    ASSERT_TRUE(encoder.Begin(sink, error));
    ASSERT_TRUE(encoder.AddFrame(pixels.data(), dac.data(), 0));
    ASSERT_TRUE(encoder.Finish(pc::kTicksPerSecond, error)) << error;
    TempFolder folder;
    const std::string path = folder / "long.gif";
    std::ofstream(path, std::ios::binary) << file;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    int wrong = 0;
    for (int i = 0; i < w * h; ++i) {
        const GifColorType& c = map->Colors[image.RasterBits[i]];
        const uint8_t* want = &dac[pixels[i] * 3];
        wrong += c.Red != host::DacTo8(want[0]) || c.Green != host::DacTo8(want[1]) || c.Blue != host::DacTo8(want[2]);
    }
    EXPECT_EQ(wrong, 0);
    DGifCloseFile(gif, &code);
}

TEST(GifEncoder, AFrameThatNeedsMoreThanOneColourTableIsWrittenAsSeveralImages) {
    // Colour numbers 0 to 199 across every row; four DACs whose colours are
    // all different from one another.
    std::vector<uint8_t> pixels(kW * kH);
    for (int i = 0; i < kW * kH; ++i) pixels[i] = static_cast<uint8_t>((i % kW) % 200);
    std::vector<std::vector<uint8_t>> dacs(4, std::vector<uint8_t>(768, 0));
    for (int d = 0; d < 4; ++d)
        for (int n = 0; n < 256; ++n) {
            dacs[d][n * 3] = static_cast<uint8_t>(n & 63);
            dacs[d][n * 3 + 1] = static_cast<uint8_t>(n >> 6);
            dacs[d][n * 3 + 2] = static_cast<uint8_t>(d * 9);
        }
    const uint8_t* a = dacs[0].data();
    const uint8_t* b = dacs[1].data();
    const uint8_t* c = dacs[2].data();
    // C with the first 20 colour numbers changed.
    std::vector<uint8_t> cTop = dacs[2];
    for (int i = 0; i < 60; ++i) cTop[i] = static_cast<uint8_t>(63 - cTop[i]);
    struct Frame {
        const uint8_t* rows[kH];
    } frames[3];
    for (int y = 0; y < kH; ++y) {
        frames[0].rows[y] = a;                         // one DAC
        frames[1].rows[y] = y < 100 ? b : c;           // 400 colours
        frames[2].rows[y] = y < 10 ? cTop.data() : c;  // 220 colours change
    }

    std::string file;
    StringSink sink(file);
    host::GifEncoder encoder(kW, kH);
    std::string error;
    ASSERT_TRUE(encoder.Begin(sink, error));
    const int64_t centi = pc::kTicksPerSecond / 100;
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(encoder.AddRows(pixels.data(), frames[f].rows, 10 * f * centi));
    ASSERT_TRUE(encoder.Finish(40 * centi, error)) << error;
    EXPECT_EQ(encoder.FramesWritten(), 3);
    EXPECT_EQ(encoder.BlocksWritten(), 4);

    TempFolder folder;
    const std::string path = folder / "tore.gif";
    std::ofstream(path, std::ios::binary) << file;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr);
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
        int e;
        DGifCloseFile(g, &e);
    });
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 4);
    // Frame 2's two images: rows 0 to 99 and 100 to 199.
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Top, 0);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Height, 100);
    EXPECT_EQ(gif->SavedImages[2].ImageDesc.Top, 100);
    EXPECT_EQ(gif->SavedImages[2].ImageDesc.Height, 100);
    const int expectedDelay[] = {10, 0, 10, 20};
    std::vector<int> canvas(kW * kH, -1);
    int frame = 0;
    for (int j = 0; j < gif->ImageCount; ++j) {
        SCOPED_TRACE("image " + std::to_string(j));
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, j, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, expectedDelay[j]);
        const SavedImage& im = gif->SavedImages[j];
        ASSERT_NE(im.ImageDesc.ColorMap, nullptr);
        for (int y = 0; y < im.ImageDesc.Height; ++y)
            for (int x = 0; x < im.ImageDesc.Width; ++x) {
                int index = im.RasterBits[static_cast<size_t>(y) * im.ImageDesc.Width + x];
                if (index == gcb.TransparentColor) continue;
                ASSERT_LT(index, im.ImageDesc.ColorMap->ColorCount);
                const GifColorType& col = im.ImageDesc.ColorMap->Colors[index];
                canvas[static_cast<size_t>(im.ImageDesc.Top + y) * kW + im.ImageDesc.Left + x] =
                    col.Red << 16 | col.Green << 8 | col.Blue;
            }
        if (gcb.DelayTime == 0) continue;  // the frame goes on in the next image
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* d = frames[frame].rows[y] + pixels[y * kW + x] * 3;
                int want = host::DacTo8(d[0]) << 16 | host::DacTo8(d[1]) << 8 | host::DacTo8(d[2]);
                ASSERT_EQ(canvas[static_cast<size_t>(y) * kW + x], want)
                    << "frame " << frame << " x " << x << " y " << y;
            }
        ++frame;
    }
    EXPECT_EQ(frame, 3);
}

TEST(GifRecorder, UnchangedSamplesAddNoFramesAndOnlyTheChangedRectangleIsWritten) {
    TempFolder folder;
    std::string path = folder / "pause.gif";
    pc::Machine machine{pc::MachineConfig()};
    pc::InstallMachine(&machine);
    host::Recorder recorder(Settings(path, 50, 1, host::Aspect::Square), nullptr, -1);
    std::string error;
    ASSERT_TRUE(recorder.Open(error)) << error;
    machine.AddListener(&recorder);
    SetMode(machine, 0x0013);
    WriteDac(machine, 7, {0, 0, 0});  // the default grey would be seen at once
    for (int i = 0; i < 100; ++i) machine.FrameBufferWrite(static_cast<uint16_t>(50 * kW + 100 + i), 7);
    WaitRetraceStart(machine);
    WriteDac(machine, 7, {63, 63, 63});                      // visible: frame 1, the whole screen
    for (int i = 0; i < 70; ++i) WaitRetraceStart(machine);  // one second unchanged
    WriteDac(machine, 7, {0, 63, 0});                        // frame 2: only the 100 x 1 line
    // Another colour number that shows the same black as the one it
    // replaces is no change.
    WriteDac(machine, 9, {0, 0, 0});
    machine.FrameBufferWrite(static_cast<uint16_t>(190 * kW + 300), 9);
    for (int i = 0; i < 70; ++i) WaitRetraceStart(machine);
    ASSERT_TRUE(recorder.Finish(machine, error)) << error;

    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 2);
    const GifImageDesc& second = gif->SavedImages[1].ImageDesc;
    EXPECT_EQ(second.Left, 100);
    EXPECT_EQ(second.Top, 50);
    EXPECT_EQ(second.Width, 100);
    EXPECT_EQ(second.Height, 1);
    GraphicsControlBlock first;
    DGifSavedExtensionToGCB(gif, 0, &first);
    EXPECT_NEAR(first.DelayTime, 100, 1);  // the unchanged second is one long delay
    DGifCloseFile(gif, &code);
}

// ---------------------------------------------------------------------------
// The real program through the launcher
// ---------------------------------------------------------------------------

TEST(GifRecorder, RecordingOfTheProgramIsTheScreenInAStaticAndAMovingTileMode) {
    const struct {
        const char* tiles;
        int fps, scale;
        const char* bus;
    } cases[] = {{"L1", 50, 1, "instant"},
                 {"L5", 50, 1, "instant"},
                 {"L7", 20, 2, "instant"},
                 // Every step's upload tears the top of the picture.
                 {"L1", 50, 1, "xt"},
                 {"L1", 50, 1, "at"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tiles) + " on the " + c.bus + " bus");
        TempFolder folder;
        std::string path = folder / "run.gif";
        std::vector<std::string> program = {"--time=12:00:00.50", std::string("--bus=") + c.bus, "D2", c.tiles};
        std::vector<std::string> args = {"--record=" + path, "--record-fps=" + std::to_string(c.fps),
                                         "--record-scale=" + std::to_string(c.scale)};
        args.insert(args.end(), program.begin(), program.end());
        host::InProcessRun run = host::RunInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << "no progress line when stderr is not a terminal";
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"run.gif"});

        ScreenHistory history;
        std::unique_ptr<pc::Machine> reference = RunWithHistory(program, history);
        ASSERT_EQ(reference->Now(), run.machine->Now()) << "the two runs differ";
        Played played;
        // Only the 8088 tears: 321 bytes outlast the blank.
        EXPECT_EQ(history.Torn() > 100, std::string(c.bus) == "xt") << history.Torn() << " torn frames";
        ExpectRecordingMatches(path, history, c.fps, c.scale, host::Aspect::FourThree, run.machine->Now(), played);
        // About four seconds of a moving picture; in a file, some frames of
        // the many colours of L1 need no colour table of their own.
        EXPECT_GT(played.samplesCompared, 3 * c.fps);
        if (std::string(c.tiles) == "L1") {
            EXPECT_GT(played.globalFrames, 0);
        }
        EXPECT_GT(played.frames, 3 * c.fps / 2);
    }
}

TEST(GifRecorder, ACycleAtFiftyFramesASecondLastsExactlyOneCycleAndLoops) {
    TempFolder folder;
    std::string path = folder.File("loop.gif");
    std::vector<std::string> program = {"--time=12:00:00", "D", "L2"};
    std::vector<std::string> args = {"--record=" + path, "--record-cycle", "--aspect=1:1"};
    args.insert(args.end(), program.begin(), program.end());
    host::InProcessRun run = host::RunInProcess(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ScreenHistory history;
    program[1] = "D40";
    RunWithHistory(program, history);
    // The retrace after the upload of step 92 of the second cycle (1024
    // steps a cycle), from the run's own trace.
    const int64_t visible = history.FirstVisible()->time;
    std::vector<int64_t> steps;
    for (const pc::TraceEvent& event : run.machine->GetTrace().Events())
        if (event.kind == pc::EventKind::Dac && event.first == 0 && event.time > visible) steps.push_back(event.time);
    ASSERT_GT(steps.size(), 2048u + host::kCycleStartStep);
    int64_t start = pc::kRetraceStart;
    while (start <= steps[1024 + host::kCycleStartStep]) start += pc::kTicksPerFrame;
    const int64_t end = start + 1024 * pc::kTicksPerFrame;
    Played played;
    ExpectRecordingMatches(path, history, 50, 1, host::Aspect::Square, end, played, start);
    // Its delays add up to the cycle, to the hundredth (the last frame, a
    // hundredth before the end, is held the two that browsers keep), and
    // the picture one cycle on is the first frame again.
    EXPECT_NEAR(played.totalCentis, ((end - start) * 100 + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond, 1);
    EXPECT_EQ(history.At(end)->dac, history.At(start)->dac);
}

TEST(GifRecorder, BadRecordOptionsGiveOneLineAndStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--record"}, "--record"},
        {{"--record="}, "--record"},
        {{"--record=a.gif", "--record-fps=0"}, "--record-fps"},
        {{"--record=a.gif", "--record-fps=51"}, "--record-fps"},
        {{"--record=a.gif", "--record-fps=2.5"}, "--record-fps"},
        {{"--record=a.gif", "--record-fps="}, "--record-fps"},
        {{"--record=a.gif", "--record-scale=0"}, "--record-scale"},
        {{"--record=a.gif", "--record-scale=9"}, "--record-scale"},
        {{"--record=a.gif", "--record-scale=-1"}, "--record-scale"},
        {{"--record-fps=25"}, "--record=FILE"},
        {{"--record-scale=2"}, "--record=FILE"},
        {{"--record=a.gif", "--record-quality=small"}, "--record-quality"},
        // Sharing is H.264 in an MP4, at an even scale of 4 or more.
        {{"--record=a.webm", "--record-quality=share"}, "--record-quality"},
        {{"--record=a.mp4", "--record-quality=share", "--record-scale=3"}, "--record-scale"},
        {{"--record=a.mp4", "--record-quality=share", "--record-scale=2"}, "--record-scale"},
        {{"--record-quality=share"}, "--record=FILE"},
    };
    for (const auto& c : cases) {
        host::InProcessRun run = host::RunInProcess(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run.status, host::kStatusBadOption);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.machine, nullptr) << "the run started";
    }
    host::InProcessRun help = host::RunInProcess({"--help"});
    for (const char* option : {"--record=FILE", "--record-fps=N", "--record-scale=N"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(GifRecorder, AFileThatCannotBeWrittenFailsBeforeTheRunWithStatus1) {
    TempFolder folder;
    mkdir(folder.File("sub.gif").c_str(), 0755);
    const std::string paths[] = {folder.File("missing/a.gif"), folder.File("sub.gif")};
    for (const std::string& path : paths) {
        host::InProcessRun run = host::RunInProcess({"--record=" + path, "D1"});
        SCOPED_TRACE(path);
        EXPECT_EQ(run.status, host::kStatusHostFailure);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        EXPECT_EQ(run.machine, nullptr) << "the run started";
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"sub.gif"});
}

TEST(GifRecorder, ARunWithoutThePictureKeepsTheOldFileAndSaysSo) {
    TempFolder folder;
    std::string path = folder / "old.gif";
    std::ofstream(path) << "old";
    // The help screen, left with a key: no picture at all.
    host::InProcessRun run = host::RunInProcess({"--record=" + path, "--keys=0:ESC", "?"});
    EXPECT_EQ(run.status, host::kStatusHostFailure);
    EXPECT_NE(run.err.find("never became visible"), std::string::npos) << run.err;
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.gif"});
}

TEST(GifRecorder, AnAbandonedRecordingLeavesNothing) {
    TempFolder folder;
    std::string path = folder / "gone.gif";
    {
        pc::Machine machine{pc::MachineConfig()};
        host::Recorder recorder(Settings(path, 50, 1, host::Aspect::Square), nullptr, -1);
        std::string error;
        ASSERT_TRUE(recorder.Open(error)) << error;
        machine.AddListener(&recorder);
        SetMode(machine, 0x0013);
        WriteDac(machine, 0, {10, 20, 30});
        for (int i = 0; i < 10; ++i) WaitRetraceStart(machine);
        EXPECT_GT(recorder.Samples(), 0);
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

TEST(GifRecorder, AWriteThatFailsDuringTheRunIsReportedAndLeavesNothing) {
    TempFolder folder;
    std::string path = folder / "big.gif";
    // Files may grow to 50 kB only: the recording fails part way.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 50000;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    bool finished;
    {
        pc::Machine machine{pc::MachineConfig()};
        pc::InstallMachine(&machine);
        host::Recorder recorder(Settings(path, 50, 2, host::Aspect::FourThree), nullptr, -1);
        ASSERT_TRUE(recorder.Open(error)) << error;
        machine.AddListener(&recorder);
        PlayHandMadePicture(machine);
        finished = recorder.Finish(machine, error);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(finished);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

TEST(Progress, ExpectedEndOfATimedRunIsWhereItEnds) {
    const char* times[] = {"--time=12:00:00", "--time=12:00:00.99", "--time=08:30:59.50"};
    for (const char* time : times) {
        SCOPED_TRACE(time);
        host::InProcessRun run = host::RunInProcess({time, "D3"});
        ASSERT_EQ(run.status, 0) << run.err;
        int64_t expected = host::ExpectedRunEnd(*run.machine, -1);
        ASSERT_GT(expected, 0);
        // The stop check runs once per step, one retrace apart.
        EXPECT_GE(run.machine->Now(), expected);
        EXPECT_LT(run.machine->Now(), expected + 2 * pc::kTicksPerFrame);
        EXPECT_EQ(host::ExpectedRunEnd(*run.machine, 2 * pc::kTicksPerSecond), 2 * pc::kTicksPerSecond);
    }
    host::InProcessRun untimed = host::RunInProcess({"--keys=0.5:ESC", "D"});
    EXPECT_EQ(host::ExpectedRunEnd(*untimed.machine, -1), -1);
    EXPECT_EQ(host::RecordingProgressText(10, pc::kTicksPerSecond * 3 / 2, -1),
              "recording: 10 frames, 1.5 s of machine time");
    EXPECT_EQ(host::RecordingProgressText(10, pc::kTicksPerSecond, 4 * pc::kTicksPerSecond),
              "recording: 10 frames, 1.0 s of machine time, 25%");
}

// The progress line's sizes: each output by the last part of its name, in
// bytes, kB, MB or GB (powers of 1000), one decimal above bytes.
TEST(Progress, TheSizeOfEachOutputSoFar) {
    const struct {
        int64_t bytes;
        const char* shown;
    } sizes[] = {
        {0, "0 bytes"},     {1, "1 byte"},          {999, "999 bytes"},
        {1000, "1.0 kB"},   {5449, "5.4 kB"},       {999949, "999.9 kB"},
        {999950, "1.0 MB"}, {5400000000, "5.4 GB"}, {12345678901234, "12345.7 GB"},
    };
    for (const auto& s : sizes) EXPECT_EQ(host::ByteCount(s.bytes), s.shown) << s.bytes;
    EXPECT_EQ(host::OutputsProgressText({}), "");
    EXPECT_EQ(host::OutputsProgressText({{"/tmp/out/r.gif", 5449}, {"t.jsonl", 5400000000}, {"/dev/stdout", 12}}),
              "; r.gif 5.4 kB, t.jsonl 5.4 GB, stdout 12 bytes");
    EXPECT_EQ(host::OutputsProgressText({{"/tmp/a\x1b[2J\n.gif", 0}}), "; a\\x1B[2J\\x0A.gif 0 bytes");
    EXPECT_EQ(host::RunProgressText(pc::kTicksPerSecond * 3 / 2, -1), "writing: 1.5 s of machine time");
    EXPECT_EQ(host::RunProgressText(pc::kTicksPerSecond, 4 * pc::kTicksPerSecond),
              "writing: 1.0 s of machine time, 25%");
}

TEST(Progress, NeverShownOffATerminal) {
    std::ostringstream err;
    EXPECT_FALSE(host::ProgressLine::Wanted(err));
    {
        host::ProgressLine shown(&err);
        shown.Show("recording: 1 frames");
        shown.Show("recording: 2 frames");  // within a tenth of a second: not redrawn
    }
    EXPECT_EQ(err.str(), "\rrecording: 1 frames\033[K\r\033[K");
}

}  // namespace
