// Lossless video: every format's file decoded with FFmpeg's own decoders
// must give back each picture pixel for pixel, at its exact time.
#include <gtest/gtest.h>
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "host/launcher/run.h"
#include "host/record/recorder.h"
#include "host/record/video_encoder.h"
#include "host/screen/colour.h"
#include "host/screen/picture_aspect.h"
#include "machine/machine.h"
#include "tests/recording_support.h"
#include "tests/video_decoder.h"

namespace {

using testing_video::DecodedVideo;

class FileSink : public host::ByteSink {
public:
    FileSink(const std::string& path, bool seekable) : file_(fopen(path.c_str(), "w+b")), seekable_(seekable) {}
    ~FileSink() override {
        if (file_) fclose(file_);
    }
    bool Write(const void* data, size_t size) override { return fwrite(data, 1, size, file_) == size; }
    bool Seekable() const override { return seekable_; }
    bool Seek(int64_t position) override { return seekable_ && fseek(file_, position, SEEK_SET) == 0; }
    int64_t ReadAt(int64_t position, void* data, size_t size) override {
        if (!seekable_ || fflush(file_) != 0) return -1;
        return pread(fileno(file_), data, size, position);
    }
    void Close() {
        fclose(file_);
        file_ = nullptr;
    }

private:
    FILE* file_;
    bool seekable_;
};

std::string TempPath(const std::string& name) { return "/tmp/palwave-video-" + std::to_string(getpid()) + "-" + name; }

// Pictures that reach every colour number, change colour numbers and the
// DAC, and stand still for a while.
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> dac;
    int64_t time;
};

