// What the recording tests share: the screen's history at every retrace, a
// picture made by hand on the machine that reaches every path of an
// encoder, the launcher's run again with the history listening, and a
// folder of a test's own.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "host/launcher/options.h"
#include "host/launcher/session.h"
#include "machine/machine.h"

namespace recording_support {

constexpr int kW = 320, kH = 200;

// The whole of a file; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::string data;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
        fclose(f);
    }
    return data;
}

// A folder of its own for each test, removed with what is in it.
class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/palwave-gif-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempFolder() {
        for (const std::string& f : Files()) unlink((path_ + "/" + f).c_str());
        rmdir(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }
    // What is in it, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out = Files();
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }

private:
    std::string path_;
};

// What the machine showed, captured at every retrace start, where a
// snapshot of the frame is taken: the frame the beam has just drawn, before
// the program changes colours at that retrace. Between the start of retrace
// f (inclusive) and the start of retrace f + 1 (exclusive) the last frame
// drawn is the one captured at retrace f.
class ScreenHistory : public pc::Listener {
public:
    struct Capture {
        int64_t time;
        bool mode13;
        std::shared_ptr<std::vector<uint8_t>> pixels;
        std::vector<uint8_t> dac;
        // The frame as the beam drew it, row by row (on a slow bus its rows
        // can show different DACs).
        pc::FrameColours colours;
    };

    int64_t NextTime() const override { return pc::RetraceStartTime(static_cast<uint32_t>(captures_.size() + 1)); }
    void Fire(pc::Machine& m, int64_t time) override {
        Capture c;
        c.time = time;
        c.mode13 = m.InMode13();
        if (captures_.empty() || memcmp(captures_.back().pixels->data(), m.FrameBuffer(), kW * kH) != 0)
            c.pixels = std::make_shared<std::vector<uint8_t>>(m.FrameBuffer(), m.FrameBuffer() + kW * kH);
        else
            c.pixels = captures_.back().pixels;
        c.dac.assign(m.Dac(), m.Dac() + 768);
        c.colours = m.ColoursOfFrame(pc::FrameAt(time));
        captures_.push_back(std::move(c));
    }

    // The last frame drawn by `time`; null before the first.
    const Capture* At(int64_t time) const {
        const Capture* found = nullptr;
        for (const Capture& c : captures_) {
            if (c.time > time) break;
            found = &c;
        }
        return found;
    }

    // The first frame in mode 13h in which a pixel is not black.
    const Capture* FirstVisible() const {
        for (const Capture& c : captures_) {
            if (!c.mode13) continue;
            for (int i = 0; i < kW * kH; ++i) {
                const uint8_t* rgb = &c.colours.RowDac(i / kW)[(*c.pixels)[i] * 3];
                if (rgb[0] || rgb[1] || rgb[2]) return &c;
            }
        }
        return nullptr;
    }

    size_t Count() const { return captures_.size(); }
    // Captures of a frame whose colours changed while the beam drew it.
    size_t Torn() const {
        return static_cast<size_t>(
            std::count_if(captures_.begin(), captures_.end(), [](const Capture& c) { return c.colours.Changed(); }));
    }

private:
    std::vector<Capture> captures_;
};

// ---------------------------------------------------------------------------
// A picture made by hand on the machine, to reach every path of the encoder
// ---------------------------------------------------------------------------

inline void WaitRetraceStart(pc::Machine& m) {
    while (m.PortIn(0x3DA) & 0x08) {}
    while (!(m.PortIn(0x3DA) & 0x08)) {}
}

inline void WriteDac(pc::Machine& m, int first, const std::vector<uint8_t>& rgb) {
    m.PortOut(0x3C8, static_cast<uint8_t>(first));
    for (uint8_t v : rgb) m.PortOut(0x3C9, v);
}

inline void SetMode(pc::Machine& m, uint16_t ax) {
    uint16_t bx = 0, cx = 0, dx = 0;
    m.Interrupt(0x10, ax, bx, cx, dx, nullptr);
}

