#include "host/gif_recorder.h"

#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/files.h"
#include "host/png_writer.h"

namespace host {

// ---------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------

namespace {

bool SameColour(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// GIF colour tables hold a power of two entries, 2 to 256.
int TableSize(int highestIndex) {
    int size = 2;
    while (size <= highestIndex) size *= 2;
    return size;
}

}  // namespace

bool ShowsColour(const uint8_t* pixels, const uint8_t* dac) {
    bool used[256] = {};
    for (int i = 0; i < kPicturePixels; ++i) used[pixels[i]] = true;
    for (int c = 0; c < 256; ++c)
        if (used[c] && (dac[c * 3] | dac[c * 3 + 1] | dac[c * 3 + 2]) != 0) return true;
    return false;
}

GifEncoder::GifEncoder(int scale, bool plain)
    : scale_(scale), plain_(plain), previousPixels_(kPicturePixels), line_(static_cast<size_t>(kPictureWidth * scale)) {}

GifEncoder::~GifEncoder() {
    if (gif_) {
        int error = 0;
        sink_ = nullptr;
        EGifCloseFile(gif_, &error);
    }
}

int GifEncoder::Output(GifFileType* gif, const uint8_t* data, int size) {
    auto* self = static_cast<GifEncoder*>(gif->UserData);
    if (!self->sink_ || size < 0 || !self->sink_(data, static_cast<size_t>(size))) return 0;
    return size;
}

bool GifEncoder::Fail(const std::string& what) {
    if (!failed_) {
        failed_ = true;
        int code = gif_ ? gif_->Error : 0;
        error_ = what;
        if (code != 0) error_ += std::string(" (") + GifErrorString(code) + ")";
    }
    return false;
}

bool GifEncoder::Begin(Sink sink, std::string& error) {
    sink_ = std::move(sink);
    int code = 0;
    gif_ = EGifOpen(this, &GifEncoder::Output, &code);
    if (!gif_) {
        error = std::string("cannot start the GIF encoder: ") + GifErrorString(code);
        return false;
    }
    // Delays, transparency and the loop are GIF89 features; in streaming
    // mode giflib cannot see them coming and would write 87a.
    EGifSetGifVersion(gif_, true);
    static const uint8_t kLoopName[] = "NETSCAPE2.0";
    static const uint8_t kLoopForEver[] = {1, 0, 0};  // sub-block 1, count 0
    bool ok = EGifPutScreenDesc(gif_, kPictureWidth * scale_, kPictureHeight * scale_, 8, 0, nullptr) == GIF_OK &&
              EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 11, kLoopName) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 3, kLoopForEver) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    if (!ok) {
        Fail("cannot write the GIF header");
        error = error_;
        return false;
    }
    return true;
}

void GifEncoder::UpdateColourUse(const uint8_t* pixels) {
    bool used[256] = {};
    for (int i = 0; i < kPicturePixels; ++i) used[pixels[i]] = true;
    highestUsed_ = 0;
    lowestUnused_ = 256;
    for (int c = 0; c < 256; ++c) {
        if (used[c]) highestUsed_ = c;
        else if (lowestUnused_ == 256) lowestUnused_ = c;
    }
}

