// The browser glue's parts that need no browser: what counts as a change
// of the screen, a screen that paces its own frames, how the screen becomes
// pixels, and the key mapping.
#include <gtest/gtest.h>

#include <string.h>

#include <utility>
#include <vector>

#include "host/screen/screen.h"
#include "machine/machine.h"
#include "web/dom_keys.h"
#include "web/screen_image.h"

namespace {

void SetMode(pc::Machine& machine, uint8_t mode) {
    uint16_t ax = mode, bx = 0, cx = 0, dx = 0;
    machine.Interrupt(0x10, ax, bx, cx, dx, nullptr);
}

void WriteDac(pc::Machine& machine, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    machine.PortOut(0x3C8, entry);
    machine.PortOut(0x3C9, r);
    machine.PortOut(0x3C9, g);
    machine.PortOut(0x3C9, b);
}

TEST(ScreenChangeWatch, SeesEveryVisibleChangeAndNothingElse) {
    pc::Machine machine{pc::MachineConfig()};
    pc::MachineInstallation installed(machine);
    host::ScreenChangeWatch watch;
    EXPECT_TRUE(watch.Differs(machine, 1)) << "nothing shown yet";
    watch.Remember(machine, 1);
    EXPECT_FALSE(watch.Differs(machine, 1));
    EXPECT_FALSE(watch.Differs(machine, 7)) << "the cursor still shown";
    EXPECT_TRUE(watch.Differs(machine, 8)) << "the cursor blinks off";

    machine.WriteText("A", false);
    EXPECT_TRUE(watch.Differs(machine, 1)) << "a text cell and the cursor";
    watch.Remember(machine, 1);
    // Ports and keys that do not reach the screen.
    machine.PortIn(0x3DA);
    machine.TypeKey('x', 0);
    EXPECT_FALSE(watch.Differs(machine, 1));

    SetMode(machine, 0x13);
    EXPECT_TRUE(watch.Differs(machine, 1)) << "the mode";
    watch.Remember(machine, 1);
    EXPECT_FALSE(watch.Differs(machine, 8)) << "no cursor in graphics";
    machine.FrameBufferWrite(63999, 5);
    EXPECT_TRUE(watch.Differs(machine, 1)) << "the last pixel";
    watch.Remember(machine, 1);
    WriteDac(machine, 255, 1, 2, 3);
    EXPECT_TRUE(watch.Differs(machine, 1)) << "a DAC entry";
    watch.Remember(machine, 1);
    machine.FrameBufferWrite(64000, 9);  // past the picture: not shown
    EXPECT_FALSE(watch.Differs(machine, 1));
}

// A screen that paces its own frames, as the page does: it decides which
// looks show, and hears whether each one presented.
struct PacedScreen : host::Screen, host::FramePacing {
    host::FramePacing* Pacing() override { return this; }
    void Present(const pc::Machine&, uint32_t frame) override { presented.push_back(frame); }
    int64_t NextTime(uint32_t next, bool stoodStill, const host::ScreenChangeWatch&) const override {
        asked = {next, stoodStill};
        return pc::RetraceStartTime(next + 10);
    }
    bool ShowsAt(pc::Machine&, uint32_t) override { return shows; }
    void Looked(pc::Machine&, uint32_t frame, bool presented) override { looks.push_back({frame, presented}); }

