// The sixel and kitty modes' frames as the terminal view sends them: the
// picture's cells painted in the overscan colour only when needed, the
// image at the cell nearest the centred picture, the kitty image taken
// away when the picture goes, and the DA1 query after every frame holding
// the next one back until answered.
#include <gtest/gtest.h>

#include <string>

#include "frame_support.h"
#include "host/terminal/whole_frames.h"
#include "platform/platform.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The cursor move just before the first image.
std::string MoveBeforeImage(const std::string& out) {
    size_t image = out.find("\x1b_G");
    if (image == std::string::npos) image = out.find("\x1bP");
    if (image == std::string::npos) return "";
    size_t move = out.rfind("\x1b[", image);
    return move == std::string::npos ? "" : out.substr(move, image - move);
}

// A machine that has run the picture up to a frame, kept to paint from.
testing_support::FreshMachine MachineAtAFrame() {
    pc::MachineConfig config;
    config.commandTail = "D";
    auto machine = testing_support::InstallFreshMachine(config, false);
    testing_support::FrameGrab grab(300);
    machine->AddListener(&grab);
    host::ProgramHooks hooks;
    hooks.restoreAfterStop = false;
    host::RunProgramOn(*machine, hooks);
    machine->RemoveListener(&grab);
    return machine;
}

TEST(WholeFrames, CellsPaintedWhenNeededTheImageAtTheNearestCellAndTheQueryLast) {
    auto machine = MachineAtAFrame();
    ASSERT_TRUE(machine->InMode13());

    for (host::ImageProtocol protocol : {host::ImageProtocol::Kitty, host::ImageProtocol::Sixel}) {
        const bool kitty = protocol == host::ImageProtocol::Kitty;
        SCOPED_TRACE(kitty ? "kitty" : "sixel");
        int64_t now = 0;
        host::WholeFrames frames(protocol, true, [&] { return now; });
        // 92 x 33 cells of 7 x 15 around 640 x 480 at scale 2: the picture
        // 2 px from the left (the nearest cell: the first) and 7.5 px down
        // (0.5 cell: the second row).
        host::ImagePlacement place;
        place.scale = 2;
        place.cells = {10, 3, 92, 33};
        place.left = 2;
        place.top = 7;
        place.cellWidth = 7;
        place.cellHeight = 15;
        std::string out;
        ASSERT_TRUE(frames.Offer(*machine, machine->Frame()));
        frames.Paint(place, true, out);
        EXPECT_EQ(MoveBeforeImage(out), "\x1b[4;11H");
        EXPECT_EQ(Count(out, std::string(92, ' ')), 33u) << "each row of the cells in the overscan colour";
        EXPECT_NE(out.find("\x1b[48;2;0;0;97m"), std::string::npos) << "the navy background";
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.substr(out.size() - 3), "\x1b[c") << "the query last";
        EXPECT_EQ(Count(out, kitty ? "a=T" : "\x1bP"), 1u);

        // Held back until answered: a second and a third frame, the second dropped.
        EXPECT_FALSE(frames.Offer(*machine, machine->Frame()));
        EXPECT_FALSE(frames.Offer(*machine, machine->Frame()));
        EXPECT_EQ(frames.Dropped(), 1u);
        frames.Reply("\x1b[>1;10;0c");  // DA2: not the answer
        EXPECT_FALSE(frames.CanSend());
        frames.Reply("\x1b[?62;4c");
        EXPECT_TRUE(frames.CanSend());

        // The same place, the screen not cleared: the image alone.
        out.clear();
        frames.Paint(place, false, out);
        EXPECT_EQ(Count(out, std::string(92, ' ')), 0u);
        EXPECT_EQ(Count(out, kitty ? "a=T" : "\x1bP"), 1u);
        if (kitty) {
            EXPECT_EQ(Count(out, "a=d,d=I"), 1u) << "the frame before goes with its data";
        }
        // Moved: the cells again.
        place.cells.x = 12;
        out.clear();
        frames.Paint(place, false, out);
        EXPECT_EQ(Count(out, std::string(92, ' ')), 33u);
        EXPECT_EQ(MoveBeforeImage(out), "\x1b[4;13H");

        // No room for the picture: the kitty image taken away, no image sent.
        place.scale = 0;
        out.clear();
        frames.Paint(place, false, out);
        EXPECT_EQ(Count(out, "a=T") + Count(out, "\x1bP"), 0u);
        EXPECT_EQ(Count(out, "a=d,d=I"), kitty ? 1u : 0u);
        EXPECT_EQ(out.substr(out.size() - 3), "\x1b[c");
    }
    EXPECT_EQ(host::WholeFrames::Farewell(host::ImageProtocol::Sixel), "");
    EXPECT_EQ(Count(host::WholeFrames::Farewell(host::ImageProtocol::Kitty), "a=d,d=I"), 2u);
}

TEST(WholeFrames, AFrameHeldBackShowsAsItWasWhenOffered) {
    auto machine = MachineAtAFrame();

    host::ImagePlacement place;
    // Cells of 8 x 15 that the picture fills at scale 1.
    place.scale = 1;
    place.cells = {0, 0, 40, 16};
    place.cellWidth = 8;
    place.cellHeight = 15;
    for (host::ImageProtocol protocol : {host::ImageProtocol::Kitty, host::ImageProtocol::Sixel}) {
        // What the frame looks like when it is offered...
        host::IndexedPicture offered;
        ASSERT_TRUE(host::RenderScreen(*machine, machine->Frame(), offered));
        host::ImageFrameWriter reference(protocol);
        std::string want;
        reference.Frame(host::AtAspect(offered, host::Aspect::FourThree), {1, 0, 0, 320, 240}, 15, want);

        int64_t now = 0;
        host::WholeFrames frames(protocol, true, [&] { return now; });
        ASSERT_TRUE(frames.Offer(*machine, machine->Frame()));
        // ... and after the program's next upload, before it is painted.
        PortOut(0x3C8, 1);
        for (int i = 0; i < 3 * 100; ++i) PortOut(0x3C9, static_cast<uint8_t>(i % 64));
        std::string out;
        frames.Paint(place, false, out);
        EXPECT_NE(out.find(want), std::string::npos) << "the image of the frame as offered";
    }
}

}  // namespace