std::vector<Picture> HandMadePictures(int width, int height, int count) {
    std::vector<Picture> out;
    for (int n = 0; n < count; ++n) {
        Picture p;
        p.pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.pixels[static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(n >= 5 && n < 8 ? (x + y) & 255 : (x / 3 + y * 7 + (n > 8 ? n : 0)) & 255);
        p.dac.resize(768);
        for (int i = 0; i < 768; ++i) p.dac[i] = static_cast<uint8_t>((i * 5 + (n < 10 ? n : 10) * 3) & 63);
        // One retrace apart, with a pause of 40 after the tenth.
        p.time = (n + (n > 10 ? 40 : 0)) * pc::kTicksPerFrame;
        out.push_back(std::move(p));
    }
    return out;
}

// Encodes `pictures` as a video of `kind` into `sink`, ending at `end`;
// the frames the encoder wrote in `written`.
void Encode(host::ByteSink& sink, host::VideoKind kind, int width, int height, const std::vector<Picture>& pictures,
            int64_t end, int* written = nullptr) {
    host::VideoEncoder encoder(kind, width, height);
    std::string error;
    ASSERT_TRUE(encoder.Begin(sink, error)) << error;
    for (const Picture& p : pictures) ASSERT_TRUE(encoder.AddFrame(p.pixels.data(), p.dac.data(), p.time));
    ASSERT_TRUE(encoder.Finish(end, error)) << error;
    if (written) *written = encoder.FramesWritten();
}

std::vector<uint8_t> Rgb(const Picture& p) {
    std::vector<uint8_t> rgb(p.pixels.size() * 3);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = host::DacTo8(p.dac[p.pixels[i] * 3 + c]);
    return rgb;
}

int64_t Nearest(int64_t ticks, int64_t den) { return (ticks * den + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond; }

TEST(VideoEncoder, EveryKindDecodesToThePicturesAtTheirTimes) {
    const struct {
        host::VideoKind kind;
        const char* name;
        const char* container;  // as FFmpeg's reader names it
        int timeBaseDen;        // what the file holds
    } kinds[] = {
        {host::VideoKind::Mp4, "a.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 125875},
        {host::VideoKind::WebM, "a.webm", "matroska,webm", 1000},
        {host::VideoKind::Matroska, "a.mkv", "matroska,webm", 1000},
        {host::VideoKind::Apng, "a.png", "apng", 100000},
    };
    const int kWidth = 320, kHeight = 240;
    std::vector<Picture> pictures = HandMadePictures(kWidth, kHeight, 16);
    const int64_t end = pictures.back().time + 3 * pc::kTicksPerFrame;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string path = TempPath(k.name);
        {
            FileSink sink(path, true);
            int written = 0;
            ASSERT_NO_FATAL_FAILURE(Encode(sink, k.kind, kWidth, kHeight, pictures, end, &written));
            EXPECT_EQ(written, static_cast<int>(pictures.size()));
        }
        DecodedVideo video;
        std::string error;
        ASSERT_TRUE(testing_video::DecodeVideo(path, video, error)) << error;
        unlink(path.c_str());
        EXPECT_EQ(video.container, k.container);
        EXPECT_EQ(video.width, kWidth);
        EXPECT_EQ(video.height, kHeight);
        ASSERT_EQ(video.timeBaseNum, 1);
        ASSERT_EQ(video.timeBaseDen, k.timeBaseDen);
        ASSERT_EQ(video.frames.size(), pictures.size());
        // MP4 at the exact retrace times; the others at the nearest
        // millisecond of each, which is what the file holds.
        const int64_t unit = host::InfoOf(k.kind).timeBaseDen;
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            int64_t expected = Nearest(pictures[i].time, unit) * (k.timeBaseDen / unit);
            EXPECT_EQ(video.frames[i].pts, expected);
            if (k.kind == host::VideoKind::Mp4) {
                EXPECT_EQ(video.frames[i].pts % 1796, 0);
            }
            // APNG holds each frame's delay; the others each frame's start.
            int64_t next = i + 1 < pictures.size() ? pictures[i + 1].time : end;
            if (k.kind == host::VideoKind::Apng) {
                EXPECT_EQ(video.frames[i].duration,
                          (Nearest(next, unit) - Nearest(pictures[i].time, unit)) * (k.timeBaseDen / unit));
            }
            std::vector<uint8_t> want = Rgb(pictures[i]);
            ASSERT_EQ(video.frames[i].rgb.size(), want.size());
            size_t wrong = 0;
            for (size_t b = 0; b < want.size(); ++b) wrong += video.frames[i].rgb[b] != want[b];
            EXPECT_EQ(wrong, 0u);
        }
        // The file lasts to the end time, to its own unit.
        if (k.kind == host::VideoKind::Mp4) {
            EXPECT_EQ(video.streamDuration, Nearest(end, unit));
        } else if (k.kind != host::VideoKind::Apng) {
            EXPECT_EQ(video.durationUs, Nearest(end, unit) * 1000);
        }
    }
}

// Where each box of an MP4 begins at the top level, by its type.
std::map<std::string, size_t> TopLevelBoxes(const std::string& data) {
    std::map<std::string, size_t> boxes;
    for (size_t at = 0; at + 8 <= data.size();) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(data[at + i]);
        boxes.emplace(data.substr(at + 4, 4), at);
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// What a player needs to show a file right: the colours tagged as sRGB in
// RGB (an MP4 has its colr box: BT.709 primaries, the sRGB transfer, the
// RGB matrix, full range), the frame rate of a retrace, the one track the
// default; and an MP4 has its index ahead of the frames, written through a
// sink it can read back (the launcher's nameless file, or this test's).
TEST(VideoEncoder, FilesTagTheirColoursRateAndTrackAndAnMp4ItsIndexFirst) {
    const std::vector<Picture> pictures = HandMadePictures(320, 240, 4);
    for (const char* name : {"m.mp4", "m.webm", "m.mkv"}) {
        SCOPED_TRACE(name);
        host::VideoKind kind = name[2] == 'm'   ? host::VideoKind::Mp4
                               : name[2] == 'w' ? host::VideoKind::WebM
                                                : host::VideoKind::Matroska;
        std::string path = TempPath(name);
        {
            FileSink sink(path, true);
            ASSERT_NO_FATAL_FAILURE(Encode(sink, kind, 320, 240, pictures, pictures.back().time + pc::kTicksPerFrame));
        }
        DecodedVideo video;
        std::string error;
        ASSERT_TRUE(testing_video::DecodeVideo(path, video, error)) << error;
        std::string data = recording_support::ReadAll(path);
        unlink(path.c_str());
        EXPECT_EQ(video.primaries, 1);  // BT.709
        EXPECT_EQ(video.transfer, 13);  // IEC 61966-2-1 (sRGB)
        EXPECT_EQ(video.matrix, 0);     // RGB
        EXPECT_TRUE(video.fullRange);
        EXPECT_TRUE(video.defaultTrack);
        if (kind != host::VideoKind::Mp4) {
            // Matroska's default duration, a retrace (the reader rounds it).
            ASSERT_GT(video.frameRateNum, 0);
            const double period = static_cast<double>(video.frameRateDen) / video.frameRateNum;
            EXPECT_NEAR(period * 1e9, 1e9 * pc::kTicksPerFrame / pc::kTicksPerSecond, 10.0);
            continue;
        }
        // colr, nclx: primaries 1, transfer 13, matrix 0, the full-range bit.
        EXPECT_NE(data.find(std::string("colrnclx\0\x01\0\x0d\0\0\x80", 15)), std::string::npos);
        std::map<std::string, size_t> boxes = TopLevelBoxes(data);
        ASSERT_TRUE(boxes.count("moov") && boxes.count("mdat"));
        EXPECT_LT(boxes["moov"], boxes["mdat"]);
    }
    // A sink that cannot be read back still takes a whole MP4, its index
    // at the end.
    std::string path = TempPath("unread.mp4");
    {
        struct Unreadable : FileSink {
            using FileSink::FileSink;
            int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
        } sink(path, true);
        ASSERT_NO_FATAL_FAILURE(
            Encode(sink, host::VideoKind::Mp4, 320, 240, pictures, pictures.back().time + pc::kTicksPerFrame));
    }
    DecodedVideo video;
    std::string error;
    EXPECT_TRUE(testing_video::DecodeVideo(path, video, error)) << error;
    EXPECT_EQ(video.frames.size(), pictures.size());
    std::map<std::string, size_t> boxes = TopLevelBoxes(recording_support::ReadAll(path));
    unlink(path.c_str());
    EXPECT_GT(boxes["moov"], boxes["mdat"]);
}

// The launcher's own file, nameless until it is complete, is read back
// for the index as well.
TEST(VideoRecording, TheLaunchersMp4HasItsIndexFirst) {
    recording_support::TempFolder folder;
    std::string path = folder.File("fast.mp4");
    host::InProcessRun run = host::RunInProcess({"--record=" + path, "--record-for=20f", "--time=12:00:00", "D3"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, size_t> boxes = TopLevelBoxes(recording_support::ReadAll(path));
    ASSERT_TRUE(boxes.count("moov") && boxes.count("mdat"));
    EXPECT_LT(boxes["moov"], boxes["mdat"]);
    DecodedVideo video;
    std::string error;
    ASSERT_TRUE(testing_video::DecodeVideo(path, video, error)) << error;
    EXPECT_EQ(video.frames.size(), 20u);
}

// An encoder that takes each frame only when the test lets it, and keeps
// what it was given.
class GatedEncoder : public host::FrameEncoder {
public:
    GatedEncoder() : FrameEncoder(320, 240) {}
    bool Begin(host::ByteSink&, std::string&) override { return true; }
    bool AddRows(const uint8_t* pixels, const uint8_t* const* rowDacs, int64_t time) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_ > 0; });
        --open_;
        --waiting_;
        times.push_back(time);
        firstPixels.push_back(pixels[0]);
        firstReds.push_back(rowDacs[239][pixels[0] * 3]);
        return true;
    }
    bool Finish(int64_t, std::string&) override { return true; }
    int FramesWritten() const override { return static_cast<int>(times.size()); }

    // Waits until the thread is inside AddRows.
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }
    void Let(int frames) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ += frames;
        changed_.notify_all();
    }

    std::vector<int64_t> times;
    std::vector<uint8_t> firstPixels, firstReds;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0, open_ = 0;
};

