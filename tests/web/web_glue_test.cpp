// The browser glue's parts that need no browser: what counts as a change
// of the screen, how the screen becomes pixels, and the key mapping.
#include <gtest/gtest.h>

#include <string.h>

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

TEST(ScreenWatch, SeesEveryVisibleChangeAndNothingElse) {
    pc::Machine machine{pc::MachineConfig()};
    pc::InstallMachine(&machine);
    web::ScreenWatch watch;
    EXPECT_TRUE(watch.Differs(machine)) << "nothing shown yet";
    watch.Remember(machine);
    EXPECT_FALSE(watch.Differs(machine));

    machine.WriteText("A", false);
    EXPECT_TRUE(watch.Differs(machine)) << "a text cell";
    watch.Remember(machine);
    // Ports and keys that do not reach the screen.
    machine.PortIn(0x3DA);
    machine.TypeKey('x', 0);
    EXPECT_FALSE(watch.Differs(machine));

    SetMode(machine, 0x13);
    EXPECT_TRUE(watch.Differs(machine)) << "the mode";
    watch.Remember(machine);
    machine.FrameBufferWrite(63999, 5);
    EXPECT_TRUE(watch.Differs(machine)) << "the last pixel";
    watch.Remember(machine);
    WriteDac(machine, 255, 1, 2, 3);
    EXPECT_TRUE(watch.Differs(machine)) << "a DAC entry";
    watch.Remember(machine);
    machine.FrameBufferWrite(64000, 9);  // past the picture: not shown
    EXPECT_FALSE(watch.Differs(machine));
    pc::InstallMachine(nullptr);
}

TEST(ConvertScreen, ShowsMode13PixelsInTheirDacColours) {
    pc::Machine machine{pc::MachineConfig()};
    SetMode(machine, 0x13);
    WriteDac(machine, 7, 63, 32, 1);
    machine.FrameBufferWrite(1 * 320 + 2, 7);
    web::ScreenImage image;
    web::ConvertScreen(machine, image);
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
    web::ConvertScreen(machine, image);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    bool anyGreen = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = &image.rgba[(y * 640 + x) * 4];
            anyGreen = anyGreen || (p[0] == 0 && p[1] == 255 && p[2] == 0);
        }
    EXPECT_TRUE(anyGreen);
    const uint8_t* blank = &image.rgba[(0 * 640 + 8 * 5) * 4];
    EXPECT_EQ(blank[0] + blank[1] + blank[2], 0) << "an empty cell shows its black background";
}

TEST(MapPageKey, GivesWhatTheBiosBufferHolds) {
    struct Case {
        const char* key;
        bool ctrl;
        bool mapped;
        uint8_t character;
        uint8_t scan;
    };
    const Case cases[] = {
        {"Escape", false, true, 27, 0x01}, {"Enter", false, true, 13, 0x1C},
        {" ", false, true, ' ', 0},        {"a", false, true, 'a', 0},
        {"A", false, true, 'A', 0},        {"~", false, true, '~', 0},
        {"F1", false, true, 0, 0x3B},      {"F10", false, true, 0, 0x44},
        {"ArrowUp", false, true, 0, 0x48}, {"c", true, true, 3, 0},
        {"Z", true, true, 26, 0},          {"1", true, false, 0, 0},
        {"Shift", false, false, 0, 0},     {"F11", false, false, 0, 0},
        {"\xC3\xA9", false, false, 0, 0},  // a character beyond ASCII
        {"Dead", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        web::PageKey key;
        key.key = c.key;
        key.ctrl = c.ctrl;
        web::PcKey out{0xEE, 0xEE};
        ASSERT_EQ(web::MapPageKey(key, out), c.mapped) << c.key;
        if (!c.mapped) continue;
        EXPECT_EQ(out.character, c.character) << c.key;
        EXPECT_EQ(out.scan, c.scan) << c.key;
    }
}

}  // namespace
