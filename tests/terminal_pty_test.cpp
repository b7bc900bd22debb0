// The terminal display on a pseudo-terminal that nobody reads: it must drop
// frames instead of waiting for the terminal, and show the newest frame once
// the terminal takes output again; and it gives the terminal back as found.
// (While it runs, descriptor 1 is the pseudo-terminal; the test's own
// messages go to the real standard output through a stream of their own, so
// that a failure is printed and never blocks on a terminal nobody reads.)
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "host/screen/colour.h"
#include "host/terminal/sixel.h"
#include "host/terminal/terminal.h"
#include "host/terminal/terminal_painter.h"
#include "platform/platform.h"
#include "pty_support.h"
#include "test_support.h"

namespace {

using testing_support::InstallFreshMachine;

using testing_support::PtyOnStdout;

TEST(TerminalScreen, DropsFramesWhileTheTerminalIsBehindThenShowsTheNewest) {
    PtyOnStdout pty;
    ASSERT_TRUE(pty.ok);
    struct termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    auto machine = InstallFreshMachine();
    SetVideoMode(0x13);
    // Blocks of 3 pixel columns: many colour changes in every row, and some
    // cells wholly inside one block of colour 1.
    for (int i = 0; i < 320 * 200; ++i)
        FrameBufferWrite(static_cast<uint16_t>(i), static_cast<uint8_t>(i % 320 / 3 % 7));
    std::string error;
    auto screen = host::OpenTerminal("24bit", error);
    ASSERT_TRUE(screen) << error;
    screen->Attach(machine.get());
    // Nobody reads: a screen that waited for the terminal would hang here
    // (the alarm ends the test binary then).
    alarm(20);
    for (uint32_t frame = 1; frame <= 300; ++frame) {
        uint8_t colour[3] = {static_cast<uint8_t>(frame % 64), static_cast<uint8_t>((frame / 64) % 64), 9};
        WriteDacBlock(1, 1, colour);
        screen->Present(*machine, frame);
    }
    alarm(0);
    // The last frame's colour 1 as the terminal is told it.
    const uint8_t* dac = machine->Dac();
    const std::string colour = ";2;" + std::to_string(host::DacTo8(dac[3])) + ";" +
                               std::to_string(host::DacTo8(dac[4])) + ";" + std::to_string(host::DacTo8(dac[5]));
    // As a foreground or a background, whichever the painter chose.
    struct Newest {
        std::string colour;
        size_t Find(const std::string& text) const {
            for (size_t at = text.find(colour); at != std::string::npos; at = text.find(colour, at + 1)) {
                size_t next = at + colour.size();
                if (next < text.size() && (text[next] == 'm' || text[next] == ';')) return at;
            }
            return std::string::npos;
        }
    } newestFrame{colour};
    std::string queued = pty.Drain();
    EXPECT_GT(queued.size(), 0u);
    EXPECT_EQ(newestFrame.Find(queued), std::string::npos) << "the newest frame cannot have got through yet";
    // Taken by the terminal, the next waits write the newest frame.
    // A frame takes many pty buffers: as many waits as it takes, within a
    // time (10 s) that only a screen that never catches up would need.
    std::string shown;
    for (int64_t until = pc::SteadyNow() + 10000000000LL;
         newestFrame.Find(shown) == std::string::npos && pc::SteadyNow() < until;) {
        screen->Wait(pc::SteadyNow() + 2000000, false);
        shown += pty.Drain();
    }
    EXPECT_NE(newestFrame.Find(shown), std::string::npos) << "the newest frame is shown once the terminal catches up";
    // Leaving writes to the terminal; keep reading meanwhile, as a terminal
    // would, so that a full buffer cannot hold the goodbye up.
    std::string rest;
    std::atomic<bool> closing{true};
    std::thread reader([&] {
        while (closing) {
            rest += pty.Drain();
            usleep(1000);
        }
    });
    screen.reset();
    closing = false;
    reader.join();
    // What was written reaches the other end a moment later (the kernel
    // moves it over in its own time): wait for the goodbye, up to 10 s.
    for (int64_t until = pc::SteadyNow() + 10000000000LL;
         rest.find("\x1b[?1049l") == std::string::npos && pc::SteadyNow() < until; usleep(1000))
        rest += pty.Drain();
    EXPECT_NE(rest.find("\x1b[?1049l"), std::string::npos) << "the alternate screen is left";
    EXPECT_NE(rest.find("\x1b[?25h"), std::string::npos) << "the cursor is shown again";
    struct termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

// Reads the sixel definitions "#n;2;r;g;b" at `at`, as long as they go on.
size_t ReadDefinitions(const std::string& text, size_t at, std::map<int, host::SixelRegister>& registers) {
    while (at < text.size() && text[at] == '#') {
        int n, r, g, b, used = 0;
        if (sscanf(text.c_str() + at, "#%d;2;%d;%d;%d%n", &n, &r, &g, &b, &used) != 4) break;
        registers[n] = {n, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        at += static_cast<size_t>(used);
    }
    return at;
}

// libsixel's decoder on a sixel image; false when it fails.
bool DecodeWithLibsixel(const std::string& sixel, int& width, int& height, std::vector<uint8_t>& rgb) {
    char dir[] = "/tmp/palwave-palette-XXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string in = std::string(dir) + "/in.six", out = std::string(dir) + "/out.png";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return false;
    fwrite(sixel.data(), 1, sixel.size(), f);
    fclose(f);
    bool ok = system(("sixel2png -i '" + in + "' -o '" + out + "'").c_str()) == 0;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (ok && png_image_begin_read_from_file(&image, out.c_str())) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
    } else {
        ok = false;
    }
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    return ok;
}

// Palette mode on a terminal of 160 x 50 cells of 6 x 13 pixels that
// answers no questions (so asked for by name): the byte stream holds the
// picture once, as a sixel image in registers 0-255 defined from the DAC,
// then register updates of the entries that change and nothing else; the
// image is decoded by libsixel, and the updates applied to it here.
TEST(TerminalScreen, PaletteModeSendsThePictureOnceThenTheRegistersThatChange) {
    PtyOnStdout pty(960, 650);
    ASSERT_TRUE(pty.ok);
    auto machine = InstallFreshMachine();
    SetVideoMode(0x13);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            FrameBufferWrite(static_cast<uint16_t>(y * 320 + x), static_cast<uint8_t>((x / 5 + y / 3 * 7) % 256));
    uint8_t dac[768];
    for (int e = 0; e < 256; ++e) {
        dac[3 * e] = static_cast<uint8_t>(e % 64);
        dac[3 * e + 1] = static_cast<uint8_t>(e * 7 % 64);
        dac[3 * e + 2] = static_cast<uint8_t>(e * 13 % 64);
    }
    WriteDacBlock(0, 256, dac);
    // The one line that says palette mode was not confirmed, on stderr.
    char errName[] = "/tmp/palwave-stderr-XXXXXX";
    int errFile = mkstemp(errName);
    ASSERT_GE(errFile, 0);
    int savedErr = dup(STDERR_FILENO);
    dup2(errFile, STDERR_FILENO);
    host::TerminalSettings settings;
    settings.colors = "24bit";
    settings.graphics = host::TerminalGraphics::Palette;
    std::string error;
    auto screen = host::OpenTerminal(settings, error);
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    ASSERT_TRUE(screen) << error;
    char said[512] = {};
    ASSERT_GE(pread(errFile, said, sizeof said - 1, 0), 0);
    close(errFile);
    unlink(errName);
    EXPECT_NE(std::string(said).find("did not answer"), std::string::npos) << said;
    EXPECT_EQ(std::string(said).find('\n'), strlen(said) - 1) << "one line";
    screen->Attach(machine.get());
    // Everything the terminal is sent for a frame, once it has taken all.
    auto show = [&](uint32_t frame) {
        screen->Present(*machine, frame);
        std::string out;
        for (int i = 0; i < 20; ++i) {
            screen->Wait(pc::SteadyNow() + 1000000, false);
            out += pty.Drain();
        }
        return out;
    };
    std::string first = show(1);
    const std::string imageStart = "\x1bP9;1;0q\"1;1;";
    size_t at = first.find(imageStart);
    ASSERT_NE(at, std::string::npos);
    size_t end = first.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(first.find(imageStart, end), std::string::npos) << "one image";
    // The image at the cell it was placed at: 642 x 481 pixels (whole cells)
    // holding the picture at scale 2, centred in the cells over the last row.
    int w = 0, h = 0, used = 0;
    ASSERT_EQ(sscanf(first.c_str() + at + imageStart.size(), "%d;%d%n", &w, &h, &used), 2);
    EXPECT_EQ(w, 107 * 6);
    EXPECT_EQ(h, 37 * 13);
    EXPECT_NE(first.rfind("\x1b[7;28H", at), std::string::npos);
    std::map<int, host::SixelRegister> registers;
    size_t body = ReadDefinitions(first, at + imageStart.size() + static_cast<size_t>(used), registers);
    ASSERT_EQ(registers.size(), 256u);
    // Decoded with a colour of its own for each register, which tells the
    // register of every pixel (libsixel rounds p to (p x 255 + 50) / 100).
    std::string numbered = first.substr(at, body - at - 0);
    numbered = first.substr(at, at + imageStart.size() + static_cast<size_t>(used) - at);
    for (int n = 0; n < 256; ++n)
        numbered +=
            "#" + std::to_string(n) + ";2;" + std::to_string(n % 101) + ";" + std::to_string(n / 101 * 40) + ";0";
    numbered += first.substr(body, end + 2 - body);
    int dw = 0, dh = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeWithLibsixel(numbered, dw, dh, rgb));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    std::map<uint32_t, int> numberOf;
    for (int n = 0; n < 256; ++n)
        numberOf[static_cast<uint32_t>(((n % 101) * 255 + 50) / 100) << 16 |
                 static_cast<uint32_t>(((n / 101 * 40) * 255 + 50) / 100) << 8] = n;
    const int left = 0, top = 0;  // at a cell's corner
    int wrong = 0;
    std::vector<int> number(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[static_cast<size_t>(y * w + x) * 3];
            auto found = numberOf.find(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
            number[static_cast<size_t>(y * w + x)] = found == numberOf.end() ? -1 : found->second;
            int px = x - left, py = y - top;
            int want = machine->PaletteRegs()[16];  // the overscan around the picture
            // The 4:3 snapshot's row py / 2 (stored row k x 200 / 240), at scale 2.
            if (px >= 0 && px < 640 && py >= 0 && py < 480)
                want = machine->FrameBufferRead(static_cast<uint16_t>(py / 2 * 200 / 240 * 320 + px / 2));
            if (number[static_cast<size_t>(y * w + x)] != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Two entries change: one update of those two, and no image.
    uint8_t colour[3] = {63, 0, 31};
    WriteDacBlock(5, 1, colour);
    WriteDacBlock(200, 1, colour);
    std::string second = show(2);
    EXPECT_EQ(second.find(imageStart), std::string::npos);
    size_t update = second.find("\x1bP0;1;0q");
    ASSERT_NE(update, std::string::npos);
    size_t updateEnd = ReadDefinitions(second, update + 8, registers);
    EXPECT_EQ(second.compare(updateEnd, 2, "\x1b\\"), 0);
    EXPECT_EQ(second.substr(update + 8, updateEnd - update - 8), "#5;2;100;0;49#200;2;100;0;49");
    EXPECT_EQ(second.find("\x1bP", updateEnd), std::string::npos);
    // Every pixel as the terminal shows it, the updates applied: the DAC's
    // colour within xterm's rounding.
    const uint8_t* now = machine->Dac();
    int off = 0;
    for (int n = 0; n < 256; ++n) {
        const host::SixelRegister& r = registers[n];
        uint8_t shown[3] = {host::SixelPercentTo8Bit(r.r), host::SixelPercentTo8Bit(r.g),
                            host::SixelPercentTo8Bit(r.b)};
        for (int c = 0; c < 3; ++c)
            if (abs(shown[c] - host::DacTo8(now[3 * n + c])) > 1) ++off;
    }
    EXPECT_EQ(off, 0);
    // The picture changes: a new image.
    FrameBufferWrite(0, 77);
    std::string third = show(3);
    EXPECT_NE(third.find(imageStart), std::string::npos);
    screen.reset();
}

}  // namespace