// The encoder's thread: frames in order, each with its own pixels and the
// colours of its rows, enlarged; behind a full queue the real clock drops
// a frame and counts it, while the virtual clock waits for room and loses
// none.
TEST(EncoderThread, AFullQueueDropsOnTheRealClockAndWaitsOnTheVirtualOne) {
    for (bool real : {true, false}) {
        SCOPED_TRACE(real ? "real clock" : "virtual clock");
        GatedEncoder encoder;
        host::EncoderThread thread(encoder, 1, host::Aspect::FourThree, 2);
        std::vector<uint8_t> pixels(320 * 200);
        auto frame = [&](int n) {
            uint8_t dac[768] = {};
            dac[n * 3] = static_cast<uint8_t>(10 + n);
            pixels[0] = static_cast<uint8_t>(n);
            return std::make_pair(pixels, pc::UniformColours(dac));
        };
        auto add = [&](int n) {
            auto f = frame(n);
            thread.Add(f.first.data(), f.second, n * 100, real);
        };
        add(0);
        encoder.WaitUntilHeld();  // frame 0 in the encoder, the queue empty
        add(1);
        add(2);  // the queue full
        std::thread late([&] { add(3); });
        if (real) late.join();  // dropped at once
        encoder.Let(100);
        if (late.joinable()) late.join();
        thread.Drain();
        if (real) {
            EXPECT_EQ(thread.Dropped(), 1);
            EXPECT_EQ(encoder.times, (std::vector<int64_t>{0, 100, 200}));
        } else {
            EXPECT_EQ(thread.Dropped(), 0);
            EXPECT_EQ(encoder.times, (std::vector<int64_t>{0, 100, 200, 300}));
        }
        for (size_t k = 0; k < encoder.times.size(); ++k) {
            EXPECT_EQ(encoder.firstPixels[k], k);
            EXPECT_EQ(encoder.firstReds[k], 10 + k);
        }
    }
}

// ---------------------------------------------------------------------------
// The program recorded through the launcher
// ---------------------------------------------------------------------------

using recording_support::ScreenHistory;
using recording_support::TempFolder;

struct Format {
    const char* extension;
    int fileDen;  // the time base the file holds
    int unitDen;  // what a frame's time is rounded to
};
const Format kMp4{".mp4", 125875, 125875}, kWebM{".webm", 1000, 1000}, kMkv{".mkv", 1000, 1000},
    kApng{".png", 100000, 1000};

