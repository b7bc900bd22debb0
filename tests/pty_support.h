// Standard output on a fresh pseudo-terminal of 160 x 50 cells for a test's
// length. While it is in place, descriptor 1 is the pseudo-terminal; the
// test's own messages go to the real standard output through a stream of
// their own, so that a failure is printed and never blocks on a terminal
// nobody reads.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testing_support {

class PtyOnStdout {
public:
    // The window size in pixels is what the terminal reports (0: unknown).
    explicit PtyOnStdout(int pixelWidth = 0, int pixelHeight = 0) {
        struct winsize size = {};
        size.ws_col = 160;
        size.ws_row = 50;
        size.ws_xpixel = static_cast<unsigned short>(pixelWidth);
        size.ws_ypixel = static_cast<unsigned short>(pixelHeight);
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
    PtyOnStdout(const PtyOnStdout&) = delete;
    PtyOnStdout& operator=(const PtyOnStdout&) = delete;

    // Everything the program has written so far, up to a quiet 20 ms.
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
    // Types `text` as the terminal's answer.
    void Answer(const std::string& text) { ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size())); }

    bool ok = false;
    int master = -1, slave = -1;

private:
    int saved_ = -1;
    FILE* original_ = nullptr;
};

}  // namespace testing_support
