// Recording the picture: the listener that samples the emulated screen once
// the picture is visible, enlarges each sample to the recording's scale and
// aspect, and hands it to the encoder of the file's format (GIF, MP4, WebM,
// Matroska, animated PNG), writing to an OutputFile, which appears under its
// name only when it is complete.
//
// By default every retrace from the first visible palette on is a frame
// (GIF: 50 a second); with a rate, the samples are k/N s apart. A span
// (--record-from, --record-for) or one whole cycle of the animation
// (--record-cycle) may be asked for; once it is recorded the run ends.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "host/launcher/program_run.h"
#include "host/launcher/progress.h"
#include "host/launcher/time_spec.h"
#include "host/record/encoder_thread.h"
#include "host/record/frame_encoder.h"
#include "host/record/record_settings.h"
#include "host/record/recording_format.h"
#include "host/screen/picture_aspect.h"
#include "machine/machine.h"

namespace host {

// Frames the encoder may be behind by (a second and a half of retraces).
constexpr size_t kQueuedFrames = 100;

// A listener (its samples) and an observer (the cycle's steps): both added
// to the machine.
class Recorder : public pc::Listener, public pc::Observer {
public:
    // `progress`: where the progress line goes (null: nowhere); `limit`:
    // the launcher's time limit in ticks (-1: none), for the percentage.
    Recorder(RecordSettings settings, std::ostream* progress, int64_t limit);
    ~Recorder() override;

    // Before the run: the encoder, and the file to write into, so that a
    // missing codec, a folder that does not exist or a file that cannot be
    // written is known at once.
    bool Open(std::string& error);
    // For --record-cycle: the animation's cycle, asked for once the picture
    // is visible (the program has read its settings by then).
    void SetCycle(std::function<AnimationCycle()> cycle) { cycleOf_ = std::move(cycle); }

    int64_t NextTime() const override;
    void Fire(pc::Machine& machine, int64_t time) override;
    void DacWriteStarted(pc::Machine& machine, uint8_t index, int64_t time) override;

    void ClearProgress() { progress_.Clear(); }
    // Called once what was asked for is recorded whole; unset, the run is
    // asked to stop there.
    std::function<void(pc::Machine&)> onComplete;
    // What the progress line adds after the recording's own words (the
    // sizes of the outputs so far).
    void SetProgressSuffix(std::function<std::string()> suffix) { progressSuffix_ = std::move(suffix); }
    // Bytes written to the file so far.
    int64_t Bytes() const { return thread_ ? thread_->Bytes() : 0; }
    // After the run: the last picture stays until the span ends, the
    // picture was left or the run ended, and the file takes its name. On
    // failure (or a cycle cut short) nothing is left behind and the message
    // says why.
    bool Finish(const pc::Machine& machine, std::string& error);

    int Samples() const { return samples_; }
    bool Started() const { return started_; }
    // The span recorded: machine times of the first frame and of the end.
    int64_t StartTime() const { return start_; }
    int64_t EndTime() const { return end_; }
    // What was asked for is recorded whole.
    bool Complete() const { return complete_; }
    // Sampling is over (the span recorded, or the picture left).
    bool Ended() const { return ended_; }
    // A span with an end was asked for (--record-for, --record-cycle).
    bool HasSpan() const { return settings_.length.has_value() || settings_.cycle; }
    // After Finish: a line for each thing the file lacks of what was asked
    // for (a span cut short, frames the encoder could not keep up with).
    const std::vector<std::string>& Notes() const { return notes_; }
    // Frames the real clock dropped because the encoder was behind.
    int Dropped() const { return thread_ ? thread_->Dropped() : dropped_; }
    RecordingFormat Format() const { return format_; }

private:
    int64_t SampleTime(int64_t k) const;
    bool EveryRetrace() const { return fps_ == 0; }
    void Begin(int64_t time);
    void MarkComplete(pc::Machine& machine);
    void AddPending(const pc::Machine& machine, int64_t time);

    RecordSettings settings_;
    RecordingFormat format_ = RecordingFormat::Gif;
    int fps_ = 0;
    ProgressLine progress_;
    std::function<std::string()> progressSuffix_;
    int64_t limit_;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<ByteSink> sink_;
    std::unique_ptr<FrameEncoder> encoder_;
    std::unique_ptr<EncoderThread> thread_;  // feeds encoder_; ends before it
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> pixels_;  // the sample still to come
    pc::FrameColours colours_;
    bool pending_ = false;  // pixels_ is a sample still to come, at pendingTime_
    int64_t pendingTime_ = 0;
    int width_ = 0, height_ = 0;

    int64_t nextCheck_;
    bool visible_ = false;  // the picture has shown colours
    int64_t visibleAt_ = 0;
    bool started_ = false;
    bool ended_ = false;     // sampling is over
    bool complete_ = false;  // and what was asked for is all there
    int64_t start_ = 0;
    int64_t end_ = -1;  // the end of the span, once known
    int64_t nextSample_ = 0;
    int samples_ = 0;
    std::vector<std::string> notes_;
    int dropped_ = 0;

    // The cycle, counted in palette uploads (writes that begin at entry 0)
    // after the first visible palette.
    std::function<AnimationCycle()> cycleOf_;
    AnimationCycle cycle_;
    int64_t stepsSeen_ = 0;
    bool cycleArmed_ = false;
};

// A new encoder for `width` x `height` pictures; null with a one-line
// message when this build of a library lacks what the format needs.
// `share`: an MP4 to post (H.264 4:2:0) rather than a lossless one.
std::unique_ptr<FrameEncoder> MakeFrameEncoder(RecordingFormat format, int width, int height, std::string& error,
                                               bool share = false);

// True when some pixel of the picture shows a colour other than black.
bool ShowsColour(const uint8_t* pixels, const uint8_t* dac);
// The same for a frame as the beam drew it, row by row.
bool FrameShowsColour(const uint8_t* pixels, const pc::FrameColours& colours);

}  // namespace host