    bool shows = true;
    std::vector<uint32_t> presented;
    std::vector<std::pair<uint32_t, bool>> looks;
    mutable std::pair<uint32_t, bool> asked{0, false};
};

TEST(FramePresenter, AScreenWithItsOwnPacingDecidesTheLooksAndHearsWhatTheyShowed) {
    pc::Machine machine{pc::MachineConfig()};
    pc::MachineInstallation installed(machine);
    PacedScreen screen;
    host::FramePresenter presenter(screen);
    using Look = std::pair<uint32_t, bool>;

    EXPECT_EQ(presenter.NextTime(), pc::RetraceStartTime(11)) << "the pacing's time, not the next retrace";
    EXPECT_EQ(screen.asked, Look(1, false));

    presenter.Fire(machine, pc::RetraceStartTime(1));
    presenter.Fire(machine, pc::RetraceStartTime(3));  // nothing changed
    EXPECT_EQ(screen.presented, std::vector<uint32_t>{1});
    EXPECT_EQ(screen.looks, (std::vector<Look>{{1, true}, {3, false}}));
    presenter.NextTime();
    EXPECT_EQ(screen.asked, Look(4, true)) << "the screen stood still at the last look";

    // A change at a look that shows nothing waits for one that does.
    WriteDac(machine, 5, 1, 2, 3);
    screen.shows = false;
    presenter.Fire(machine, pc::RetraceStartTime(4));
    screen.shows = true;
    presenter.Fire(machine, pc::RetraceStartTime(5));
    EXPECT_EQ(screen.presented, (std::vector<uint32_t>{1, 5}));
    EXPECT_EQ(screen.looks.back(), Look(5, true));
    presenter.NextTime();
    EXPECT_EQ(screen.asked, Look(6, false));

    // Shown outside the looks: only what changed.
    EXPECT_FALSE(presenter.Show(machine, 6));
    SetMode(machine, 0x13);
    EXPECT_TRUE(presenter.Show(machine, 6));
    EXPECT_EQ(screen.presented.back(), 6u);
}

TEST(ConvertScreen, ShowsMode13PixelsInTheirDacColours) {
    pc::Machine machine{pc::MachineConfig()};
    SetMode(machine, 0x13);
    WriteDac(machine, 7, 63, 32, 1);
    machine.FrameBufferWrite(1 * 320 + 2, 7);
    web::ScreenImage image;
    web::ConvertScreen(machine, 1, image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    const uint8_t* pixel = &image.rgba[(1 * 320 + 2) * 4];
    // 6-bit DAC values widen as a display shows them: 63 -> 255, 32 -> 130.
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 130);
    EXPECT_EQ(pixel[2], 4);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(image.rgba[0], 0) << "colour 0 of the mode-13h defaults is black";
}

TEST(ConvertScreen, TextCellsTakeTheirColoursThroughThePaletteRegisters) {
    pc::Machine machine{pc::MachineConfig()};
    machine.SetTextColour(14);
    machine.WriteText("\xDB", false);  // a full block on the first cell
    uint8_t regs[17];
    memcpy(regs, machine.PaletteRegs(), 17);
    regs[14] = 0x01;  // yellow's register now points at DAC entry 1
    uint16_t ax = 0x1002, bx = 0, cx = 0, dx = 0;
    machine.Interrupt(0x10, ax, bx, cx, dx, regs);
    WriteDac(machine, 1, 0, 63, 0);
    web::ScreenImage image;
    web::ConvertScreen(machine, 1, image);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    // The full block fills the cell's first 8 dots and, being a line-drawing
    // character, the ninth.
    for (int x = 0; x < 9; ++x) {
        const uint8_t* p = &image.rgba[(5 * 720 + x) * 4];
        EXPECT_TRUE(p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255) << "dot " << x;
    }
    const uint8_t* blank = &image.rgba[(0 * 720 + 9 * 5) * 4];
    EXPECT_EQ(blank[0] + blank[1] + blank[2], 0) << "an empty cell shows its black background";
}

TEST(MapPageKey, TurnsBrowserKeysIntoWhatTheBiosBufferHolds) {
    struct Case {
        const char* key;
        bool ctrl;
        bool mapped;
        uint8_t character;
        uint8_t scan;
    };
    const Case cases[] = {
        {"Escape", false, true, 27, 0x01},    {"Enter", false, true, 13, 0x1C},   {"F1", false, true, 0, 0x3B},
        {"ArrowUp", false, true, 0, 0x48},    {" ", false, true, ' ', 0x39},      {"a", false, true, 'a', 0x1E},
        {"A", false, true, 'A', 0x1E},        {"\xC3\xA9", false, true, 0x82, 0},  // é is in code page 437
        {"c", true, true, 3, 0x2E},                                                // Ctrl+C
        {"Z", true, true, 26, 0x2C},          {"1", true, false, 0, 0},            // Ctrl with a digit: the browser's
        {"\xE2\x82\xAC", false, false, 0, 0},                                      // the euro sign is not
        {"ab", false, false, 0, 0},                                                // not one character
        {"\xC3", false, false, 0, 0},                                              // a broken UTF-8 sequence
        {"Shift", false, false, 0, 0},        {"Dead", false, false, 0, 0},       {"", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        web::PageKey key;
        key.key = c.key;
        key.ctrl = c.ctrl;
        host::PcKeystroke out{0xEE, 0xEE};
        ASSERT_EQ(web::MapPageKey(key, out), c.mapped) << c.key;
        if (!c.mapped) continue;
        EXPECT_EQ(out.character, c.character) << c.key;
        EXPECT_EQ(out.scan, c.scan) << c.key;
    }
}

}  // namespace
