// Recording the picture as an animated GIF.
//
// GifEncoder turns a series of mode-13h pictures (colour numbers plus DAC)
// into a GIF that loops for ever: every frame carries the DAC of its moment
// as its own colour table, and only the rectangle around the pixels whose
// shown colour changed is written, with the unchanged pixels in it left
// transparent over the frame before.
//
// GifRecorder is the listener that samples the emulated screen at a fixed
// rate once the picture is visible and hands the samples to the encoder,
// writing to a file that appears under its name only when it is complete.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/progress.h"
#include "machine/machine.h"

struct GifFileType;

namespace host {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr int kPicturePixels = kPictureWidth * kPictureHeight;

class GifEncoder {
public:
    // Receives the file piece by piece; false stops the encoding.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    // `plain`: every picture handed in becomes a whole frame without
    // transparency, as a simple encoder would write it (for comparisons).
    GifEncoder(int scale, bool plain = false);
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    bool Begin(Sink sink, std::string& error);
    // The picture shown from `centis` hundredths of a second after the
    // first one on (non-decreasing): 64 000 colour numbers and 768 DAC bytes
    // of 6 bits. A picture that shows the same colours as the one before
    // adds nothing; the one before simply stays longer.
    bool AddFrame(const uint8_t* pixels, const uint8_t* dac, int64_t centis);
    // The last picture stays until `endCentis`. False without any picture.
    bool Finish(int64_t endCentis, std::string& error);

    int FramesWritten() const { return framesWritten_; }
    bool Empty() const { return !havePrevious_; }
    const std::string& Error() const { return error_; }

private:
    struct Pending {
        int left = 0, top = 0, width = 0, height = 0;
        int transparent = -1;
        int colours = 0;
        std::vector<uint8_t> table;   // 3 bytes per colour, 8 bits each
        std::vector<uint8_t> pixels;  // width x height colour numbers
    };

    static int Output(GifFileType* gif, const uint8_t* data, int size);
    bool Fail(const std::string& what);
    bool WritePending(int64_t untilCentis);
    void UpdateColourUse(const uint8_t* pixels);

    int scale_;
    bool plain_;
    Sink sink_;
    GifFileType* gif_ = nullptr;
    std::string error_;
    bool failed_ = false;

    bool havePrevious_ = false;
    std::vector<uint8_t> previousPixels_;
    uint8_t previousDac_[768] = {};
    // Colour numbers that the current frame buffer holds.
    int highestUsed_ = 0;
    int lowestUnused_ = 256;

    bool havePending_ = false;
    Pending pending_;
    int64_t writtenCentis_ = 0;  // sum of the delays written so far
    int framesWritten_ = 0;
    std::vector<uint8_t> line_;
};

struct RecordSettings {
    std::string path;
    int fps = 50;
    int scale = 1;
};

class GifRecorder : public pc::Listener {
public:
    // `progress`: where the progress line goes (null: nowhere); `limit`:
    // the launcher's time limit in ticks (-1: none), for the percentage.
    GifRecorder(RecordSettings settings, std::ostream* progress, int64_t limit);
    ~GifRecorder() override;

    // Before the run: makes the file to write into, so that a folder that
    // does not exist or a file that cannot be written is known at once.
    bool Open(std::string& error);

    int64_t NextTime() const override;
    void Fire(pc::Machine& machine, int64_t time) override;

    void ClearProgress() { progress_.Clear(); }
    // After the run: the last picture stays until the picture was left or
    // the run ended, and the file takes its name. On failure nothing is
    // left behind and the message says why.
    bool Finish(const pc::Machine& machine, std::string& error);

    int Samples() const { return samples_; }
    bool Started() const { return started_; }
    int64_t StartTime() const { return start_; }

private:
    class OutputFile;

    int64_t SampleTime(int64_t k) const;
    int64_t Centis(int64_t ticks) const;

    RecordSettings settings_;
    ProgressLine progress_;
    int64_t limit_;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<GifEncoder> encoder_;

    int64_t nextCheck_;
    bool started_ = false;
    bool ended_ = false;
    int64_t start_ = 0;
    int64_t end_ = 0;
    int64_t nextSample_ = 0;  // number of the next sample
    int samples_ = 0;
};

// True when some pixel of the picture shows a colour other than black.
bool ShowsColour(const uint8_t* pixels, const uint8_t* dac);

}  // namespace host
