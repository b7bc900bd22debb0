// The sixel and kitty modes of the terminal view on a pseudo-terminal that
// answers the questions as such a terminal would: each frame is followed by
// a DA1 query and no frame goes out before its answer; sixel's registers
// are raised to 256 and given back; kitty's images are deleted at the end,
// after whatever was cut short is ended. (Descriptor 1 is the
// pseudo-terminal while it runs; the test's messages go to the real
// standard output through a stream of their own.)
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "host/terminal/kitty_image.h"
#include "host/terminal/terminal.h"
#include "platform/platform.h"
#include "pty_support.h"
#include "test_support.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Standard output on a pseudo-terminal of 160 x 50 cells of 7 x 14 pixels.
class Pty : public testing_support::PtyOnStdout {
public:
    Pty() : PtyOnStdout(160 * 7, 50 * 14) {}
};

// Opens the terminal view asking for `mode`, the questions answered with
// `answers` once they have all come (up to DA1); what was written then.
std::unique_ptr<host::Screen> Open(Pty& pty, host::TerminalGraphics mode, const std::string& answers,
                                   std::string& written) {
    std::string asked;
    std::thread terminal([&] {
        char buf[4096];
        while (asked.find("\x1b[c") == std::string::npos) {
            struct pollfd p = {pty.master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return;
            ssize_t n = read(pty.master, buf, sizeof buf);
            if (n <= 0) return;
            asked.append(buf, static_cast<size_t>(n));
        }
        pty.Answer(answers);
    });
    host::TerminalSettings settings;
    settings.graphics = mode;
    std::string error;
    auto screen = host::OpenTerminal(settings, error);
    terminal.join();
    EXPECT_TRUE(screen) << error;
    written = asked + pty.Drain();
    return screen;
}

TEST(WholeFramesOnATerminal, OneFrameADa1AnswerRegistersGivenBackImagesDeleted) {
    const struct {
        host::TerminalGraphics mode;
        const char* answers;
        const char* image;  // how an image of ours begins
    } cases[] = {
        // mlterm-like: sixel, private registers, 16 of them now, 1024 at most.
        {host::TerminalGraphics::Sixel, "\x1b[?1070;0$y\x1b[?1;0;16S\x1b[?1;0;1024S\x1b[?63;1;2;4;22c", "\x1bP9;1;0q"},
        // kitty: its graphics, no sixel.
        {host::TerminalGraphics::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", "\x1b_Ga=T,"},
    };
    for (const auto& c : cases) {
        const bool kitty = c.mode == host::TerminalGraphics::Kitty;
        SCOPED_TRACE(kitty ? "kitty" : "sixel");
        Pty pty;
        ASSERT_TRUE(pty.ok);
        auto machine = testing_support::InstallFreshMachine();
        SetVideoMode(0x13);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) FrameBufferWrite(static_cast<uint16_t>(y * 320 + x), (x / 8 + y) % 200);
        std::string opened;
        auto screen = Open(pty, c.mode, c.answers, opened);
        ASSERT_TRUE(screen);
        screen->Attach(machine.get());
        if (!kitty) {
            EXPECT_NE(opened.find("\x1b[?1;3;256;0S"), std::string::npos) << "256 registers";
        }

        auto wait = [&](int ms) {
            std::string out;
            for (int i = 0; i < ms; ++i) {
                screen->Wait(pc::SteadyNow() + 1000000, false);
                out += pty.Drain();
            }
            return out;
        };
        screen->Present(*machine, 1);
        std::string first = wait(20);
        EXPECT_EQ(Count(first, c.image), 1u);
        ASSERT_GE(first.size(), 3u);
        EXPECT_EQ(first.substr(first.size() - 3), "\x1b[c") << "the query after the frame";

        // Two more frames before the answer: nothing goes out.
        uint8_t colour[3] = {63, 0, 31};
        WriteDacBlock(5, 1, colour);
        screen->Present(*machine, 2);
        WriteDacBlock(6, 1, colour);
        screen->Present(*machine, 3);
        std::string held = wait(20);
        EXPECT_EQ(Count(held, c.image), 0u) << "no frame before the answer";
        // The answer: the newest frame, once.
        pty.Answer("\x1b[?62;4c");
        std::string second = wait(20);
        EXPECT_EQ(Count(second, c.image), 1u);
        EXPECT_EQ(Count(second, "\x1b[c"), 1u);
        if (kitty) {
            EXPECT_EQ(Count(second, "a=d,d=I"), 1u) << "the image before goes with its data";
        }
        EXPECT_FALSE(machine->KeyAvailable()) << "the answers are no keys";

        screen.reset();
        std::string closed = pty.Drain();
        if (kitty) {
            EXPECT_EQ(closed.find("\x1b\\\x1b_Gq=2,m=0;\x1b\\"), 0u) << "an image cut short ended first";
            for (uint32_t id : {host::KittyImageWriter::kFirstId, host::KittyImageWriter::kSecondId})
                EXPECT_NE(closed.find("a=d,d=I,i=" + std::to_string(id)), std::string::npos) << id;
        } else {
            EXPECT_NE(closed.find("\x1b[?1;3;16S"), std::string::npos) << "the registers given back";
        }
    }
}

}  // namespace