bool GifEncoder::AddFrame(const uint8_t* pixels, const uint8_t* dac, int64_t centis) {
    if (failed_ || !gif_) return false;
    int left = 0, top = 0, right = kPictureWidth - 1, bottom = kPictureHeight - 1;
    bool pictureChanged = !havePrevious_ || memcmp(pixels, previousPixels_.data(), kPicturePixels) != 0;
    // Which pixels show another colour than before. With the same colour
    // numbers (the usual case: only the DAC moves) that is decided once per
    // colour number.
    std::vector<uint8_t> changed;
    if (havePrevious_ && !plain_) {
        changed.assign(kPicturePixels, 0);
        if (!pictureChanged) {
            uint8_t colourChanged[256];
            for (int c = 0; c < 256; ++c) colourChanged[c] = !SameColour(dac + c * 3, previousDac_ + c * 3);
            for (int i = 0; i < kPicturePixels; ++i) changed[i] = colourChanged[pixels[i]];
        } else {
            for (int i = 0; i < kPicturePixels; ++i)
                changed[i] = !SameColour(dac + pixels[i] * 3, previousDac_ + previousPixels_[i] * 3);
        }
        left = kPictureWidth;
        right = -1;
        top = -1;
        for (int y = 0; y < kPictureHeight; ++y) {
            const uint8_t* row = &changed[static_cast<size_t>(y) * kPictureWidth];
            int first = 0, last = kPictureWidth - 1;
            while (first < kPictureWidth && !row[first]) ++first;
            if (first == kPictureWidth) continue;
            while (!row[last]) --last;
            if (top < 0) top = y;
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (top < 0) return true;  // nothing to see: the frame before stays longer
    }
    if (pictureChanged) UpdateColourUse(pixels);

    if (havePending_ && !WritePending(centis)) return false;

    Pending& p = pending_;
    p.left = left;
    p.top = top;
    p.width = right - left + 1;
    p.height = bottom - top + 1;
    // The first frame has nothing under it to show through, and a picture
    // that uses all 256 colour numbers leaves none to spare.
    p.transparent = changed.empty() || lowestUnused_ > 255 ? -1 : lowestUnused_;
    p.colours = TableSize(std::max(highestUsed_, p.transparent));
    p.table.resize(static_cast<size_t>(p.colours) * 3);
    for (int i = 0; i < p.colours * 3; ++i) p.table[i] = DacTo8(dac[i]);
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    uint8_t* out = p.pixels.data();
    for (int y = top; y <= bottom; ++y) {
        size_t row = static_cast<size_t>(y) * kPictureWidth;
        for (int x = left; x <= right; ++x)
            *out++ = p.transparent >= 0 && !changed[row + x] ? static_cast<uint8_t>(p.transparent) : pixels[row + x];
    }
    havePending_ = true;

    memcpy(previousPixels_.data(), pixels, kPicturePixels);
    memcpy(previousDac_, dac, 768);
    havePrevious_ = true;
    return true;
}

bool GifEncoder::WritePending(int64_t untilCentis) {
    // Delays are written as the differences of rounded times, so they add
    // up to the true times and do not drift; a browser shows any delay
    // below 2 as 10, and the field holds 16 bits.
    int64_t delay = std::min<int64_t>(std::max<int64_t>(untilCentis - writtenCentis_, 2), 65535);
    writtenCentis_ += delay;
    const Pending& p = pending_;
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(delay);
    gcb.TransparentColor = p.transparent;
    GifByteType extension[4];
    size_t extensionSize = EGifGCBToExtension(&gcb, extension);
    std::vector<GifColorType> colours(static_cast<size_t>(p.colours));
    for (int i = 0; i < p.colours; ++i) colours[i] = GifColorType{p.table[i * 3], p.table[i * 3 + 1], p.table[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(p.colours, colours.data());
    if (!map) return Fail("out of memory for a colour table");
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionSize), extension) == GIF_OK &&
              EGifPutImageDesc(gif_, p.left * scale_, p.top * scale_, p.width * scale_, p.height * scale_, false, map) ==
                  GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return Fail("cannot write a GIF frame");
    int width = p.width * scale_;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = &p.pixels[static_cast<size_t>(y) * p.width];
        for (int x = 0; x < p.width; ++x) memset(&line_[static_cast<size_t>(x) * scale_], row[x], scale_);
        for (int repeat = 0; repeat < scale_; ++repeat)
            if (EGifPutLine(gif_, line_.data(), width) != GIF_OK) return Fail("cannot write a GIF frame");
    }
    ++framesWritten_;
    havePending_ = false;
    return true;
}