// A frame's time in the file: the nearest unit to its exact time.
int64_t FileTime(const Format& f, int64_t ticks) { return Nearest(ticks, f.unitDen) * (f.fileDen / f.unitDen); }

struct Expected {
    int64_t start;  // machine time of the first frame
    int fps;        // 0: one frame per retrace
    int scale;
    host::Aspect aspect;
    int64_t frames;
    int64_t end;  // machine time at which the last frame ends
};

int64_t SampleTime(const Expected& e, int64_t k) {
    return e.start + (e.fps == 0 ? k * pc::kTicksPerFrame : k * pc::kTicksPerSecond / e.fps);
}

// Decodes `path` and compares every frame with the screen at its time, its
// time with the exact one, the count and the length.
void ExpectVideoIsTheScreen(const std::string& path, const Format& format, const ScreenHistory& history,
                            const Expected& e) {
    const int w = 320 * e.scale, h = host::AspectHeight(w, 200 * e.scale, e.aspect);
    DecodedVideo video;
    std::string error;
    int64_t k = 0;
    bool ok = testing_video::DecodeVideo(path, video, error, [&](const testing_video::DecodedFrame& frame) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const int64_t t = SampleTime(e, k);
        EXPECT_EQ(frame.pts, FileTime(format, t - e.start));
        const ScreenHistory::Capture* screen = history.At(t);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(frame.rgb.size(), static_cast<size_t>(w) * h * 3);
        int wrong = 0, firstWrong = -1;
        for (int y = 0; y < h; ++y) {
            const int row = host::SourceRow(y, 200 * e.scale, h) / e.scale;
            for (int x = 0; x < w; ++x) {
                const uint8_t* d = &screen->colours.RowDac(row)[(*screen->pixels)[row * 320 + x / e.scale] * 3];
                const uint8_t* got = &frame.rgb[(static_cast<size_t>(y) * w + x) * 3];
                for (int c = 0; c < 3; ++c)
                    if (got[c] != host::DacTo8(d[c]) && wrong++ == 0) firstWrong = y * w + x;
            }
        }
        EXPECT_EQ(wrong, 0) << "first at x " << firstWrong % w << ", y " << firstWrong / w;
        ++k;
    });
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(video.width, w);
    EXPECT_EQ(video.height, h);
    EXPECT_EQ(video.timeBaseNum, 1);
    EXPECT_EQ(video.timeBaseDen, format.fileDen);
    EXPECT_EQ(static_cast<int64_t>(video.frames.size()), e.frames);
    if (video.frames.empty() || e.end < 0) return;
    const int64_t length = FileTime(format, e.end - e.start);
    if (format.extension == kMp4.extension) {
        EXPECT_EQ(video.streamDuration, length);
    } else if (format.extension == kApng.extension) {
        EXPECT_EQ(video.frames.back().pts + video.frames.back().duration, length);
    } else {
        EXPECT_EQ(video.durationUs, length * 1000);
    }
}

// The program's run once more, with the history listening.
std::unique_ptr<pc::Machine> Reference(const std::vector<std::string>& program, ScreenHistory& history) {
    return recording_support::RunWithHistory(program, history);
}

TEST(VideoRecording, EveryFormatIsTheScreenAtEveryRetraceForEachUpload) {
    // Single upload (the default on this model byte), the split upload, and
    // a static tile mode (the row ramp alone).
    const std::vector<std::vector<std::string>> uploads = {{"D3", "L1"}, {"D3", "L1", "S"}, {"D3", "L5", "S"}};
    for (const Format& format : {kMp4, kWebM, kMkv, kApng}) {
        for (const auto& upload : uploads) {
            SCOPED_TRACE(std::string(format.extension) + " " + upload[1] + (upload.size() > 2 ? " S" : ""));
            TempFolder folder;
            std::string path = folder.File(std::string("run") + format.extension);
            std::vector<std::string> program = {"--time=12:00:00.50"};
            program.insert(program.end(), upload.begin(), upload.end());
            std::vector<std::string> args = {"--record=" + path, "--record-for=100f"};
            args.insert(args.end(), program.begin(), program.end());
            host::InProcessRun run = host::RunInProcess(args);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(folder.Files(), std::vector<std::string>{std::string("run") + format.extension});
            ScreenHistory history;
            Reference(program, history);
            const int64_t start = history.FirstVisible()->time;
            // The run ends once the hundred frames are recorded.
            EXPECT_GE(run.machine->Now(), start + 100 * pc::kTicksPerFrame);
            EXPECT_LT(run.machine->Now(), start + 102 * pc::kTicksPerFrame);
            ExpectVideoIsTheScreen(path, format, history,
                                   {start, 0, 1, host::Aspect::FourThree, 100, start + 100 * pc::kTicksPerFrame});
        }
    }
}

