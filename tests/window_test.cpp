// The window's geometry and scaler, the presenter's pacing, the choice of
// display and its options, F12's numbered pictures, and the key table the
// window and the browser share.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/files/files.h"
#include "host/launcher/options.h"
#include "host/screen/keymap.h"
#include "host/screen/screen.h"
#include "host/window/window.h"
#include "host/window/window_scaler.h"
#include "platform/platform.h"
#include "test_support.h"
#include "tests/scale_picture.h"

namespace {

using testing_support::InstallFreshMachine;

TEST(WindowGeometry, FourToThreeLetterboxedAndTheStartingScale) {
    const struct {
        int width, height;
        host::ViewRect view;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},     {1000, 720, {20, 0, 960, 720}},  // bars left and right
        {960, 800, {0, 40, 960, 720}},                                     // bars above and below
        {1600, 1200, {0, 0, 1600, 1200}}, {321, 240, {0, 0, 320, 240}},
    };
    for (const auto& c : cases) {
        host::ViewRect v = host::FitFourThree(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(v.x, c.view.x);
        EXPECT_EQ(v.y, c.view.y);
        EXPECT_EQ(v.w, c.view.w);
        EXPECT_EQ(v.h, c.view.h);
    }
    EXPECT_EQ(host::LargestScale(1920, 1200), 5);  // 1600 x 1200: exactly 5 x 6 for 320 x 200
    EXPECT_EQ(host::LargestScale(1920, 1050), 4);
    EXPECT_EQ(host::LargestScale(1024, 768), 3);
    EXPECT_EQ(host::LargestScale(200, 100), 1);
}

TEST(WindowScaler, NearestNeighbourInsideTheViewOnly) {
    host::IndexedPicture p;
    p.width = 3;
    p.height = 2;
    p.pixels = {1, 2, 3, 4, 5, 6};
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0x100u * i;
    const int pitch = 11;
    std::vector<uint32_t> buffer(pitch * 8, 0xDEAD);
    host::ViewRect view{1, 1, 9, 6};  // 3 x 3 dots per source pixel
    testing_support::ScalePicture(p, colours, buffer.data(), pitch, view);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < pitch; ++x) {
            bool inside = x >= 1 && x < 10 && y >= 1 && y < 7;
            uint32_t want = inside ? colours[p.pixels[((y - 1) / 3) * 3 + (x - 1) / 3]] : 0xDEAD;
            EXPECT_EQ(buffer[y * pitch + x], want) << x << "," << y;
        }
}

// Columns sample each output pixel's centre; rows take source row
// floor(y x height / view height), so a source row's first output row is
// ceil(row x view height / height).
TEST(WindowScaler, EverySourcePixelIsShownWhereTheScreenshotTestsLookForIt) {
    // The screen's two sizes into the windows the screenshot tests sample,
    // whole and odd enlargements.
    const struct {
        int width, height, w, h;
    } cases[] = {
        {320, 200, 960, 720}, {720, 400, 960, 720}, {720, 400, 933, 700}, {320, 200, 933, 700}, {720, 400, 721, 541}};
    for (const auto& c : cases) {
        int width = c.width, height = c.height;
        host::IndexedPicture p;
        p.width = width;
        p.height = height;
        p.pixels.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i * 7 + i / width) & 0xFF);
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i);
        std::vector<uint32_t> out(static_cast<size_t>(c.w) * c.h);
        testing_support::ScalePicture(p, colours, out.data(), c.w, {0, 0, c.w, c.h});
        int wrong = 0;
        for (int sy = 0; sy < height; ++sy)
            for (int sx = 0; sx < width; ++sx) {
                int x = (2 * sx + 1) * c.w / (2 * width), y = (sy * c.h + height - 1) / height;
                wrong += out[static_cast<size_t>(y) * c.w + x] != p.pixels[sy * width + sx];
            }
        EXPECT_EQ(wrong, 0) << width << " into " << c.w << "x" << c.h;
    }
}