bool GifEncoder::Finish(int64_t endCentis, std::string& error) {
    if (!failed_ && !havePending_) Fail("there is no picture to write");
    if (!failed_) WritePending(endCentis);
    if (gif_) {
        int code = 0;
        if (EGifCloseFile(gif_, &code) != GIF_OK && !failed_) {
            failed_ = true;
            error_ = std::string("cannot finish the GIF (") + GifErrorString(code) + ")";
        }
        gif_ = nullptr;
    }
    error = error_;
    return !failed_;
}

// ---------------------------------------------------------------------------
// The file being recorded into
// ---------------------------------------------------------------------------

// A file that has no name in its folder until it is complete, so that a
// recording killed half way leaves nothing behind. Where the file system
// cannot make nameless files, a hidden temporary name stands in.
class GifRecorder::OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    ~OutputFile() { Discard(); }

    bool Open(std::string& error) {
        if (!CheckWritable(path_, error)) return false;
        struct stat st;
        if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            // A device or pipe (/dev/stdout, a fifo) is written in place:
            // renaming a file over it would replace the device.
            fd_ = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) {
                error = "cannot write '" + path_ + "': " + strerror(errno);
                return false;
            }
            inPlace_ = true;
            return true;
        }
        size_t slash = path_.find_last_of('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            std::string temp = TempName();
            std::vector<char> name(temp.begin(), temp.end());
            name.push_back('\0');
            fd_ = mkstemp(name.data());
            if (fd_ < 0) {
                error = "cannot write '" + path_ + "': " + strerror(errno);
                return false;
            }
            tempName_ = name.data();
        }
        fchmod(fd_, 0644);
        return true;
    }

    bool Write(const uint8_t* data, size_t size) {
        if (errno_ != 0) return false;
        buffer_.insert(buffer_.end(), data, data + size);
        return buffer_.size() < (1u << 16) || Flush();
    }

    bool Commit(std::string& error) {
        if (!Flush()) return Failed(error);
        if (inPlace_) {
            int failed = close(fd_) != 0 ? errno : 0;
            fd_ = -1;
            if (failed != 0) {
                errno_ = failed;
                return Failed(error);
            }
            return true;
        }
        if (tempName_.empty()) {
            // Give the nameless file a temporary name, then the real one:
            // a link cannot replace a file that is already there.
            std::string self = "/proc/self/fd/" + std::to_string(fd_);
            std::string temp;
            for (int attempt = 0;; ++attempt) {
                temp = path_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(pc::SteadyNow()) + "-" +
                       std::to_string(attempt);
                if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
                if (errno != EEXIST || attempt > 100) {
                    errno_ = errno;
                    return Failed(error);
                }
            }
            tempName_ = temp;
        }
        if (close(fd_) != 0) {
            fd_ = -1;
            errno_ = errno;
            return Failed(error);
        }
        fd_ = -1;
        if (rename(tempName_.c_str(), path_.c_str()) != 0) {
            errno_ = errno;
            return Failed(error);
        }
        tempName_.clear();
        return true;
    }

    // The message for a write that failed during the run, if one did.
    bool WriteFailed(std::string& error) const {
        if (errno_ == 0) return false;
        error = "cannot write '" + path_ + "': " + strerror(errno_);
        return true;
    }

    void Discard() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!tempName_.empty()) unlink(tempName_.c_str());
        tempName_.clear();
    }

private:
    std::string TempName() const { return path_ + ".tmp-XXXXXX"; }

    bool inPlace_ = false;

    bool Flush() {
        size_t done = 0;
        while (errno_ == 0 && done < buffer_.size()) {
            ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) errno_ = errno;
            else done += static_cast<size_t>(n);
        }
        buffer_.clear();
        return errno_ == 0;
    }

    bool Failed(std::string& error) {
        error = "cannot write '" + path_ + "': " + strerror(errno_ != 0 ? errno_ : EIO);
        Discard();
        return false;
    }

    std::string path_;
    int fd_ = -1;
    std::string tempName_;
    std::vector<uint8_t> buffer_;
    int errno_ = 0;
};

