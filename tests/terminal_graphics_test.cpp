// The terminal's pixels: the round of questions and its answers, the choice
// of graphics, and sixel images decoded by libsixel's own decoder.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "host/screen/colour.h"
#include "host/terminal/sixel.h"
#include "host/terminal/terminal_questions.h"

namespace {

using host::TerminalCapabilities;
using host::TerminalGraphics;

// Each row is the raw bytes of an answer, put through TerminalKeyDecoder and then
// ReadTerminalAnswer into a fresh TerminalCapabilities. Because the structure is new for each row,
// a field the reply leaves alone can be checked at its default, such as registers at -1 after a
// reply that reports a failure.
TEST(TerminalQuestions, EachAnswerFillsItsPartAndOnlyDa1EndsTheRound) {
    const struct {
        const char* reply;
        // True for the three rows whose reply ends in c. A row may hold two replies, and one that
        // ends the round is enough.
        bool ends;
        // A plain function pointer, so the lambdas in the table must capture nothing to convert to
        // it.
        void (*check)(const TerminalCapabilities&);
    } cases[] = {
        {"\x1b[?63;1;2;3;4;6;9;15;16;22;28;29c", true,
         [](const TerminalCapabilities& c) {
             EXPECT_TRUE(c.answered);
             EXPECT_TRUE(c.sixel);
             // The leading 63 is counted as well: 63, 1, 2, 3, 4, 6, 9, 15, 16, 22, 28 and 29 make
             // twelve. The 4 among them is what sets sixel.
             EXPECT_EQ(c.attributes.size(), 12u);
         }},
        {"\x1b[?62;22c", true, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.sixel); }},
        {"\x1b[?64;1;44c", true, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.sixel); }},  // 44 is not 4
        {"\x1bP1+r524742=382F382F38\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_TRUE(c.directColour); }},
        {"\x1bP1+r524742\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_TRUE(c.directColour); }},
        {"\x1bP0+r524742\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.directColour); }},
        {"\x1bP1$r0;38:2::1:2:3m\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_TRUE(c.directColour); }},
        {"\x1bP1$r0;38;5;16m\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.directColour); }},
        {"\x1b[?1070;1$y", false, [](const TerminalCapabilities& c) { EXPECT_TRUE(c.SharedRegisters()); }},
        {"\x1b[?1070;3$y", false, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.SharedRegisters()); }},
        {"\x1b[?1070;0$y", false, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.SharedRegisters()); }},
        {"\x1b[?5;2$y", false, [](const TerminalCapabilities& c) { EXPECT_EQ(c.reverseVideo, 2); }},
        {"\x1b[?1;0;16S\x1b[?1;0;1024S", false,
         [](const TerminalCapabilities& c) {
             // The two replies have the same form and differ just in their last number. Both are
             // read into one structure, where the first gives registers and the second
             // maxRegisters.
             EXPECT_EQ(c.registers, 16);
             EXPECT_EQ(c.maxRegisters, 1024);
             EXPECT_TRUE(c.CanHave256Registers());
         }},
        {"\x1b[?1;3;0S", false, [](const TerminalCapabilities& c) { EXPECT_EQ(c.registers, -1); }},  // a failure
        {"\x1b[?2;0;1000;1000S", false,
         [](const TerminalCapabilities& c) {
             EXPECT_EQ(c.imageWidth, 1000);
             EXPECT_EQ(c.imageHeight, 1000);
         }},
        {"\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b]4;4;rgb:0000/0000/eeee\x07", false,
         [](const TerminalCapabilities& c) {
             // Two replies, one ended by ST and one by BEL, each filling the entry it names. The
             // four digits eeee come down to the byte EE, and entry 1, which neither names, stays
             // unknown.
             EXPECT_EQ(c.palette[0], 0u);
             EXPECT_EQ(c.palette[4], 0x0000EEu);
             EXPECT_EQ(c.palette[1], host::kColourUnknown);
         }},
        {"\x1b]4;1;rgb:cd/00/0\x1b\\", false,
         [](const TerminalCapabilities& c) { EXPECT_EQ(c.palette[1], 0xCD0000u); }},
        {"\x1b]4;1;cmyk:1/2/3/4\x1b\\\x1b]4;99;rgb:ff/ff/ff\x1b\\", false,
         [](const TerminalCapabilities& c) { EXPECT_EQ(c.palette[1], host::kColourUnknown); }},
        {"\x1b]11;rgb:ffff/8080/0000\x1b\\", false,
         [](const TerminalCapabilities& c) { EXPECT_EQ(c.background, 0xFF8000u); }},
        {"\x1b_Gi=31;OK\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_TRUE(c.kitty); }},
        {"\x1b_Gi=31;EINVAL:unknown\x1b\\", false, [](const TerminalCapabilities& c) { EXPECT_FALSE(c.kitty); }},
        {"\x1b[6;13;6t", false,
         [](const TerminalCapabilities& c) {
             EXPECT_EQ(c.cellWidth, 6);
             EXPECT_EQ(c.cellHeight, 13);
         }},
    };
    for (const auto& c : cases) {
        // PrintToString writes ESC and other control bytes as escapes, so a failure message cannot
        // send the sequence itself to the terminal that shows it.
        SCOPED_TRACE(testing::PrintToString(std::string(c.reply)));
        // Through the decoder, as the round reads them.
        host::TerminalKeyDecoder decoder;
        // The replies have to be kept for TakeReplies below to hand them over.
        decoder.KeepReplies(true);
        std::vector<host::PcKeystroke> keys;
        decoder.Feed(reinterpret_cast<const uint8_t*>(c.reply), strlen(c.reply), 0, keys);
        EXPECT_TRUE(keys.empty());
        TerminalCapabilities caps;
        bool ended = false;
        // The call stands before the || so that it runs for each reply. With ended first, a reply
        // after the one that ends the round would be skipped and its fields left unset.
        for (const std::string& reply : decoder.TakeReplies()) ended = host::ReadTerminalAnswer(reply, caps) || ended;
        EXPECT_EQ(ended, c.ends);
        c.check(caps);
    }
}