TEST(WindowScaler, OnlyRowsWhoseColoursChangedAreDrawnAgain) {
    // 320 x 200 into 960 x 720 (3.6 rows a source row) and 720 x 400 into
    // 933 x 700 (no whole enlargement either way), inside a larger surface.
    const struct { int width, height, w, h; } cases[] = {{320, 200, 960, 720}, {720, 400, 933, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " into " + std::to_string(c.w));
        host::IndexedPicture p;
        p.width = c.width;
        p.height = c.height;
        p.pixels.resize(static_cast<size_t>(c.width) * c.height);
        for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i / c.width) % 200);
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = 0x10000u + i;
        const int pitch = c.w + 5;
        const host::ViewRect view{2, 3, c.w, c.h};
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * (c.h + 6), 0xDEAD), want = out;
        host::ChangedRowScaler scaler;
        std::vector<host::ViewRect> drawn;
        scaler.Scale(p, colours, out.data(), pitch, view, drawn);
        testing_support::ScalePicture(p, colours, want.data(), pitch, view);
        EXPECT_EQ(out, want);
        ASSERT_EQ(drawn.size(), 1u);  // all of it, the first time
        EXPECT_EQ(drawn[0].y, view.y);
        EXPECT_EQ(drawn[0].h, view.h);

        // Nothing changed: nothing drawn.
        std::fill(out.begin(), out.end(), 0xBEEF);
        scaler.Scale(p, colours, out.data(), pitch, view, drawn);
        EXPECT_TRUE(drawn.empty());
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xBEEF), static_cast<long>(out.size()));

        // Colour 7 (source row 7, and 207 in the taller picture) and one
        // pixel of row 100 change: their output rows only are drawn, right.
        colours[7] = 0x777777;
        p.pixels[static_cast<size_t>(100) * c.width + 5] = 3;
        scaler.Scale(p, colours, out.data(), pitch, view, drawn);
        testing_support::ScalePicture(p, colours, want.data(), pitch, view);
        int drawnRows = 0;
        for (const host::ViewRect& band : drawn) {
            EXPECT_EQ(band.x, view.x);
            EXPECT_EQ(band.w, view.w);
            drawnRows += band.h;
        }
        int expectRows = 0;
        for (int y = 0; y < c.h; ++y) {
            int sourceRow = y * c.height / c.h;
            bool changed = sourceRow % 200 == 7 || sourceRow == 100;
            expectRows += changed;
            for (int x = 0; x < c.w; ++x) {
                uint32_t got = out[static_cast<size_t>(view.y + y) * pitch + view.x + x];
                uint32_t expect = changed ? want[static_cast<size_t>(view.y + y) * pitch + view.x + x] : 0xBEEF;
                if (got != expect) {
                    ADD_FAILURE() << "row " << y << " column " << x;
                    y = c.h;
                    break;
                }
            }
        }
        EXPECT_EQ(drawnRows, expectRows);
        EXPECT_GT(expectRows, 0);

        // Forgotten (a cleared surface): all of it again.
        scaler.Forget();
        scaler.Scale(p, colours, out.data(), pitch, view, drawn);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].h, view.h);
        for (int y = 0; y < c.h; ++y)
            EXPECT_EQ(0, memcmp(&out[static_cast<size_t>(view.y + y) * pitch + view.x],
                                &want[static_cast<size_t>(view.y + y) * pitch + view.x], 4 * c.w))
                << "row " << y;
    }
}

TEST(WindowScaler, RowsBelowAColourChangeInTheFrameShowTheirOwnColours) {
    // Four rows, one colour number; from row 2 on the frame shows other
    // colours (the DAC changed while the beam drew it).
    host::IndexedPicture p;
    p.width = 2;
    p.height = 4;
    p.pixels.assign(8, 5);
    p.laterRows.resize(1);
    p.laterRows[0].firstRow = 2;
    uint32_t colours[256], later[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = 0x1000u + i;
        later[i] = 0x2000u + i;
    }
    const host::ViewRect view{0, 0, 2, 8};  // two output rows a source row
    std::vector<uint32_t> plain(16), scaled(16);
    testing_support::ScalePicture(p, colours, plain.data(), 2, view, later);
    host::ChangedRowScaler scaler;
    std::vector<host::ViewRect> drawn;
    scaler.Scale(p, colours, scaled.data(), 2, view, drawn, later);
    for (int y = 0; y < 8; ++y) {
        uint32_t want = y < 4 ? colours[5] : later[5];
        EXPECT_EQ(plain[y * 2], want) << "row " << y;
        EXPECT_EQ(scaled[y * 2 + 1], want) << "row " << y;
    }
    // The next frame tears one row lower: only source row 2 is drawn again.
    p.laterRows[0].firstRow = 3;
    scaler.Scale(p, colours, scaled.data(), 2, view, drawn, later);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].y, 4);
    EXPECT_EQ(drawn[0].h, 2);
    EXPECT_EQ(scaled[4 * 2], colours[5]);
}

// A screen that remembers what it was asked to show.
class RecordingScreen : public host::Screen {
public:
    void Present(const pc::Machine& machine, uint32_t frame) override {
        frames.push_back(frame);
        firstDac.push_back(machine.Dac()[0]);
    }
    std::vector<uint32_t> frames;
    std::vector<uint8_t> firstDac;
};