// ---------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------

namespace {

// The display shows a new frame from the end of each vertical retrace on,
// and the program changes its colours at retrace starts.
constexpr int64_t kRetraceEndInFrame = pc::kRetraceEnd;

int64_t RetraceEndAfter(int64_t time) {
    if (time < kRetraceEndInFrame) return kRetraceEndInFrame;
    return kRetraceEndInFrame + ((time - kRetraceEndInFrame) / pc::kTicksPerFrame + 1) * pc::kTicksPerFrame;
}

}  // namespace

GifRecorder::GifRecorder(RecordSettings settings, std::ostream* progress, int64_t limit)
    : settings_(std::move(settings)), progress_(progress), limit_(limit), nextCheck_(kRetraceEndInFrame) {}

GifRecorder::~GifRecorder() = default;

bool GifRecorder::Open(std::string& error) {
    file_ = std::make_unique<OutputFile>(settings_.path);
    if (!file_->Open(error)) return false;
    encoder_ = std::make_unique<GifEncoder>(settings_.scale);
    OutputFile* file = file_.get();
    return encoder_->Begin([file](const uint8_t* data, size_t size) { return file->Write(data, size); }, error);
}

int64_t GifRecorder::SampleTime(int64_t k) const { return start_ + k * pc::kTicksPerSecond / settings_.fps; }

int64_t GifRecorder::Centis(int64_t ticks) const { return (ticks * 100 + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond; }

int64_t GifRecorder::NextTime() const {
    if (ended_ || !encoder_) return pc::kNever;
    return started_ ? SampleTime(nextSample_) : nextCheck_;
}

void GifRecorder::Fire(pc::Machine& machine, int64_t time) {
    if (!started_) {
        // The recording begins with the picture's first visible colours:
        // the program sets mode 13h (whose default colour 0 is black on a
        // cleared screen), blacks out its palette, draws, and then loads its
        // first visible palette, all at retrace starts. So the first
        // retrace end in mode 13h at which some pixel shows a colour other
        // than black is the moment; text screens before it are left out.
        bool atRetraceEnd = time == nextCheck_;
        nextCheck_ = RetraceEndAfter(time);
        if (!atRetraceEnd || !machine.InMode13() || !ShowsColour(machine.FrameBuffer(), machine.Dac())) return;
        started_ = true;
        start_ = time;
        nextSample_ = 0;
    }
    if (!machine.InMode13()) {
        // The program has left the picture: what it shows next is not
        // part of it.
        ended_ = true;
        end_ = time;
        return;
    }
    encoder_->AddFrame(machine.FrameBuffer(), machine.Dac(), Centis(time - start_));
    ++samples_;
    // A late listener call (the real clock) skips the samples it missed.
    while (SampleTime(nextSample_) <= time) ++nextSample_;
    progress_.Show(RecordingProgressText(samples_, time, ExpectedRunEnd(machine, limit_)));
}

bool GifRecorder::Finish(const pc::Machine& machine, std::string& error) {
    progress_.Clear();
    if (!encoder_) {
        error = "the recording '" + settings_.path + "' was not started";
        return false;
    }
    if (!started_) {
        encoder_.reset();
        file_->Discard();
        error = "no recording written to '" + settings_.path + "': the picture never became visible";
        return false;
    }
    int64_t end = ended_ ? end_ : machine.Now();
    std::string problem;
    bool ok = encoder_->Finish(Centis(end - start_), problem);
    encoder_.reset();
    if (!ok) {
        if (!file_->WriteFailed(error)) error = "cannot write '" + settings_.path + "': " + problem;
        file_->Discard();
        return false;
    }
    return file_->Commit(error);
}

}  // namespace host
