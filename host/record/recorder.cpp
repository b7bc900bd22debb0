#include "host/record/recorder.h"

#include <algorithm>

#include "host/launcher/program_run.h"
#include "host/record/encoder_thread.h"
#include "host/record/gif_encoder.h"
#include "host/record/video_encoder.h"
#include "host/record/video_plugin.h"

namespace host {

namespace {

// A frame is whole once the beam has drawn it, at the start of its
// vertical retrace: that is where a snapshot of it is taken, and where the
// recorder takes it too, before the program changes colours there. So a
// recording's frame N is the snapshot of frame N, on every bus.
int64_t RetraceStartAfter(int64_t time) {
    if (time < pc::kRetraceStart) return pc::kRetraceStart;
    return pc::RetraceStartTime(pc::FrameAt(time) + 1);
}

// The start of the last retrace at or before `time`: the frame a sample at
// `time` shows (the first retrace before any).
int64_t RetraceStartAtOrBefore(int64_t time) {
    if (time < pc::kRetraceStart) return pc::kRetraceStart;
    return pc::RetraceStartTime(pc::FrameAt(time));
}

class FileSink : public ByteSink {
public:
    explicit FileSink(OutputFile& file) : file_(file) {}
    bool Write(const void* data, size_t size) override { return file_.Write(data, size); }
    bool Seekable() const override { return file_.Seekable(); }
    bool Seek(int64_t position) override { return file_.Seek(position); }
    int64_t ReadAt(int64_t position, void* data, size_t size) override { return file_.ReadAt(position, data, size); }

private:
    OutputFile& file_;
};

// "2.4", "0.05", "20": seconds to the hundredth, without trailing zeros.
std::string SecondsText(int64_t ticks) {
    int64_t hundredths = (ticks * 100 + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond;
    std::string text = std::to_string(hundredths / 100);
    int64_t rest = hundredths % 100;
    if (rest != 0) {
        text += "." + std::to_string(rest / 10);
        if (rest % 10 != 0) text += std::to_string(rest % 10);
    }
    return text;
}

// What a recording cut short holds of the length asked for.
std::string HeldText(const std::string& path, const TimeSpec& asked, int64_t held) {
    std::string what =
        asked.isFrame ? std::to_string(held / pc::kTicksPerFrame) + " of the " + std::to_string(asked.value) + " frames"
                      : SecondsText(held) + " of the " + SecondsText(asked.value) + " seconds";
    return "the recording '" + path + "' holds " + what + " asked for: the run ended before its span did";
}

}  // namespace

std::unique_ptr<FrameEncoder> MakeFrameEncoder(RecordingFormat format, int width, int height, std::string& error,
                                               bool share) {
    VideoKind kind;
    switch (format) {
        case RecordingFormat::Gif: return std::make_unique<GifEncoder>(width, height);
        case RecordingFormat::Mp4: kind = share ? VideoKind::Mp4Share : VideoKind::Mp4; break;
        case RecordingFormat::WebM: kind = VideoKind::WebM; break;
        case RecordingFormat::Matroska: kind = VideoKind::Matroska; break;
        default: kind = VideoKind::Apng; break;
    }
    if (!VideoKindAvailable(kind, error)) return nullptr;
    return MakeVideoEncoder(kind, width, height);
}

bool ShowsColour(const uint8_t* pixels, const uint8_t* dac) {
    bool used[256] = {};
    for (int i = 0; i < 64000; ++i) used[pixels[i]] = true;
    for (int c = 0; c < 256; ++c)
        if (used[c] && (dac[c * 3] | dac[c * 3 + 1] | dac[c * 3 + 2]) != 0) return true;
    return false;
}

bool FrameShowsColour(const uint8_t* pixels, const pc::FrameColours& colours) {
    if (!colours.Changed()) return ShowsColour(pixels, colours.RowDac(0));
    for (int y = 0; y < 200; ++y) {
        const uint8_t* dac = colours.RowDac(y);
        for (int x = 0; x < 320; ++x) {
            const uint8_t* rgb = dac + pixels[y * 320 + x] * 3;
            if ((rgb[0] | rgb[1] | rgb[2]) != 0) return true;
        }
    }
    return false;
}

Recorder::Recorder(RecordSettings settings, std::ostream* progress, int64_t limit)
    : settings_(std::move(settings)), progress_(progress), limit_(limit), nextCheck_(pc::kRetraceStart) {}

Recorder::~Recorder() = default;

bool Recorder::Open(std::string& error) {
    if (!RecordingFormatOf(settings_.path, settings_.format, format_, error)) return false;
    fps_ = settings_.fps != 0 ? settings_.fps : InfoOf(format_).defaultFps;
    std::vector<uint8_t> blank(64000, 0);
    EnlargePicture(blank.data(), 320, 200, settings_.scale, settings_.aspect, picture_, width_, height_);
    encoder_ = MakeFrameEncoder(format_, width_, height_, error, settings_.share);
    if (!encoder_) {
        error = "cannot record " + std::string(InfoOf(format_).name) + ": " + error;
        return false;
    }
    file_ = std::make_unique<OutputFile>(settings_.path);
    if (!file_->Open(error)) return false;
    if (InfoOf(format_).needsFile && !file_->Seekable()) {
        error = "cannot record " + std::string(InfoOf(format_).name) + " into '" + settings_.path +
                "': it is finished by going back into the file, which a pipe or device cannot do";
        file_->Discard();
        return false;
    }
    sink_ = std::make_unique<FileSink>(*file_);
    if (!encoder_->Begin(*sink_, error)) return false;
    thread_ = std::make_unique<EncoderThread>(
        *encoder_, settings_.scale, settings_.aspect, kQueuedFrames, [this] { return file_->Size(); }, settings_.share);
    return true;
}

int64_t Recorder::SampleTime(int64_t k) const {
    if (EveryRetrace()) return start_ + k * pc::kTicksPerFrame;
    return start_ + k * pc::kTicksPerSecond / fps_;
}

int64_t Recorder::NextTime() const {
    if (ended_ || !encoder_) return pc::kNever;
    if (!started_) return nextCheck_;
    int64_t next = SampleTime(nextSample_);
    // Past the span's end there is only its end; a sample at a moment
    // between two retraces shows the last frame drawn before it.
    if (end_ >= 0 && next >= end_) return end_;
    return RetraceStartAtOrBefore(next);
}

void Recorder::DacWriteStarted(pc::Machine&, uint8_t index, int64_t time) {
    // Every step of the animation writes the palette from entry 0 on, once.
    if (!settings_.cycle || !visible_ || index != 0 || time <= visibleAt_ || ended_) return;
    int64_t step = stepsSeen_++;
    if (step == cycle_.steps + cycle_.startStep) cycleArmed_ = true;
    if (step == 2 * cycle_.steps + cycle_.startStep) {
        // The same step again: the cycle ends where it began, with the
        // first frame drawn in it.
        end_ = RetraceStartAfter(time);
    }
}

void Recorder::Begin(int64_t time) {
    started_ = true;
    start_ = time;
    nextSample_ = 0;
    if (settings_.length) {
        const TimeSpec& length = *settings_.length;
        // A number of frames counts retraces, as --record-from does, at
        // any rate of samples.
        end_ = start_ + (length.isFrame ? length.value * pc::kTicksPerFrame : length.value);
    }
}

void Recorder::MarkComplete(pc::Machine& machine) {
    ended_ = true;
    complete_ = true;
    // What was asked for is all there: the run has nothing more to give.
    if (onComplete)
        onComplete(machine);
    else
        machine.RequestStop(pc::RunStopped::Interrupted);
}

void Recorder::Fire(pc::Machine& machine, int64_t time) {
    if (!started_) {
        // The recording begins with the picture's first visible colours:
        // the program sets mode 13h (whose default colour 0 is black on a
        // cleared screen), blacks out its palette, draws, and then loads its
        // first visible palette, all at retrace starts. So the first frame
        // in mode 13h in which some pixel shows a colour other than black,
        // as the beam drew it, is the first; text screens before it are
        // left out.
        bool atRetraceStart = time == nextCheck_;
        nextCheck_ = RetraceStartAfter(time);
        if (!atRetraceStart || !machine.InMode13()) return;
        if (!visible_) {
            if (!FrameShowsColour(machine.FrameBuffer(), machine.ColoursOfFrame(pc::FrameAt(time)))) return;
            visible_ = true;
            visibleAt_ = time;
            if (cycleOf_) cycle_ = cycleOf_();
        }
        if (settings_.from && time < settings_.from->Ticks()) return;
        if (settings_.cycle && !cycleArmed_) return;
        Begin(time);
    }
    // The last sample goes into the file once the run is past its moment.
    if (pending_ && time > pendingTime_) AddPending(machine, time);
    if (end_ >= 0 && time >= end_) {
        MarkComplete(machine);
        return;
    }
    if (!machine.InMode13()) {
        // The program has left the picture: what it shows next is not
        // part of it, and the last frame lasts until this sample's moment.
        ended_ = true;
        end_ = SampleTime(nextSample_);
        return;
    }
    // The last frame the beam finished, each row in the colours it was
    // drawn in.
    pixels_.assign(machine.FrameBuffer(), machine.FrameBuffer() + 320 * 200);
    colours_ = machine.ColoursOfFrame(pc::FrameAt(time));
    // A sample between two retraces is the frame drawn before it, taken
    // here. It goes into the file once the run has gone past its moment: a
    // run that ends at that very moment never showed it.
    pendingTime_ = SampleTime(nextSample_);
    pending_ = true;
    ++nextSample_;
}

void Recorder::AddPending(const pc::Machine& machine, int64_t time) {
    pending_ = false;
    // The real clock never waits for the encoder; the virtual one does, so
    // that its runs stay the same.
    thread_->Add(pixels_.data(), colours_, pendingTime_ - start_, machine.RealClock());
    ++samples_;
    progress_.Show(RecordingProgressText(samples_, time, end_ >= 0 ? end_ : ExpectedRunEnd(machine, limit_)) +
                   (progressSuffix_ ? progressSuffix_() : std::string()));
}

bool Recorder::Finish(const pc::Machine& machine, std::string& error) {
    if (pending_ && thread_ && (complete_ || machine.Now() > pendingTime_)) AddPending(machine, machine.Now());
    progress_.Clear();
    if (!encoder_ || !thread_) {
        error = "the recording '" + settings_.path + "' was not started";
        return false;
    }
    // Every frame queued is encoded before the file is finished or let go.
    thread_->Drain();
    dropped_ = thread_->Dropped();
    if (dropped_ > 0)
        notes_.push_back("the recording '" + settings_.path + "' lacks " + std::to_string(thread_->Dropped()) +
                         " of its " + std::to_string(samples_) +
                         " frames: the encoder could not keep up with the real clock, and the frame before each "
                         "lasts the longer");
    auto nothing = [&](const std::string& why) {
        thread_.reset();
        encoder_.reset();
        file_->Discard();
        error = "no recording written to '" + settings_.path + "': " + why;
        return false;
    };
    if (!visible_) return nothing("the picture never became visible");
    if (settings_.cycle && !complete_)
        return nothing("the run ended before one whole cycle of the animation was shown");
    if (!started_ || samples_ == 0) return nothing("the run ended before the span to record began");
    // A span cut short ends where the run did.
    int64_t end = end_ >= 0 && (complete_ || end_ <= machine.Now()) ? end_ : machine.Now();
    if (settings_.length && !complete_) notes_.push_back(HeldText(settings_.path, *settings_.length, end - start_));
    std::string problem;
    bool ok = encoder_->Finish(end - start_, problem);
    thread_.reset();
    encoder_.reset();
    if (!ok) {
        if (!file_->WriteFailed(error)) error = "cannot write '" + settings_.path + "': " + problem;
        file_->Discard();
        return false;
    }
    return file_->Commit(error);
}

}  // namespace host