TEST(FramePresenter, PresentsAtRetracesOnlyWhenTheScreenChanged) {
    auto machine = InstallFreshMachine();
    SetVideoMode(0x13);
    RecordingScreen screen;
    host::FramePresenter presenter(screen);
    machine->AddListener(&presenter);
    DelayMs(100);  // 7 retraces, nothing changes after the first
    ASSERT_EQ(screen.frames, std::vector<uint32_t>({1}));
    uint8_t red[3] = {0x3F, 0, 0};
    WriteDacBlock(0, 1, red);
    DelayMs(100);
    ASSERT_EQ(screen.frames.size(), 2u);
    EXPECT_EQ(screen.frames[1], 8u) << "the next retrace after the change";
    EXPECT_EQ(screen.firstDac[1], 0x3F);
    FrameBufferWrite(100, 9);
    DelayMs(15);
    EXPECT_EQ(screen.frames.size(), 3u) << "a pixel is a change";
    machine->RemoveListener(&presenter);
}

TEST(FramePresenter, TextScreensChangeWithTheCursorsBlink) {
    auto machine = InstallFreshMachine();
    RecordingScreen screen;
    host::FramePresenter presenter(screen);
    machine->AddListener(&presenter);
    DelayMs(500);  // 35 retraces: the cursor turns at 8, 16, 24, 32
    EXPECT_EQ(screen.frames, std::vector<uint32_t>({1, 8, 16, 24, 32}));
    machine->RemoveListener(&presenter);
}

// Two listeners due at one retrace, while the program waits for that
// retrace and then changes the DAC: both see the DAC before the change.
class DacAtRetrace : public pc::Listener {
public:
    explicit DacAtRetrace(uint32_t frame) : frame_(frame) {}
    int64_t NextTime() const override { return done_ ? pc::kNever : pc::RetraceStartTime(frame_); }
    void Fire(pc::Machine& machine, int64_t) override {
        done_ = true;
        seen = machine.Dac()[0];
    }
    int seen = -1;

private:
    uint32_t frame_;
    bool done_ = false;
};

TEST(FramePresenter, ListenersDueTogetherSeeTheSameFrame) {
    auto machine = InstallFreshMachine();
    DacAtRetrace first(3), second(3);
    machine->AddListener(&first);
    machine->AddListener(&second);
    for (int frame = 1; frame <= 3; ++frame) {
        while (PortIn(0x3DA) & 0x08) {}
        while (!(PortIn(0x3DA) & 0x08)) {}
        uint8_t entry[3] = {static_cast<uint8_t>(frame), 0, 0};
        WriteDacBlock(0, 1, entry);
    }
    EXPECT_EQ(first.seen, 2);
    EXPECT_EQ(second.seen, 2);
    machine->RemoveListener(&first);
    machine->RemoveListener(&second);
}

host::HostOptions Parse(const std::vector<std::string>& args, std::string& error, bool& ok) {
    host::HostOptions o;
    ok = host::ParseHostOptions(args, o, error);
    return o;
}