// A pseudo-terminal whose other end answers as xterm -ti vt340 does, once it
// has read the questions up to DA1; a key typed among the answers.
TEST(TerminalQuestions, TheRoundReadsTheAnswersUpToDa1AndKeepsWhatWasTyped) {
    int master, slave;
    struct winsize size = {};
    // Only columns and rows are set. The pixel sizes stay 0, so the cell size can't be worked out
    // from the window size and has to come from the answer to CSI 16 t.
    size.ws_col = 160;
    size.ws_row = 50;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    struct termios raw;
    tcgetattr(slave, &raw);
    // Without raw mode the line discipline would hold the answers back until a newline, and would
    // echo them to the master, where they would mix with the questions.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::string asked;
    // AskTerminal waits for answers on this thread, so the terminal's side needs a thread of its
    // own. It collects the questions in asked and writes nothing before DA1 has come.
    std::thread terminal([&] {
        char buf[4096];
        // The search runs over all that was read so far, since one read may end in the middle of a
        // question.
        while (asked.find("\x1b[c") == std::string::npos) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            asked.append(buf, static_cast<size_t>(n));
        }
        // DA1's answer stands last because it ends the round: an answer after it would not be part
        // of the round. The typed q stands between two answers, so it must be picked out from
        // among them.
        const std::string answers[] = {
            "\x1bP0+r524742\x1b\\",
            "\x1bP1$r0;38:2::1:2:3m\x1b\\",
            "\x1b[?1070;1$y",
            "\x1b[?1;0;16S",
            "\x1b[?1;0;1024S",
            "\x1b[?2;0;1000;1000S",
            "q",
            "\x1b]4;0;rgb:0000/0000/0000\x1b\\",
            "\x1b]11;rgb:ffff/ffff/ffff\x1b\\",
            "\x1b[6;13;6t",
            "\x1b[?63;1;2;3;4;6;9;15;16;22;28;29c",
        };
        // For "q" the second write has a length of 0 and returns 0, which is why that write is
        // tested for a negative result and not for a positive one.
        for (const std::string& a : answers) {
            // One write each, split after every answer's ESC: nothing leaks.
            if (write(master, a.data(), 1) != 1 || write(master, a.data() + 1, a.size() - 1) < 0) return;
        }
    });
    host::TerminalKeyDecoder decoder;
    TerminalCapabilities caps;
    std::vector<host::PcKeystroke> typed;
    ASSERT_TRUE(host::AskTerminal(slave, decoder, caps, typed, 10000));
    // The thread appends to asked, so it has to be finished before asked is examined below.
    terminal.join();
    EXPECT_TRUE(caps.answered);
    EXPECT_TRUE(caps.sixel);
    EXPECT_TRUE(caps.directColour);
    // This 1 and the 16 registers are the state as found, which TerminalRestore turns below into
    // setting mode 1070 again and asking for 16 registers.
    EXPECT_EQ(caps.privateRegisters, 1);
    EXPECT_EQ(caps.registers, 16);
    EXPECT_EQ(caps.maxRegisters, 1024);
    EXPECT_EQ(caps.imageWidth, 1000);
    EXPECT_EQ(caps.palette[0], 0u);
    EXPECT_EQ(caps.background, 0xFFFFFFu);
    // The text is kept as the terminal sent it, beside the parsed colour, because TerminalRedraw
    // sends the colour back in that same spelling.
    EXPECT_EQ(caps.backgroundSpec, "rgb:ffff/ffff/ffff");
    EXPECT_EQ(caps.cellWidth, 6);  // no pixels in TIOCGWINSZ: CSI 16 t's
    EXPECT_EQ(caps.cellHeight, 13);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].character, 'q');
    // The question is three bytes long, so a last match at size - 3 means that nothing was asked
    // after it.
    EXPECT_EQ(asked.rfind("\x1b[c"), asked.size() - 3) << "DA1 is asked last";
    EXPECT_NE(asked.find("\x1b[16t"), std::string::npos);
    // The found state is what is given back.
    EXPECT_EQ(host::TerminalRestore(caps), "\x1b[?1070h\x1b[?1;3;16S");
    close(master);
    close(slave);
}

