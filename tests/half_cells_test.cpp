// The picture as halves of terminal cells: the same numbers as the area
// mean of the picture in the colours each row was drawn in, however the
// weights behind them were kept from one frame to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screen/colour.h"
#include "host/screen/area_mean.h"
#include "host/terminal/half_cells.h"
#include "host/terminal/terminal_painter.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// The whole picture in its rows' colours, shrunk.
std::vector<uint32_t> Reference(const pc::Machine& machine, uint32_t frame, int width, int height) {
    const pc::FrameColours bands = machine.ColoursOfFrame(frame);
    std::vector<uint32_t> picture(pc::kScreenWidth * pc::kScreenHeight);
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        const uint8_t* dac = bands.RowDac(y);
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const uint8_t* e = dac + machine.FrameBuffer()[y * pc::kScreenWidth + x] * 3;
            picture[y * pc::kScreenWidth + x] = static_cast<uint32_t>(host::DacTo8(e[0])) << 16 |
                                                static_cast<uint32_t>(host::DacTo8(e[1])) << 8 | host::DacTo8(e[2]);
        }
    }
    std::vector<uint32_t> out;
    host::AreaMean(picture.data(), pc::kScreenWidth, pc::kScreenHeight, width, 2 * height, out);
    return out;
}

void LoadDac(uint32_t seed) {
    PortOut(0x3C8, 0);
    for (int i = 0; i < 768; ++i) {
        seed = seed * 1103515245u + 12345u;
        PortOut(0x3C9, static_cast<uint8_t>((seed >> 16) & 0x3F));
    }
}

// Stripes and tiles of many colour numbers, with single pixels and rows
// that fall between cells.
void DrawPicture(uint8_t shift) {
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 320; ++x) {
            uint8_t colour = static_cast<uint8_t>(((x / 3) ^ (y / 2)) + (x % 7 == 0 ? 100 : 0) + shift);
            FrameBufferWrite(static_cast<uint16_t>(y * 320 + x), colour);
        }
}

TEST(HalfCells, TheAreaMeanOfEachFrameAsTheColoursAndThePictureChange) {
    auto machine = testing_support::InstallFreshMachine();
    SetVideoMode(0x13);
    DrawPicture(0);
    // Terminal sizes' pictures, with and without the colour table beside.
    const int sizes[][2] = {{133, 50}, {126, 47}, {66, 25}, {1, 1}, {320, 100}, {133, 50}};
    uint32_t seed = 1;
    for (int step = 0; step < 3; ++step) {
        for (const auto& size : sizes) {
            LoadDac(seed++);
            std::vector<uint32_t> halves;
            host::HalfCellColours(*machine, machine->Frame(), size[0], size[1], halves);
            ASSERT_EQ(halves, Reference(*machine, machine->Frame(), size[0], size[1]))
                << size[0] << " x " << size[1] << " step " << step;
            // The same size again with other colours: nothing of the last
            // frame's colours stays.
            LoadDac(seed++);
            host::HalfCellColours(*machine, machine->Frame(), size[0], size[1], halves);
            ASSERT_EQ(halves, Reference(*machine, machine->Frame(), size[0], size[1]))
                << size[0] << " x " << size[1] << " step " << step << ", new colours";
        }
        // The program draws: one pixel, then the whole picture.
        FrameBufferWrite(static_cast<uint16_t>(101 * 320 + 160), 255);
        std::vector<uint32_t> halves;
        host::HalfCellColours(*machine, machine->Frame(), 133, 50, halves);
        ASSERT_EQ(halves, Reference(*machine, machine->Frame(), 133, 50)) << "one pixel drawn";
        DrawPicture(static_cast<uint8_t>(step * 37 + 1));
    }
}

TEST(HalfCells, ATornFrameInTheColoursOfEachRow) {
    pc::MachineConfig config;
    config.bus = pc::Bus::Xt;
    auto machine = testing_support::InstallFreshMachine(config);
    SetVideoMode(0x13);
    DrawPicture(5);
    std::vector<uint32_t> halves;
    host::HalfCellColours(*machine, 1, 133, 50, halves);
    // Into the picture of frame 1: the entries change while it is drawn.
    DelayMs(5);
    LoadDac(99);
    machine->FlushDacWrite();
    const pc::FrameColours colours = machine->ColoursOfFrame(1);
    ASSERT_TRUE(colours.Changed());
    ASSERT_GT(colours.bands.size(), 2u) << "an upload spread over the picture";
    for (const auto& size : {std::pair<int, int>{133, 50}, {126, 47}, {13, 5}}) {
        host::HalfCellColours(*machine, 1, size.first, size.second, halves);
        EXPECT_EQ(halves, Reference(*machine, 1, size.first, size.second)) << size.first << " x " << size.second;
    }
    // The next frame is whole again.
    ASSERT_FALSE(machine->ColoursOfFrame(3).Changed());
    host::HalfCellColours(*machine, 3, 133, 50, halves);
    EXPECT_EQ(halves, Reference(*machine, 3, 133, 50));
}

}  // namespace
