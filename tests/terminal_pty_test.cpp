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

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "host/screen/colour.h"
#include "host/terminal/terminal.h"
#include "host/terminal/terminal_painter.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing_support::InstallFreshMachine;

// Standard output on a fresh pseudo-terminal of 160 x 50 for the test's
// length.
class PtyOnStdout {
public:
    PtyOnStdout() {
        struct winsize size = {};
        size.ws_col = 160;
        size.ws_row = 50;
        ok = openpty(&master, &slave, nullptr, nullptr, &size) == 0;
        if (!ok) return;
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(slave, STDOUT_FILENO);
        // The display writes to descriptor 1; the test framework prints
        // through the stdio stream, which keeps the real standard output.
        original_ = stdout;
        if (FILE* report = fdopen(dup(saved_), "w")) stdout = report;
    }
    ~PtyOnStdout() {
        if (!ok) return;
        if (stdout != original_) {
            fclose(stdout);
            stdout = original_;
        }
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(slave);
        close(master);
    }
    // Everything the program has written so far.
    std::string Drain() {
        std::string out;
        char buf[65536];
        for (;;) {
            // What was written reaches the master side a moment later (on a
            // busy machine, a long moment): wait a little for it.
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) return out;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    bool ok = false;
    int master = -1, slave = -1;

private:
    int saved_ = -1;
    FILE* original_ = nullptr;
};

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

}  // namespace