// xterm sets a background only when its text differs from the last set:
// two spellings of the same colour by turns, else reverse video twice.
TEST(TerminalQuestions, TheRedrawIsTheBackgroundAsFoundSpelledTwoWays) {
    // The second spelling comes from the digits: ffff shortens to ff because its two bytes are
    // equal, 1a2b can't be shortened but its letters can change case, and 1234 allows neither.
    const struct {
        const char* spec;
        // The state as a mode report gives it: 1 is set, 2 is reset, -1 is no answer. The redraw
        // flips the mode and then puts it back, so 2 gives 5h then 5l, and 1 gives 5l then 5h.
        // With neither a background nor a mode known, the list is empty.
        int reverse;
        std::vector<std::string> redraw;
    } cases[] = {
        {"rgb:ffff/ffff/ffff", -1, {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", "\x1b]11;rgb:ff/ff/ff\x1b\\"}},
        {"rgb:0000/0000/0000", 2, {"\x1b]11;rgb:0000/0000/0000\x1b\\", "\x1b]11;rgb:00/00/00\x1b\\"}},
        {"rgb:1a2b/0000/ffff", -1, {"\x1b]11;rgb:1a2b/0000/ffff\x1b\\", "\x1b]11;rgb:1A2B/0000/FFFF\x1b\\"}},
        {"rgb:1234/0000/0000", 2, {"\x1b[?5h\x1b[?5l"}},  // no other spelling: reverse video
        {"", 1, {"\x1b[?5l\x1b[?5h"}},
        {"", -1, {}},
    };
    for (const auto& c : cases) {
        TerminalCapabilities caps;
        caps.backgroundSpec = c.spec;
        caps.reverseVideo = c.reverse;
        EXPECT_EQ(host::TerminalRedraw(caps), c.redraw) << c.spec;
    }
}

TEST(TerminalGraphicsChoice, AutoPicksPaletteThenKittyThenSixelThenCellsAndAnExplicitChoiceRuns) {
    TerminalCapabilities xterm;
    // The terminal for which Auto picks Palette: it answered, has sixel, shares its registers, and
    // can go from 16 registers to 1024. The next three are copies with one field changed, so each
    // shows what that single condition does to the choice.
    xterm.answered = xterm.sixel = true;
    xterm.privateRegisters = 1;
    xterm.registers = 16;
    xterm.maxRegisters = 1024;
    TerminalCapabilities privateOnly = xterm;
    privateOnly.privateRegisters = 3;
    TerminalCapabilities noSixel = xterm;
    noSixel.sixel = false;
    TerminalCapabilities few = xterm;
    // A reported maximum below 256 makes Auto fall back to Cells although sixel is there. A
    // terminal that says nothing of its registers, as mlterm below, still gets Sixel.
    few.maxRegisters = 64;
    TerminalCapabilities silent;
    // mlterm: sixel, no word on registers; kitty: its graphics, no sixel;
    // WezTerm: both, registers private.
    TerminalCapabilities mlterm;
    mlterm.answered = mlterm.sixel = true;
    TerminalCapabilities kitty;
    kitty.answered = kitty.kitty = true;
    TerminalCapabilities both = mlterm;
    both.kitty = true;
    both.privateRegisters = 3;
    // The two flags are given by position. In the table the first sends Auto to Cells, and the
    // second rules out Palette: Auto then takes Sixel, and Palette asked for by name brings a
    // warning.
    const host::GraphicsSetting plain, tmux{true, false}, xt{false, true};
    const struct {
        TerminalGraphics asked;
        const TerminalCapabilities* caps;
        host::GraphicsSetting setting;
        TerminalGraphics got;
        // Whether a warning is expected. What is asked for by name is what comes out, even where
        // the terminal doesn't confirm it; the doubt goes into the warning and not into the
        // choice.
        bool warned;
    } cases[] = {
        {TerminalGraphics::Auto, &xterm, plain, TerminalGraphics::Palette, false},
        {TerminalGraphics::Auto, &xterm, tmux, TerminalGraphics::Cells, false},
        {TerminalGraphics::Auto, &kitty, tmux, TerminalGraphics::Cells, false},
        {TerminalGraphics::Auto, &xterm, xt, TerminalGraphics::Sixel, false},  // each row in its own colours
        {TerminalGraphics::Auto, &privateOnly, plain, TerminalGraphics::Sixel, false},
        {TerminalGraphics::Auto, &noSixel, plain, TerminalGraphics::Cells, false},
        {TerminalGraphics::Auto, &few, plain, TerminalGraphics::Cells, false},
        {TerminalGraphics::Auto, &silent, plain, TerminalGraphics::Cells, false},
        {TerminalGraphics::Auto, &mlterm, plain, TerminalGraphics::Sixel, false},
        {TerminalGraphics::Auto, &kitty, plain, TerminalGraphics::Kitty, false},
        {TerminalGraphics::Auto, &kitty, xt, TerminalGraphics::Kitty, false},
        {TerminalGraphics::Auto, &both, plain, TerminalGraphics::Kitty, false},
        {TerminalGraphics::Palette, &xterm, tmux, TerminalGraphics::Palette, false},  // a passthrough, perhaps
        {TerminalGraphics::Palette, &silent, plain, TerminalGraphics::Palette, true},
        {TerminalGraphics::Palette, &privateOnly, plain, TerminalGraphics::Palette, true},
        {TerminalGraphics::Palette, &xterm, xt, TerminalGraphics::Palette, true},
        {TerminalGraphics::Sixel, &mlterm, plain, TerminalGraphics::Sixel, false},
        {TerminalGraphics::Sixel, &kitty, plain, TerminalGraphics::Sixel, true},
        {TerminalGraphics::Sixel, &few, plain, TerminalGraphics::Sixel, true},
        {TerminalGraphics::Sixel, &silent, plain, TerminalGraphics::Sixel, true},
        {TerminalGraphics::Kitty, &kitty, tmux, TerminalGraphics::Kitty, false},
        {TerminalGraphics::Kitty, &mlterm, plain, TerminalGraphics::Kitty, true},
        {TerminalGraphics::Cells, &xterm, plain, TerminalGraphics::Cells, false},
    };
    for (const auto& c : cases) {
        // The trace is the row's index in the table, counted from 0.
        SCOPED_TRACE(&c - cases);
        std::string warning;
        EXPECT_EQ(host::ChooseTerminalGraphics(c.asked, *c.caps, c.setting, warning), c.got);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos);
    }
}