TEST(DisplayOptions, ValuesDefaultsAndTheClock) {
    std::string error;
    bool ok;
    host::HostOptions o = Parse({}, error, ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(host::DisplayName(o.display), "auto");
    EXPECT_TRUE(o.clock == host::ClockKind::Real);
    EXPECT_TRUE(o.machine.realClock);
    EXPECT_EQ(o.limit, -1) << "no limit when a person watches";
    EXPECT_EQ(o.window.scale, 0);
    EXPECT_FALSE(o.window.fullscreen);
    for (const char* d : {"window", "terminal", "none", "auto"}) {
        o = Parse({std::string("--display=") + d}, error, ok);
        EXPECT_TRUE(ok) << d;
        EXPECT_STREQ(host::DisplayName(o.display), d);
        EXPECT_EQ(o.machine.realClock, std::string(d) != "none") << d;
    }
    o = Parse({"--scale=3", "--fullscreen"}, error, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(o.window.scale, 3);
    EXPECT_TRUE(o.window.fullscreen);
    // The virtual clock alone means no display; with a display it is an error.
    o = Parse({"--clock=virtual"}, error, ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(host::DisplayName(o.display), "none");
    const std::vector<std::vector<std::string>> bad = {
        {"--display=x11"},
        {"--scale=0"},
        {"--scale=17"},
        {"--scale=two"},
        {"--scale"},
        {"--fullscreen=yes"},
        {"--clock=virtual", "--display=window"},
        {"--display=terminal", "--clock=virtual"},
    };
    for (const auto& args : bad) {
        Parse(args, error, ok);
        EXPECT_FALSE(ok) << args[0];
        EXPECT_FALSE(error.empty());
    }
    EXPECT_NE(host::HelpText().find("--display=auto|window|terminal|none"), std::string::npos);
    EXPECT_NE(host::HelpText().find("--scale=N"), std::string::npos);
}

// Runs with the variables that tell where a display server is set to
// nothing, and puts them back.
class NoDisplayServer {
public:
    NoDisplayServer() {
        for (const char* name : kNames) {
            const char* v = getenv(name);
            saved_.push_back(v ? std::make_pair(true, std::string(v)) : std::make_pair(false, std::string()));
            unsetenv(name);
        }
    }
    ~NoDisplayServer() {
        for (size_t i = 0; i < saved_.size(); ++i)
            if (saved_[i].first) setenv(kNames[i], saved_[i].second.c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<bool, std::string>> saved_;
};

TEST(DisplayChoice, WithoutADisplayServer) {
    NoDisplayServer none;
    host::InProcessRun run = host::RunInProcess({"--display=window", "D"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no display server"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal: auto would take it";
    run = host::RunInProcess({"--display=auto", "D"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--display=none"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--snapshot"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--record"), std::string::npos) << run.err;
    run = host::RunInProcess({"--display=terminal", "D"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
}

using testing_support::ReadFile;
using testing_support::TempFolder;

TEST(NumberedPictures, TakeTheNextFreeNumberAndNeverReplaceAFile) {
    TempFolder folder;
    { std::ofstream(folder.Path() + "/palwave-0001.png") << "mine"; }
    std::string path, error;
    ASSERT_TRUE(host::SaveNumberedPicture(folder.Path(), "first", path, error)) << error;
    EXPECT_EQ(path, folder.Path() + "/palwave-0002.png");
    EXPECT_EQ(ReadFile(path), "first");
    ASSERT_TRUE(host::SaveNumberedPicture(folder.Path(), "second", path, error)) << error;
    EXPECT_EQ(path, folder.Path() + "/palwave-0003.png");
    EXPECT_EQ(ReadFile(folder.Path() + "/palwave-0001.png"), "mine");
    EXPECT_FALSE(host::SaveNumberedPicture(folder.Path() + "/missing", "x", path, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(NumberedPictures, ThePicturesFolderOfTheUsersDirectories) {
    TempFolder folder;
    const char* saved = getenv("XDG_CONFIG_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    (void)system(("mkdir -p '" + folder.Path() + "/Bilder'").c_str());
    {
        std::ofstream(folder.Path() + "/user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"" << folder.Path() << "/Bilder\"\n";
    }
    EXPECT_EQ(host::PicturesFolder(), folder.Path() + "/Bilder");
    { std::ofstream(folder.Path() + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << folder.Path() << "/gone\"\n"; }
    EXPECT_EQ(host::PicturesFolder(), ".") << "a folder that does not exist: the current one";
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(Keymap, NamedKeysCharactersAndBrowserNames) {
    const struct {
        host::NamedKey key;
        uint8_t character, scan;
    } named[] = {
        {host::NamedKey::Escape, 27, 0x01}, {host::NamedKey::Enter, 13, 0x1C},   {host::NamedKey::Backspace, 8, 0x0E},
        {host::NamedKey::Tab, 9, 0x0F},     {host::NamedKey::F1, 0, 0x3B},       {host::NamedKey::F10, 0, 0x44},
        {host::NamedKey::F11, 0, 0x85},     {host::NamedKey::F12, 0, 0x86},      {host::NamedKey::Up, 0, 0x48},
        {host::NamedKey::Home, 0, 0x47},    {host::NamedKey::PageDown, 0, 0x51}, {host::NamedKey::Insert, 0, 0x52},
        {host::NamedKey::Delete, 0, 0x53},
    };
    for (const auto& n : named) {
        host::PcKeystroke k = host::KeystrokeFor(n.key);
        EXPECT_EQ(k.character, n.character) << int(n.scan);
        EXPECT_EQ(k.scan, n.scan);
    }
    EXPECT_EQ(host::KeystrokeForCharacter('a').scan, 0x1E);
    EXPECT_EQ(host::KeystrokeForCharacter('M').scan, 0x32);
    EXPECT_EQ(host::KeystrokeForCharacter(' ').scan, 0x39);
    EXPECT_EQ(host::KeystrokeForCharacter('?').scan, 0x35);
    EXPECT_EQ(host::KeystrokeForCharacter(27).scan, 0x01);
    host::PcKeystroke ctrlC = host::KeystrokeForControlLetter('c');
    EXPECT_EQ(ctrlC.character, 3);
    EXPECT_EQ(ctrlC.scan, 0x2E);
    host::NamedKey key;
    ASSERT_TRUE(host::NamedKeyFromDomName("ArrowLeft", key));
    EXPECT_EQ(host::KeystrokeFor(key).scan, 0x4B);
    EXPECT_FALSE(host::NamedKeyFromDomName("Hyper", key));
}

}  // namespace