// Mode 13h, a blacked-out palette while drawing, the first visible palette,
// then colour cycling, redrawn pixels, a pause, a picture that uses all 256
// colour numbers, and the way back to text mode.
inline void PlayHandMadePicture(pc::Machine& m) {
    SetMode(m, 0x0013);
    WaitRetraceStart(m);
    WriteDac(m, 0, std::vector<uint8_t>(768, 0));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t colour = 0;
            if (y >= 20 && y < 80) colour = static_cast<uint8_t>(1 + (y - 20) % 40);         // bands of rows
            if (y >= 100 && x >= 40 && x < 280) colour = static_cast<uint8_t>(41 + x % 20);  // columns
            if (x < 10 && y < 10) colour = 255;  // keeps the colour table at 256
            m.FrameBufferWrite(static_cast<uint16_t>(y * kW + x), colour);
        }
    WaitRetraceStart(m);
    WaitRetraceStart(m);
    std::vector<uint8_t> palette(768, 0);
    palette[2] = 20;  // background dark blue
    for (int c = 1; c < 61; ++c) {
        palette[c * 3] = static_cast<uint8_t>((c * 7) % 64);
        palette[c * 3 + 1] = static_cast<uint8_t>((c * 13) % 64);
        palette[c * 3 + 2] = static_cast<uint8_t>((c * 3) % 64);
    }
    palette[255 * 3] = 63;
    WaitRetraceStart(m);
    WriteDac(m, 0, std::vector<uint8_t>(palette.begin(), palette.begin() + 61 * 3));
    WriteDac(m, 255, {63, 0, 0});
    for (int step = 0; step < 150; ++step) {
        // Rotate the row bands every retrace, the column colours every third.
        std::rotate(palette.begin() + 3, palette.begin() + 6, palette.begin() + 41 * 3);
        if (step % 3 == 0) std::rotate(palette.begin() + 41 * 3, palette.begin() + 44 * 3, palette.begin() + 61 * 3);
        WaitRetraceStart(m);
        WriteDac(m, 0, std::vector<uint8_t>(palette.begin(), palette.begin() + 61 * 3));
        if (step == 40) {
            // New colour numbers in a block.
            for (int y = 150; y < 170; ++y)
                for (int x = 150; x < 190; ++x) m.FrameBufferWrite(static_cast<uint16_t>(y * kW + x), 2);
        }
        if (step == 80) {
            // A pause: 30 retraces with nothing changed.
            for (int i = 0; i < 30; ++i) WaitRetraceStart(m);
        }
        if (step == 120) {
            // Every colour number at once: no index is free for transparency.
            for (int i = 0; i < 256; ++i)
                m.FrameBufferWrite(static_cast<uint16_t>(190 * kW + i), static_cast<uint8_t>(i));
        }
        if (step == 121) {
            // And the picture uses fewer again.
            for (int i = 0; i < 256; ++i) m.FrameBufferWrite(static_cast<uint16_t>(190 * kW + i), 0);
        }
    }
    SetMode(m, 0x0003);
    for (int i = 0; i < 20; ++i) WaitRetraceStart(m);
}

// The same run as the launcher makes of `args`, on a machine of the test's
// own, with the history listening: the virtual clock makes it the same run.
inline std::unique_ptr<pc::Machine> RunWithHistory(const std::vector<std::string>& args, ScreenHistory& history) {
    host::HostOptions o;
    std::string error;
    EXPECT_TRUE(host::ParseHostOptions(args, o, error)) << error;
    pc::MachineConfig config = host::MachineConfigFor(o);
    config.realClock = false;
    host::Session session(config);
    EXPECT_TRUE(session.Open(error)) << error;
    session.AddListener(&history);
    EXPECT_TRUE(session.Run().exited);
    session.Finish(0);
    return session.TakeMachine();
}

}  // namespace recording_support