TEST(TerminalGraphicsChoice, MultiplexersByTheirVariablesOrTerm) {
    const struct {
        // A null pointer stands for a variable that is not set. An empty TMUX is a case of its
        // own, and counts as being outside.
        const char *tmux, *sty, *term;
        bool inside;
    } cases[] = {
        {nullptr, nullptr, "xterm-256color", false}, {"/tmp/tmux-0/default,1,0", nullptr, "xterm", true},
        {nullptr, "1234.pts-0.host", "xterm", true}, {nullptr, nullptr, "screen.xterm-256color", true},
        {nullptr, nullptr, "tmux-256color", true},   {"", nullptr, "xterm", false},
    };
    const char* names[] = {"TMUX", "STY", "TERM"};
    // The environment belongs to the whole process, so the variables are put back for the tests
    // that run after this one. They are copied because a later setenv may invalidate what getenv
    // returned.
    std::string saved[3];
    // Tells a variable that was not set from one that was empty; saved is an empty string in both
    // cases.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const auto& c : cases) {
        const char* values[] = {c.tmux, c.sty, c.term};
        for (int i = 0; i < 3; ++i)
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        EXPECT_EQ(host::InsideMultiplexer(), c.inside) << c.term;
    }
    for (int i = 0; i < 3; ++i)
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
}

