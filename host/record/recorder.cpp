#include "host/record/recorder.h"

#include <algorithm>

#include "host/launcher/program_run.h"
#include "host/record/gif_encoder.h"
#include "host/record/video_encoder.h"
#include "host/record/video_plugin.h"

namespace host {

namespace {

// The display shows a new frame from the end of each vertical retrace on,
// and the program changes its colours at retrace starts.
int64_t RetraceEndAfter(int64_t time) {
    if (time < pc::kRetraceEnd) return pc::kRetraceEnd;
    return pc::kRetraceEnd + ((time - pc::kRetraceEnd) / pc::kTicksPerFrame + 1) * pc::kTicksPerFrame;
}

class FileSink : public ByteSink {
public:
    explicit FileSink(OutputFile& file) : file_(file) {}
    bool Write(const void* data, size_t size) override { return file_.Write(data, size); }
    bool Seekable() const override { return file_.Seekable(); }
    bool Seek(int64_t position) override { return file_.Seek(position); }

private:
    OutputFile& file_;
};

}  // namespace

std::unique_ptr<FrameEncoder> MakeFrameEncoder(RecordingFormat format, int width, int height, std::string& error) {
    VideoKind kind;
    switch (format) {
        case RecordingFormat::Gif: return std::make_unique<GifEncoder>(width, height);
        case RecordingFormat::Mp4: kind = VideoKind::Mp4; break;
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

Recorder::Recorder(RecordSettings settings, std::ostream* progress, int64_t limit)
    : settings_(std::move(settings)), progress_(progress), limit_(limit), nextCheck_(pc::kRetraceEnd) {}

Recorder::~Recorder() = default;

bool Recorder::Open(std::string& error) {
    if (!RecordingFormatOf(settings_.path, settings_.format, format_, error)) return false;
    fps_ = settings_.fps != 0 ? settings_.fps : InfoOf(format_).defaultFps;
    std::vector<uint8_t> blank(64000, 0);
    EnlargePicture(blank.data(), 320, 200, settings_.scale, settings_.aspect, picture_, width_, height_);
    encoder_ = MakeFrameEncoder(format_, width_, height_, error);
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
    return encoder_->Begin(*sink_, error);
}

int64_t Recorder::SampleTime(int64_t k) const {
    if (EveryRetrace()) return start_ + k * pc::kTicksPerFrame;
    return start_ + k * pc::kTicksPerSecond / fps_;
}

int64_t Recorder::NextTime() const {
    if (ended_ || !encoder_) return pc::kNever;
    if (!started_) return nextCheck_;
    int64_t next = SampleTime(nextSample_);
    return end_ >= 0 ? std::min(next, end_) : next;
}

void Recorder::DacWriteStarted(pc::Machine&, uint8_t index, int64_t time) {
    // Every step of the animation writes the palette from entry 0 on, once.
    if (!settings_.cycle || !visible_ || index != 0 || time <= visibleAt_ || ended_) return;
    int64_t step = stepsSeen_++;
    if (step == cycle_.steps + cycle_.startStep) cycleArmed_ = true;
    if (step == 2 * cycle_.steps + cycle_.startStep) {
        // The same step again: the cycle ends where it began.
        end_ = RetraceEndAfter(time);
        cutoff_ = time;
    }
}

void Recorder::Begin(int64_t time) {
    started_ = true;
    start_ = time;
    nextSample_ = 0;
    if (settings_.length) {
        const TimeSpec& length = *settings_.length;
        end_ = length.isFrame ? SampleTime(length.value) : start_ + length.value;
    }
}

void Recorder::MarkComplete(pc::Machine& machine) {
    ended_ = true;
    complete_ = true;
    // What was asked for is all there: the run has nothing more to give.
    machine.RequestStop(pc::RunStopped::Interrupted);
}

void Recorder::Fire(pc::Machine& machine, int64_t time) {
    if (!started_) {
        // The recording begins with the picture's first visible colours:
        // the program sets mode 13h (whose default colour 0 is black on a
        // cleared screen), blacks out its palette, draws, and then loads its
        // first visible palette, all at retrace starts. So the first
        // retrace end in mode 13h at which some pixel shows a colour other
        // than black is the moment; text screens before it are left out.
        bool atRetraceEnd = time == nextCheck_;
        nextCheck_ = RetraceEndAfter(time);
        if (!atRetraceEnd || !machine.InMode13()) return;
        if (!visible_) {
            if (!ShowsColour(machine.FrameBuffer(), machine.Dac())) return;
            visible_ = true;
            visibleAt_ = time;
            if (cycleOf_) cycle_ = cycleOf_();
        }
        if (settings_.from && time < settings_.from->Ticks()) return;
        if (settings_.cycle && !cycleArmed_) return;
        Begin(time);
    }
    if ((end_ >= 0 && time >= end_) || (cutoff_ >= 0 && time > cutoff_)) {
        MarkComplete(machine);
        return;
    }
    if (!machine.InMode13()) {
        // The program has left the picture: what it shows next is not
        // part of it.
        ended_ = true;
        end_ = time;
        return;
    }
    int w = 0, h = 0;
    EnlargePicture(machine.FrameBuffer(), 320, 200, settings_.scale, settings_.aspect, picture_, w, h);
    // The last frame the beam finished, each row in the colours it was
    // drawn in.
    const pc::FrameColours colours = machine.ColoursOfFrame(pc::FrameAt(time));
    rowDacs_.resize(static_cast<size_t>(h));
    for (int k = 0; k < h; ++k) rowDacs_[k] = colours.RowDac(SourceRow(k, 200 * settings_.scale, h) / settings_.scale);
    encoder_->AddRows(picture_.data(), rowDacs_.data(), time - start_);
    ++samples_;
    // A late listener call (the real clock) skips the samples it missed.
    while (SampleTime(nextSample_) <= time) ++nextSample_;
    progress_.Show(RecordingProgressText(samples_, time, end_ >= 0 ? end_ : ExpectedRunEnd(machine, limit_)) +
                   (progressSuffix_ ? progressSuffix_() : std::string()));
}

bool Recorder::Finish(const pc::Machine& machine, std::string& error) {
    progress_.Clear();
    if (!encoder_) {
        error = "the recording '" + settings_.path + "' was not started";
        return false;
    }
    auto nothing = [&](const std::string& why) {
        encoder_.reset();
        file_->Discard();
        error = "no recording written to '" + settings_.path + "': " + why;
        return false;
    };
    if (!visible_) return nothing("the picture never became visible");
    if (settings_.cycle && !complete_)
        return nothing("the run ended before one whole cycle of the animation was shown");
    if (!started_ || samples_ == 0) return nothing("the run ended before the span to record began");
    int64_t end = end_ >= 0 ? end_ : machine.Now();
    std::string problem;
    bool ok = encoder_->Finish(end - start_, problem);
    encoder_.reset();
    if (!ok) {
        if (!file_->WriteFailed(error)) error = "cannot write '" + settings_.path + "': " + problem;
        file_->Discard();
        return false;
    }
    return file_->Commit(error);
}

}  // namespace host