TEST(VideoRecording, RatesScalesAspectsAndSpansAreKept) {
    const struct {
        Format format;
        std::vector<std::string> options;
        int fps, scale;
        host::Aspect aspect;
        int64_t frames;
        int64_t length;  // ticks; 0: as many frames
    } cases[] = {
        {kMp4,
         {"--record-fps=30", "--record-for=1.5"},
         30,
         1,
         host::Aspect::FourThree,
         45,
         3 * pc::kTicksPerSecond / 2},
        {kWebM, {"--record-scale=2", "--aspect=1:1", "--record-for=40f"}, 0, 2, host::Aspect::Square, 40, 0},
        // A number of frames counts retraces at any rate: 100 retraces
        // hold ten samples at 7 a second.
        {kMkv,
         {"--record-scale=3", "--record-fps=7", "--record-for=100f"},
         7,
         3,
         host::Aspect::FourThree,
         10,
         100 * pc::kTicksPerFrame},
        {kApng, {"--record-fps=70", "--record-for=1"}, 70, 1, host::Aspect::FourThree, 70, pc::kTicksPerSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format.extension) + " " + c.options.back());
        TempFolder folder;
        std::string path = folder.File(std::string("x") + c.format.extension);
        std::vector<std::string> program = {"--time=12:00:00", "D4", "L7"};
        std::vector<std::string> args = {"--record=" + path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), program.begin(), program.end());
        host::InProcessRun run = host::RunInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ScreenHistory history;
        Reference(program, history);
        Expected e{history.FirstVisible()->time, c.fps, c.scale, c.aspect, c.frames, 0};
        e.end = c.length == 0 ? SampleTime(e, c.frames) : e.start + c.length;
        ExpectVideoIsTheScreen(path, c.format, history, e);
    }
}

TEST(VideoRecording, FromASpanStartsAtTheFirstRetraceAfterIt) {
    TempFolder folder;
    std::string path = folder.File("from.mkv");
    std::vector<std::string> program = {"--time=12:00:00", "D4", "L2"};
    for (const char* from : {"--record-from=2.25", "--record-from=160f"}) {
        SCOPED_TRACE(from);
        std::vector<std::string> args = {"--record=" + path, from, "--record-for=0.5"};
        args.insert(args.end(), program.begin(), program.end());
        host::InProcessRun run = host::RunInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ScreenHistory history;
        Reference(program, history);
        host::TimeSpec spec;
        std::string error;
        ASSERT_TRUE(host::ParseTimeSpec(std::string(from).substr(14), spec, error));
        // The first retrace end at or after the moment.
        int64_t start = pc::kRetraceStart;
        while (start < spec.Ticks()) start += pc::kTicksPerFrame;
        Expected e{start, 0, 1, host::Aspect::FourThree, 0, start + pc::kTicksPerSecond / 2};
        while (SampleTime(e, e.frames) < e.end) ++e.frames;
        ExpectVideoIsTheScreen(path, kMkv, history, e);
    }
}

// Every frame of a video file, decoded to RGB.
std::vector<std::vector<uint8_t>> DecodedFrames(const std::string& path) {
    DecodedVideo video;
    std::string error;
    std::vector<std::vector<uint8_t>> frames;
    EXPECT_TRUE(testing_video::DecodeVideo(path, video, error, [&](const testing_video::DecodedFrame& f) {
        frames.push_back(f.rgb);
    })) << error;
    return frames;
}

// A PNG as 8-bit RGB; empty when it cannot be read.
std::vector<uint8_t> PngRgb(const std::string& path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

bool AllBlack(const std::vector<uint8_t>& rgb) {
    return std::all_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v == 0; });
}

// Frame N of a recording is what --snapshot takes of frame N, on every bus:
// from the start, the first frame that is not all black; from 8f, frame 8;
// and the frames after it each the next retrace's, torn or not.
TEST(VideoRecording, ARecordingsFramesAreTheSnapshotsOfTheirFramesOnEveryBus) {
    const int kSnapshots = 14;
    for (const char* bus : {"instant", "fast", "at", "xt"}) {
        for (int from : {-1, 8}) {
            SCOPED_TRACE(std::string(bus) + (from < 0 ? " from the start" : " from 8f"));
            TempFolder folder;
            std::vector<std::string> args = {"--record=" + folder.File("run.mkv"), "--aspect=1:1", "--record-for=4f",
                                             "--time=12:00:00", std::string("--bus=") + bus};
            if (from >= 0) args.push_back("--record-from=" + std::to_string(from) + "f");
            for (int n = 1; n <= kSnapshots; ++n)
                args.push_back("--snapshot=" + std::to_string(n) + ":" + folder.File("s" + std::to_string(n) + ".png"));
            args.push_back("D3");
            host::InProcessRun run = host::RunInProcess(args);
            ASSERT_EQ(run.status, 0) << run.err;
            std::vector<std::vector<uint8_t>> snapshots(1);
            for (int n = 1; n <= kSnapshots; ++n) {
                snapshots.push_back(PngRgb(folder.File("s" + std::to_string(n) + ".png")));
                ASSERT_EQ(snapshots.back().size(), 320u * 200 * 3) << "snapshot " << n;
            }
            int first = from;
            if (first < 0) {
                first = 1;
                while (first < kSnapshots && AllBlack(snapshots[first])) ++first;
                ASSERT_GT(first, 1) << "the picture is black at first";
            }
            std::vector<std::vector<uint8_t>> frames = DecodedFrames(folder.File("run.mkv"));
            ASSERT_EQ(frames.size(), 4u);
            ASSERT_LT(first + 3, kSnapshots);
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(frames[k] == snapshots[first + k]) << "frame " << k;
        }
    }
}