TEST(Sixel, PercentagesAsXtermShowsThemWithin1Of255) {
    // Measured in xterm 379: what it shows for a few percentages.
    const struct {
        // Neither cutting off nor rounding p x 255 / 100 gives this table: 25 percent is 63.75 and
        // shows as 63, while 9 percent is 22.95 and shows as 23.
        int percent, shown;
    } measured[] = {{0, 0}, {1, 2}, {2, 5}, {9, 23}, {25, 63}, {50, 127}, {51, 130}, {99, 253}, {100, 255}};
    for (const auto& m : measured)
        EXPECT_EQ(host::SixelPercentTo8Bit(static_cast<uint8_t>(m.percent)), m.shown) << m.percent;
    int worst = 0;
    for (int v = 0; v < 64; ++v) {
        int p = host::SixelPercentForDac(static_cast<uint8_t>(v));
        ASSERT_LE(p, 100);
        int error = abs(host::SixelPercentTo8Bit(static_cast<uint8_t>(p)) - host::DacTo8(static_cast<uint8_t>(v)));
        // Tries the 101 possible percentages against the one chosen, so the choice is shown to be
        // as near as any of them for this DAC level.
        for (int q = 0; q <= 100; ++q)
            EXPECT_LE(error,
                      abs(host::SixelPercentTo8Bit(static_cast<uint8_t>(q)) - host::DacTo8(static_cast<uint8_t>(v))))
                << v;
        worst = std::max(worst, error);
    }
    // Exactly 1, and not at most 1: at least one of the 64 levels has no percentage that shows it
    // exactly.
    EXPECT_EQ(worst, 1);
}

