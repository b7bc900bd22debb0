// Frames of the program as the terminal view shows them, beside their
// snapshots: the program run to a frame on a bus, the picture at 4:3 that
// the view takes, and the snapshot PNG of the same frame read back.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "host/launcher/program_run.h"
#include "host/record/snapshot.h"
#include "host/screen/text_picture.h"
#include "machine/machine.h"
#include "test_support.h"

namespace testing_support {

// Takes the picture of a frame as the terminal view would, and ends the run.
class FrameGrab : public pc::Listener {
public:
    explicit FrameGrab(uint32_t frame) : frame_(frame) {}
    int64_t NextTime() const override { return done_ ? pc::kNever : pc::RetraceStartTime(frame_); }
    void Fire(pc::Machine& machine, int64_t) override {
        host::IndexedPicture picture;
        EXPECT_TRUE(host::RenderScreen(machine, machine.Frame(), picture));
        shown = host::AtAspect(picture, host::Aspect::FourThree);
        done_ = true;
        machine.RequestStop(pc::RunStopped::Limit);
    }
    host::IndexedPicture shown;

private:
    uint32_t frame_;
    bool done_ = false;
};

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline bool ReadPng(const std::string& path, Png& out) {
    std::string data = ReadFile(path);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Runs the program (direct start, `tail` more) on `bus` to `frame`, and
// gives the picture the terminal would show then and its 4:3 snapshot.
inline void RunToFrame(pc::Bus bus, const std::string& tail, uint32_t frame, host::IndexedPicture& shown,
                       Png& snapshot) {
    TempFolder folder;
    pc::MachineConfig config;
    config.bus = bus;
    config.commandTail = tail;
    auto machine = InstallFreshMachine(config, false);
    FrameGrab grab(frame);
    host::SnapshotTaker snapshots({{frame, folder / "frame.png"}}, host::Aspect::FourThree);
    machine->AddListener(&snapshots);
    machine->AddListener(&grab);
    host::ProgramHooks hooks;
    hooks.restoreAfterStop = false;
    host::RunProgramOn(*machine, hooks);
    machine->RemoveListener(&grab);
    machine->RemoveListener(&snapshots);
    shown = grab.shown;
    ASSERT_TRUE(ReadPng(folder / "frame.png", snapshot));
}

}  // namespace testing_support