// A span begins at the later of --start-at and --record-from, and the seek
// to --start-at is no reason to end the run.
TEST(VideoRecording, ASpanBeginsAtTheLaterOfTheSeekAndItsStart) {
    const struct {
        std::vector<std::string> options;
        int64_t from;  // the moment the span begins at
    } cases[] = {
        {{"--start-at=10"}, 10 * pc::kTicksPerSecond},
        {{"--start-at=10", "--record-from=12"}, 12 * pc::kTicksPerSecond},
        {{"--start-at=10", "--record-from=5"}, 10 * pc::kTicksPerSecond},
        {{"--start-at=700f", "--record-from=2"}, pc::RetraceStartTime(700)},
    };
    std::vector<std::string> program = {"--time=12:00:00", "D20"};
    ScreenHistory history;
    Reference(program, history);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        TempFolder folder;
        std::string path = folder.File("sa.mkv");
        std::vector<std::string> args = {"--record=" + path, "--record-for=1", "--state=" + folder.File("sa.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), program.begin(), program.end());
        host::InProcessRun run = host::RunInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The first retrace at or after the moment.
        int64_t start = pc::kRetraceStart;
        while (start < c.from) start += pc::kTicksPerFrame;
        Expected e{start, 0, 1, host::Aspect::FourThree, 0, start + pc::kTicksPerSecond};
        while (SampleTime(e, e.frames) < e.end) ++e.frames;
        ExpectVideoIsTheScreen(path, kMkv, history, e);
        // The run went on to the span's end, and no further.
        EXPECT_GE(run.machine->Now(), e.end);
        EXPECT_LT(run.machine->Now(), e.end + pc::kTicksPerFrame);
    }
}

// An MP4 to post: H.264 in 4:2:0 at 1280 x 960 (an even scale, each row
// and column twice, so that every 2 x 2 block of chroma is one pixel of
// ours), its index first, close to the screen though not exact.
TEST(VideoRecording, AnMp4ToShareIsHdH264CloseToTheScreen) {
    TempFolder folder;
    std::string path = folder.File("share.mp4");
    std::vector<std::string> program = {"--time=12:00:00", "D3", "L1"};
    std::vector<std::string> args = {"--record=" + path, "--record-quality=share", "--record-for=30f"};
    args.insert(args.end(), program.begin(), program.end());
    host::InProcessRun run = host::RunInProcess(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ScreenHistory history;
    Reference(program, history);
    const int64_t start = history.FirstVisible()->time;
    DecodedVideo video;
    std::string error;
    double squares = 0, samples = 0;
    int64_t k = 0;
    ASSERT_TRUE(testing_video::DecodeVideo(path, video, error, [&](const testing_video::DecodedFrame& frame) {
        const ScreenHistory::Capture* screen = history.At(start + k++ * pc::kTicksPerFrame);
        ASSERT_EQ(frame.rgb.size(), 1280u * 960 * 3);
        for (int y = 0; y < 960; ++y) {
            // Enlarged twice to 640 x 480 (every fifth row twice), then
            // each row and column twice again.
            const int row = host::SourceRow(y / 2, 400, 480) / 2;
            for (int x = 0; x < 1280; ++x) {
                const uint8_t* d = &screen->colours.RowDac(row)[(*screen->pixels)[row * 320 + x / 4] * 3];
                for (int c = 0; c < 3; ++c) {
                    double e = frame.rgb[(static_cast<size_t>(y) * 1280 + x) * 3 + c] - host::DacTo8(d[c]);
                    squares += e * e;
                    samples += 1;
                }
            }
        }
    })) << error;
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 960);
    EXPECT_EQ(k, 30);
    EXPECT_EQ(video.matrix, 1);  // BT.709
    EXPECT_FALSE(video.fullRange);
    const double psnr = 10 * log10(255.0 * 255.0 / (squares / samples));
    EXPECT_GT(psnr, 38) << "PSNR " << psnr;
    EXPECT_LT(psnr, 80) << "not lossless";
    std::map<std::string, size_t> boxes = TopLevelBoxes(recording_support::ReadAll(path));
    EXPECT_LT(boxes["moov"], boxes["mdat"]);
}

// A run that ends before the span does (the program stopped, a signal)
// keeps what was recorded under the file's name, with one line saying how
// much of what was asked for it holds.
TEST(VideoRecording, ARecordingCutShortIsKeptAndSaysHowMuchItHolds) {
    const struct {
        const char* length;
        const char* unit;
    } cases[] = {{"20", "seconds"}, {"500f", "frames"}};
    std::vector<std::string> program = {"--time=12:00:00", "--keys=2.5:ESC", "D"};
    ScreenHistory history;
    Reference(program, history);
    const int64_t start = history.FirstVisible()->time;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TempFolder folder;
        std::string path = folder.File("cut.mkv");
        std::vector<std::string> args = {"--record=" + path, std::string("--record-for=") + c.length};
        args.insert(args.end(), program.begin(), program.end());
        host::InProcessRun run = host::RunInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"cut.mkv"});
        const int64_t held = run.machine->Now() - start;
        char amount[32];
        if (std::string(c.unit) == "seconds")
            snprintf(amount, sizeof amount, "%.2f", static_cast<double>(held) / pc::kTicksPerSecond);
        else
            snprintf(amount, sizeof amount, "%lld", static_cast<long long>(held / pc::kTicksPerFrame));
        std::string asked = std::string(c.length);
        if (asked.back() == 'f') asked.pop_back();
        EXPECT_EQ(run.err, "palwave: the recording '" + path + "' holds " + amount + " of the " + asked + " " + c.unit +
                               " asked for: the run ended before its span did\n");
        Expected e{start, 0, 1, host::Aspect::FourThree, 0, run.machine->Now()};
        while (SampleTime(e, e.frames) < e.end) ++e.frames;
        ExpectVideoIsTheScreen(path, kMkv, history, e);
    }
}