// libsixel's decoder on `sixel`: the picture as 0xRRGGBB, or false.
bool DecodeSixel(const std::string& sixel, int& width, int& height, std::vector<uint32_t>& rgb) {
    // An array and not a pointer to a literal, because mkdtemp writes the name it made over the
    // X's.
    char dir[] = "/tmp/palwave-sixel-XXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string in = std::string(dir) + "/in.six", out = std::string(dir) + "/out.png";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return false;
    fwrite(sixel.data(), 1, sixel.size(), f);
    fclose(f);
    // The sixel2png program has to be installed and on the path; without it the command fails and
    // the function returns false.
    std::string command = "sixel2png -i '" + in + "' -o '" + out + "' 2>&1";
    bool ok = system(command.c_str()) == 0;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (ok && png_image_begin_read_from_file(&image, out.c_str())) {
        // Set after the header is read, because reading it fills in the file's own format.
        // PNG_IMAGE_SIZE depends on this field, so the buffer must be sized after it: three bytes
        // a pixel.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) != 0;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        rgb.clear();
        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
            rgb.push_back(static_cast<uint32_t>(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    } else {
        ok = false;
    }
    // The files go first, since rmdir removes only an empty directory. If no PNG was written, its
    // unlink fails without harm.
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    return ok;
}

// libsixel's rounding of a register's percentages (not xterm's).
uint32_t LibsixelColour(const host::SixelRegister& r) {
    // Adding 50 before the division rounds to the nearest value: 50 percent gives 12800 / 100 =
    // 128, where SixelPercentTo8Bit gives 127. The decoded images have to be compared by this
    // rule.
    auto c = [](int p) { return static_cast<uint32_t>((p * 255 + 50) / 100); };
    return c(r.r) << 16 | c(r.g) << 8 | c(r.b);
}

TEST(Sixel, ImagesDecodeToTheirPixelsAtEachScale) {
    // Registers of distinct colours, numbered out of order and up to 255.
    std::vector<host::SixelRegister> registers;
    // 37 is odd, so the numbers i x 37 mod 256 don't repeat: 0, 37, 74, and for i = 7 it is 259 -
    // 256 = 3. The last component, 100 - i, differs for each i and so keeps the colours apart.
    for (int i = 0; i < 40; ++i)
        registers.push_back({i * 37 % 256, static_cast<uint8_t>(i * 5 % 101), static_cast<uint8_t>(i * 13 % 101),
                             static_cast<uint8_t>(100 - i)});
    // A sixel band is six pixels high. The scaled heights are 1, 5, 12, 51 and 52, so 12 fills its
    // bands and the others end in a partial one.
    const struct { int width, height, scale; } sizes[] = {{1, 1, 1}, {7, 5, 1}, {13, 6, 2}, {31, 17, 3}, {64, 13, 4}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " at " << s.scale);
        std::vector<uint8_t> pixels(static_cast<size_t>(s.width * s.height));
        uint32_t seed = 12345;
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            // Runs of one colour, and single pixels between them.
            pixels[i] = static_cast<uint8_t>(registers[(seed >> 16) % 7 == 0 ? i % 40 : (i / 5) % 40].number);
        }
        std::string out;
        host::AppendSixelImage(pixels.data(), s.width, s.height, s.scale, registers, out);
        int w = 0, h = 0;
        std::vector<uint32_t> rgb;
        // An assertion that stops the test, as are the size checks after it: the loops below index
        // rgb by the expected size.
        ASSERT_TRUE(DecodeSixel(out, w, h, rgb));
        ASSERT_EQ(w, s.width * s.scale);
        ASSERT_EQ(h, s.height * s.scale);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A source pixel covers scale x scale output pixels, so dividing leads back to it:
                // at scale 3, output column 10 comes from source column 3.
                int number = pixels[static_cast<size_t>(y / s.scale * s.width + x / s.scale)];
                uint32_t want = 0;
                for (const auto& r : registers)
                    if (r.number == number) want = LibsixelColour(r);
                if (rgb[static_cast<size_t>(y * w + x)] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Sixel, ARegisterUpdateIsDefinitionsAloneOrNothing) {
    std::string out;
    // With no registers to change not even the introducer and terminator are written.
    host::AppendRegisterUpdate({}, out);
    EXPECT_EQ(out, "");
    host::AppendRegisterUpdate({{3, 0, 50, 100}, {255, 1, 2, 3}}, out);
    EXPECT_EQ(out, "\x1bP0;1;0q#3;2;0;50;100#255;2;1;2;3\x1b\\");
}

}  // namespace