// ---------------------------------------------------------------------------
// One whole cycle, seamless
// ---------------------------------------------------------------------------

// Each case encodes and decodes a thousand frames or more: one test each,
// so that the check's shards can run them side by side.
struct CycleCase {
    std::vector<std::string> program;
    int steps;       // of one cycle
    int64_t frames;  // the retraces it takes
    const char* bus = "instant";
};

class VideoCycleTest : public testing::TestWithParam<CycleCase> {};

TEST_P(VideoCycleTest, ACycleIsOneWholeCycleFromTheSecondOnAndJoinsWithoutASeam) {
    const CycleCase& c = GetParam();
    TempFolder folder;
    std::string path = folder.File("loop.mkv");
    std::vector<std::string> program = {"--time=12:00:00", std::string("--bus=") + c.bus, "D"};
    program.insert(program.end(), c.program.begin(), c.program.end());
    std::vector<std::string> args = {"--record=" + path, "--record-cycle"};
    args.insert(args.end(), program.begin(), program.end());
    host::InProcessRun run = host::RunInProcess(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"loop.mkv"});

    // The reference runs on past the end of the recording.
    ScreenHistory history;
    std::vector<std::string> longer = program;
    longer[2] = "D90";
    Reference(longer, history);
    const int64_t visible = history.FirstVisible()->time;
    // The palette uploads of the run, from its trace: each step writes
    // from entry 0 on, once. The cycle starts with the retrace after the
    // upload of step 92 of the second cycle.
    std::vector<int64_t> steps;
    for (const pc::TraceEvent& event : run.machine->GetTrace().Events())
        if (event.kind == pc::EventKind::Dac && event.first == 0 && event.time > visible) steps.push_back(event.time);
    ASSERT_GT(steps.size(), static_cast<size_t>(2 * c.steps + host::kCycleStartStep));
    int64_t start = pc::kRetraceStart;
    while (start <= steps[c.steps + host::kCycleStartStep]) start += pc::kTicksPerFrame;
    const int64_t cycle = c.frames * pc::kTicksPerFrame;
    ExpectVideoIsTheScreen(path, kMkv, history, {start, 0, 1, host::Aspect::FourThree, c.frames, start + cycle});

    // Played in a loop, the frame after the last is the first again.
    const ScreenHistory::Capture* first = history.At(start);
    const ScreenHistory::Capture* again = history.At(start + cycle);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->dac, first->dac);
    EXPECT_EQ(*again->pixels, *first->pixels);
    // ... and the retrace before it differs: a whole cycle, not a stretch
    // that happens to repeat.
    EXPECT_NE(history.At(start + cycle - pc::kTicksPerFrame)->dac, first->dac);
    // The first frame shows the emblem lit: every row colour bright.
    for (int entry = 1; entry <= 56; ++entry)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_GE(first->dac[entry * 3 + channel], 24) << "entry " << entry;
    // The run ended with the cycle.
    EXPECT_LT(run.machine->Now(), start + cycle + 2 * pc::kTicksPerFrame);
}

INSTANTIATE_TEST_SUITE_P(VideoRecording, VideoCycleTest,
                         testing::Values(CycleCase{{"L1"}, 1024, 1024},       // 4 phases of 256 steps, one retrace each
                                         CycleCase{{"L1", "S"}, 1024, 2048},  // two retraces a step
                                         CycleCase{{"L5"}, 896, 896},  // static tiles: the white phase has 128 steps
                                         // The upload takes time: the cycle starts no earlier.
                                         CycleCase{{"L1"}, 1024, 1024, "fast"}),
                         [](const testing::TestParamInfo<CycleCase>& info) {
                             std::string name;
                             for (const std::string& word : info.param.program) name += word;
                             return name + (std::string(info.param.bus) == "instant" ? "" : info.param.bus);
                         });

TEST(VideoRecording, ARunThatEndsBeforeTheCycleIsCompleteWritesNothing) {
    TempFolder folder;
    std::string path = folder.File("short.webm");
    host::InProcessRun run = host::RunInProcess({"--record=" + path, "--record-cycle", "--time=12:00:00", "D10"});
    EXPECT_EQ(run.status, host::kStatusHostFailure);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("whole cycle"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// What cannot be recorded
// ---------------------------------------------------------------------------

TEST(VideoRecording, WhatAFormatCannotTakeIsRefusedBeforeTheRunWithStatus2) {
    TempFolder folder;
    std::string fifo = folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--record=" + folder.File("a.avi")}, ".gif, .mp4, .webm, .mkv, .png or .apng"},
        {{"--record=" + folder.File("noextension")}, ".gif, .mp4"},
        {{"--record=" + folder.File("a.mp4"), "--record-fps=71"}, "1 to 70"},
        {{"--record=" + folder.File("a.gif"), "--record-fps=60"}, "GIF takes 1 to 50"},
        {{"--record=" + fifo + ".mp4"}, ""},  // placeholder, replaced below
        {{"--record=" + folder.File("a.mkv"), "--record-cycle", "--record-for=5"}, "--record-cycle"},
        {{"--record=" + folder.File("a.mkv"), "--record-for=0"}, "--record-for"},
        {{"--record=" + folder.File("a.mkv"), "--record-from=1.2.3"}, "700f"},
        {{"--record-cycle"}, "--record=FILE"},
        {{"--record-from=2"}, "--record=FILE"},
    };
    for (auto c : cases) {
        if (std::string(c.named).empty()) {
            // MP4 into a pipe: it is finished by going back into the file.
            ASSERT_EQ(rename(fifo.c_str(), (fifo + ".mp4").c_str()), 0);
            c.named = "pipe or device";
        }
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back("D1");
        host::InProcessRun run = host::RunInProcess(args);
        EXPECT_EQ(run.status, host::kStatusBadOption);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.machine, nullptr) << "the run started";
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"pipe.mp4"});
}

TEST(VideoRecording, WebMAndMatroskaGoIntoAPipeAsTheyAreWritten) {
    TempFolder folder;
    std::string fifo = folder.File("out.mkv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string copy = folder.File("copy.mkv");
    // A reader that empties the pipe into a file as it fills: open before
    // the run (so the run finds a reader), read until the run is over and
    // the pipe is empty.
    int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    std::atomic<bool> over{false};
    std::thread reader([&] {
        std::ofstream out(copy, std::ios::binary);
        char buffer[65536];
        for (;;) {
            ssize_t n = read(in, buffer, sizeof buffer);
            if (n > 0) {
                out.write(buffer, n);
            } else if (n == 0 && over) {
                break;
            } else {
                usleep(1000);
            }
        }
    });
    std::vector<std::string> program = {"--time=12:00:00", "D3", "L3"};
    std::vector<std::string> args = {"--record=" + fifo, "--record-for=30f"};
    args.insert(args.end(), program.begin(), program.end());
    host::InProcessRun run = host::RunInProcess(args);
    over = true;
    reader.join();
    close(in);
    ASSERT_EQ(run.status, 0) << run.err;
    ScreenHistory history;
    Reference(program, history);
    const int64_t start = history.FirstVisible()->time;
    DecodedVideo video;
    std::string error;
    // No index and no length at the end of a stream: the frames and their
    // times are all there is to check.
    ASSERT_TRUE(testing_video::DecodeVideo(copy, video, error, [](const testing_video::DecodedFrame&) {})) << error;
    EXPECT_EQ(video.frames.size(), 30u);
    ExpectVideoIsTheScreen(copy, kMkv, history, {start, 0, 1, host::Aspect::FourThree, 30, -1});
}

TEST(VideoRecording, AWriteThatFailsPartWayLeavesNothing) {
    for (const char* name : {"big.mp4", "big.webm", "big.png"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        std::string path = folder.File(name);
        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 200000;
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        host::InProcessRun run = host::RunInProcess({"--record=" + path, "--time=12:00:00", "D3"});
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(run.status, host::kStatusHostFailure);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

}  // namespace
