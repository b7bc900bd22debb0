/*
 * Turns palette pictures into a video with FFmpeg and writes it to a byte sink, seekable or not.
 * Begin opens the container and the encoder and writes the header; AddRows then converts each
 * picture to the encoder's pixel layout and sends it; Finish drains the encoder and closes the
 * container. Encoded packets queue up until the next picture's time, or the end time, tells how
 * long their frame lasts. The container writes, seeks and reads back through callbacks onto the
 * sink. A failure while encoding is remembered, and later pictures are then refused.
 */
#include "host/record/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <stdio.h>

#include "host/screen/colour.h"
#include "machine/timing.h"

namespace host {

namespace {

constexpr const char* kShareCrf = "16";

// One row of kKinds. Unused option slots hold null names, which Begin skips, so a kind may use
// fewer options than the arrays have room for.
struct KindSettings {
    VideoKindInfo info;
    AVPixelFormat pixels;
    // Encoder options, then the container's.
    const char* codecOptions[5][2];
    const char* muxerOptions[2][2];
};

// MP4 counts time in 1/125 875 s: one retrace (359 200 dots of the 25.175
// MHz clock) is exactly 1796 of them. Matroska and WebM hold milliseconds;
// animated PNG delays are given in milliseconds too.
const KindSettings kKinds[] = {
    {{"mp4", "libx264rgb", 125875},
     AV_PIX_FMT_RGB24,
     {{"qp", "0"}, {"preset", "medium"}, {"bf", "0"}, {nullptr, nullptr}, {nullptr, nullptr}},
     // The index at the front, where a player finds it before the rest
     // has arrived (the file read back through ReadIndexFirst).
     {{"movflags", "+faststart"}, {nullptr, nullptr}}},
    {{"webm", "libvpx-vp9", 1000},
     AV_PIX_FMT_GBRP,
     {{"lossless", "1"}, {"deadline", "realtime"}, {"cpu-used", "5"}, {"row-mt", "1"}, {nullptr, nullptr}},
     {{nullptr, nullptr}, {nullptr, nullptr}}},
    {{"matroska", "ffv1", 1000},
     AV_PIX_FMT_BGR0,
     {{"level", "3"}, {"slices", "4"}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}},
     {{nullptr, nullptr}, {nullptr, nullptr}}},
    {{"apng", "apng", 1000},
     AV_PIX_FMT_RGB24,
     {{"pred", "none"}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}},
     {{"plays", "0"}, {nullptr, nullptr}}},  // loops for ever
    // The constant quality that keeps a whole cycle (1024 retraces at 1280
    // x 960) under 16 MB (host/README.md has its size and PSNR).
    {{"mp4", "libx264", 125875},
     AV_PIX_FMT_YUV420P,
     {{"crf", kShareCrf}, {"preset", "slow"}, {"profile", "high"}, {"bf", "0"}, {nullptr, nullptr}},
     {{"movflags", "+faststart"}, {nullptr, nullptr}}},
};

// The kind's number is its row in kKinds, so the rows must stay in the order of VideoKind.
const KindSettings& SettingsOf(VideoKind kind) { return kKinds[static_cast<int>(kind)]; }

// BT.709 in limited range, as players take 4:2:0 H.264 by default: Y from
// 16 to 235, Cb and Cr from 16 to 240 about 128.
void Bt709(const uint8_t rgb[3], uint8_t& y, uint8_t& cb, uint8_t& cr) {
    // White has luma 1 and gives Y = 16 + 219 = 235 with both chromas at 128. Pure blue has luma
    // 0.0722, so Cb = 128 + 224 * 0.9278 / 1.8556 = 240, the top of its range; the divisors are
    // twice one minus the weight of blue and of red.
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
    y = clamp(16 + 219 * luma);
    cb = clamp(128 + 224 * (b - luma) / 1.8556);
    cr = clamp(128 + 224 * (r - luma) / 1.5748);
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

const VideoKindInfo& InfoOf(VideoKind kind) { return SettingsOf(kind).info; }

// FFmpeg can be built without some encoders or containers, so both are looked up by name when the
// program runs.
bool VideoKindAvailable(VideoKind kind, std::string& error) {
    const VideoKindInfo& info = InfoOf(kind);
    if (!avcodec_find_encoder_by_name(info.encoder)) {
        error = std::string("this FFmpeg has no ") + info.encoder + " encoder";
        return false;
    }
    if (!av_guess_format(info.muxer, nullptr, nullptr)) {
        error = std::string("this FFmpeg cannot write ") + info.muxer + " files";
        return false;
    }
    return true;
}

VideoEncoder::VideoEncoder(VideoKind kind, int width, int height) : FrameEncoder(width, height), kind_(kind) {}

VideoEncoder::~VideoEncoder() { Release(); }

// Runs after Finish and again from the destructor, so each pointer freed here must end up null and
// the queue empty. The stream belongs to format_ and goes with it; io_ is ours and has to be freed
// separately.
void VideoEncoder::Release() {
    for (AVPacket* packet : waiting_) av_packet_free(&packet);
    waiting_.clear();
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    if (format_) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
    if (io_) {
        // Freed through the context, since libavformat may have replaced the buffer allocated in
        // Begin.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// Keeps the first error only, as later ones tend to follow from it. It returns false so that
// callers can return its result directly; a code of 0 means there is no library error to add to
// the message.
bool VideoEncoder::Fail(const std::string& what, int code) {
    if (!failed_) {
        failed_ = true;
        error_ = what;
        if (code < 0) error_ += " (" + AvError(code) + ")";
    }
    return false;
}

int VideoEncoder::WritePacket(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<VideoEncoder*>(opaque);
    if (size < 0 || !self->sink_->Write(data, static_cast<size_t>(size))) return AVERROR(EIO);
    return size;
}

int64_t VideoEncoder::SeekTo(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<VideoEncoder*>(opaque);
    // AVSEEK_FORCE is only a hint added to the mode, so it is masked off before the comparison.
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET) return -1;  // the size is not asked for by the writers
    return self->sink_->Seek(offset) ? offset : AVERROR(EIO);
}

namespace {

// A reading of the sink from a position of its own.
struct SinkReader {
    // Borrowed: closing the reading leaves the sink open for the muxer's writes.
    ByteSink* sink;
    int64_t position = 0;
};

int ReadSink(void* opaque, uint8_t* data, int size) {
    auto* reader = static_cast<SinkReader*>(opaque);
    int64_t n = reader->sink->ReadAt(reader->position, data, static_cast<size_t>(size));
    if (n < 0) return AVERROR(EIO);
    // libavformat expects the end of the data as AVERROR_EOF, not as a count of 0.
    if (n == 0) return AVERROR_EOF;
    reader->position += n;
    return static_cast<int>(n);
}

int64_t SeekSink(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<SinkReader*>(opaque);
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET) return -1;
    reader->position = offset;
    return offset;
}

}  // namespace

// The muxer's hook for opening a file by name. The name is ignored, as the only thing to be read
// is the sink; opening for writing is refused, and so is a sink without seeking. On success the
// context owns the buffer and the SinkReader until CloseReading.
int VideoEncoder::OpenForReading(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    auto* self = static_cast<VideoEncoder*>(format->opaque);
    if ((flags & AVIO_FLAG_WRITE) || !self->sink_->Seekable()) return AVERROR(ENOSYS);
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    auto* reader = new SinkReader{self->sink_};
    *pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, reader, &ReadSink, nullptr, &SeekSink) : nullptr;
    if (!*pb) {
        av_free(buffer);
        delete reader;
        return AVERROR(ENOMEM);
    }
    (*pb)->seekable = AVIO_SEEKABLE_NORMAL;
    return 0;
}

// Undoes OpenForReading; the reader is reached through the context, so it must go before the
// context does.
int VideoEncoder::CloseReading(AVFormatContext*, AVIOContext* pb) {
    if (!pb) return 0;
    delete static_cast<SinkReader*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

int64_t VideoEncoder::Units(int64_t ticks) const {
    // The nearest unit, never a sum of rounded steps.
    const int64_t den = InfoOf(kind_).timeBaseDen;
    // Half a second's worth of ticks is added so that the division rounds to the nearest unit. In
    // milliseconds a retrace lasts about 14.27, so retraces 1, 2 and 3 fall at 14, 29 and 43:
    // single lengths vary, but the error never adds up.
    return (ticks * den + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond;
}

// The order matters: the container comes first because its flags affect the encoder, the encoder
// is opened before its parameters are copied, and the header is written last. The sink is borrowed
// and must last until Finish. After a failure, whatever was allocated stays in the members for
// Release.
bool VideoEncoder::Begin(ByteSink& sink, std::string& error) {
    sink_ = &sink;
    // The libraries' own remarks would break the launcher's one-line
    // messages; their errors come back as codes.
    av_log_set_level(AV_LOG_QUIET);
    const KindSettings& settings = SettingsOf(kind_);
    if (!VideoKindAvailable(kind_, error)) return false;
    int code = avformat_alloc_output_context2(&format_, nullptr, settings.info.muxer, nullptr);
    if (code < 0 || !format_) {
        Fail(std::string("cannot start a ") + settings.info.muxer + " file", code);
        error = error_;
        return false;
    }
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // Without a seek callback and with seekable at 0, the muxer knows that it cannot go back to
    // earlier bytes.
    io_ = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &VideoEncoder::WritePacket,
                             sink.Seekable() ? &VideoEncoder::SeekTo : nullptr);
    if (!io_) {
        av_free(buffer);
        error = "out of memory for the video output";
        return false;
    }
    io_->seekable = sink.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    // CUSTOM_IO marks pb as ours, to be closed by Release; BITEXACT keeps details such as the
    // library's version out of the file, so the same pictures give the same bytes.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    // The MP4 muxer moves its index to the front by reading the file back
    // under its name, which our nameless file has not: it reads it from the
    // sink instead.
    format_->opaque = this;
    format_->io_open = &VideoEncoder::OpenForReading;
    format_->io_close2 = &VideoEncoder::CloseReading;

    const AVCodec* codec = avcodec_find_encoder_by_name(settings.info.encoder);
    codec_ = avcodec_alloc_context3(codec);
    stream_ = avformat_new_stream(format_, nullptr);
    frame_ = av_frame_alloc();
    if (!codec_ || !stream_ || !frame_) {
        error = "out of memory for the video encoder";
        return false;
    }
    const AVRational timeBase{1, settings.info.timeBaseDen};
    codec_->width = width_;
    codec_->height = height_;
    codec_->pix_fmt = settings.pixels;
    codec_->time_base = timeBase;
    // A nominal rate only: the real times are the pts that AddRows sets.
    codec_->framerate = AVRational{static_cast<int>(pc::kTicksPerSecond), static_cast<int>(pc::kTicksPerFrame)};
    codec_->sample_aspect_ratio = AVRational{1, 1};
    codec_->color_range = AVCOL_RANGE_JPEG;
    // The DAC's colours are sRGB, stored as RGB: without all three said, an
    // MP4 has no colr box and a player may take the planes for YUV.
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
    codec_->colorspace = AVCOL_SPC_RGB;
    // These two must agree with what Bt709 computes, or a player would show wrong colours.
    if (settings.pixels == AV_PIX_FMT_YUV420P) {
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
    }
    codec_->flags |= AV_CODEC_FLAG_BITEXACT;
    // Such containers store the codec's headers once, at the front, so the encoder has to be told
    // before it is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* codecOptions = nullptr;
    for (const auto& option : settings.codecOptions)
        if (option[0]) av_dict_set(&codecOptions, option[0], option[1], 0);
    code = avcodec_open2(codec_, codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (code < 0) {
        Fail(std::string("cannot open the ") + settings.info.encoder + " encoder", code);
        error = error_;
        return false;
    }
    // Copied only after opening, since the encoder fills in its header data then. The result is
    // checked together with that of the header below.
    code = avcodec_parameters_from_context(stream_->codecpar, codec_);
    stream_->time_base = timeBase;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
    // One frame a retrace is the rate a player assumes (Matroska's default
    // duration), and the one track is the one to play.
    stream_->avg_frame_rate = codec_->framerate;
    stream_->disposition = AV_DISPOSITION_DEFAULT;
    AVDictionary* muxerOptions = nullptr;
    // A sink that cannot be read back keeps the MP4's index at the end.
    uint8_t probe = 0;
    // A read of no bytes is enough to learn whether the sink supports reading.
    const bool readable = sink.Seekable() && sink.ReadAt(0, &probe, 0) >= 0;
    for (const auto& option : settings.muxerOptions)
        if (option[0] && (readable || std::string(option[0]) != "movflags"))
            av_dict_set(&muxerOptions, option[0], option[1], 0);
    if (code >= 0) code = avformat_write_header(format_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (code < 0) {
        Fail(std::string("cannot write the ") + settings.info.muxer + " header", code);
        error = error_;
        return false;
    }
    // From here on AddRows accepts pictures.
    headerWritten_ = true;

    // The layout and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame_->format = settings.pixels;
    frame_->width = width_;
    frame_->height = height_;
    code = av_frame_get_buffer(frame_, 0);
    if (code < 0) {
        Fail("out of memory for a video frame", code);
        error = error_;
        return false;
    }
    return true;
}

// Expects width_ x height_ colour numbers and one DAC pointer for each row, so that a palette
// changed while the beam drew the frame is kept. Times must rise from call to call.
bool VideoEncoder::AddRows(const uint8_t* pixels, const uint8_t* const* rowDacs, int64_t time) {
    if (failed_ || !headerWritten_) return false;
    int64_t units = Units(time);
    // Times given to the encoder must rise strictly, and durations_ has one entry for each unit.
    if (haveLast_ && units <= lastUnits_) return true;  // within the same unit: the one before stays
    // The encoder may still hold the buffer of the picture before; this gives the frame a new one
    // in that case instead of overwriting it.
    int code = av_frame_make_writable(frame_);
    if (code < 0) return Fail("out of memory for a video frame", code);
    uint8_t rgb[256][3];
    uint8_t yuv[256][3];
    const uint8_t* tableOf = nullptr;  // the DAC `rgb` holds
    const AVPixelFormat format = SettingsOf(kind_).pixels;
    for (int y = 0; y < height_; ++y) {
        // Compares pointers, not contents: rows that share a DAC share one table. It starts as
        // null on every call, so row 0 builds the table afresh even if the same memory holds new
        // colours.
        if (rowDacs[y] != tableOf) {
            tableOf = rowDacs[y];
            for (int c = 0; c < 256; ++c) {
                for (int i = 0; i < 3; ++i) rgb[c][i] = DacTo8(tableOf[c * 3 + i]);
                if (format == AV_PIX_FMT_YUV420P) Bt709(rgb[c], yuv[c][0], yuv[c][1], yuv[c][2]);
            }
        }
        const uint8_t* in = pixels + static_cast<size_t>(y) * width_;
        if (format == AV_PIX_FMT_YUV420P) {
            // Each 2 x 2 block is one of our pixels: its chroma is exact.
            uint8_t* luma = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
            for (int x = 0; x < width_; ++x) luma[x] = yuv[in[x]][0];
            // Chroma is taken from the even rows and even columns: chroma sample 3 of a row comes
            // from pixel 6. Rows are found by linesize, which may be larger than the width.
            if (y % 2 == 0) {
                uint8_t* cb = frame_->data[1] + static_cast<ptrdiff_t>(y / 2) * frame_->linesize[1];
                uint8_t* cr = frame_->data[2] + static_cast<ptrdiff_t>(y / 2) * frame_->linesize[2];
                for (int x = 0; x < width_ / 2; ++x) {
                    cb[x] = yuv[in[2 * x]][1];
                    cr[x] = yuv[in[2 * x]][2];
                }
            }
        } else if (format == AV_PIX_FMT_GBRP) {
            // The planes of this format come in the order green, blue, red.
            uint8_t* g = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
            uint8_t* b = frame_->data[1] + static_cast<ptrdiff_t>(y) * frame_->linesize[1];
            uint8_t* r = frame_->data[2] + static_cast<ptrdiff_t>(y) * frame_->linesize[2];
            for (int x = 0; x < width_; ++x) {
                const uint8_t* c = rgb[in[x]];
                r[x] = c[0];
                g[x] = c[1];
                b[x] = c[2];
            }
        } else if (format == AV_PIX_FMT_BGR0) {
            uint8_t* out = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
            for (int x = 0; x < width_; ++x, out += 4) {
                const uint8_t* c = rgb[in[x]];
                out[0] = c[2];
                out[1] = c[1];
                out[2] = c[0];
                out[3] = 0;
            }
        } else {
            uint8_t* out = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
            for (int x = 0; x < width_; ++x, out += 3) memcpy(out, rgb[in[x]], 3);
        }
    }
    // Only now is the length of the picture before known: with pictures at units 0 and 1796, the
    // first gets 1796.
    if (haveLast_) durations_[lastUnits_] = units - lastUnits_;
    frame_->pts = units;
    haveLast_ = true;
    lastUnits_ = units;
    return Send(frame_) && WriteReady(false);
}

// Gives the encoder one frame, or null to flush it, and collects every packet it has ready.
// Emptying it each time means that it can accept the next frame. EAGAIN says that it wants more
// input, AVERROR_EOF that the flush is complete.
bool VideoEncoder::Send(AVFrame* frame) {
    int code = avcodec_send_frame(codec_, frame);
    if (code < 0) return Fail("cannot encode a video frame", code);
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet) return Fail("out of memory for a video packet", 0);
        code = avcodec_receive_packet(codec_, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            av_packet_free(&packet);
            return true;
        }
        if (code < 0) {
            av_packet_free(&packet);
            return Fail("cannot encode a video frame", code);
        }
        waiting_.push_back(packet);
    }
}

// Hands the container every packet whose frame's length is known (all of
// them at the end).
bool VideoEncoder::WriteReady(bool all) {
    while (!waiting_.empty()) {
        AVPacket* packet = waiting_.front();
        auto found = durations_.find(packet->pts);
        // Stopping at the first packet of unknown length keeps the packets in the encoder's order.
        // The newest picture always waits here until another one or Finish gives its length.
        if (found == durations_.end() && !all) return true;
        packet->duration = found == durations_.end() ? 0 : found->second;
        if (found != durations_.end()) durations_.erase(found);
        // Converts the duration along with the times, so it comes after the duration is set and
        // after the lookup by pts, whose keys are in the encoder's units. The muxer may have
        // chosen another time base when it wrote the header.
        av_packet_rescale_ts(packet, codec_->time_base, stream_->time_base);
        packet->stream_index = stream_->index;
        // Off the queue before the write, so that a failed write does not leave Release a packet
        // already freed.
        waiting_.pop_front();
        int code = av_write_frame(format_, packet);
        av_packet_free(&packet);
        if (code < 0) return Fail("cannot write a video frame", code);
        ++framesWritten_;
    }
    return true;
}

// Ends the recording; no picture can follow, as Release frees the encoder and the frame.
bool VideoEncoder::Finish(int64_t endTime, std::string& error) {
    if (!failed_ && !haveLast_) Fail("there is no picture to write", 0);
    if (!failed_) {
        int64_t end = Units(endTime);
        // The last picture stays until the end time, but for at least one unit: if it began at
        // 3592, an end at 5388 gives 1796, and an end at 3592 gives 1.
        durations_[lastUnits_] = end > lastUnits_ ? end - lastUnits_ : 1;
        // Animated PNG gives the last frame the delay of the one before
        // unless told.
        if (kind_ == VideoKind::Apng)
            av_opt_set_q(format_->priv_data, "final_delay",
                         AVRational{static_cast<int>(durations_[lastUnits_]), InfoOf(kind_).timeBaseDen}, 0);
        // The null frame makes the encoder give up what it still holds; those packets must be
        // written before the trailer.
        if (Send(nullptr) && WriteReady(true)) {
            int code = av_write_trailer(format_);
            if (code < 0)
                Fail(std::string("cannot finish the ") + InfoOf(kind_).muxer + " file", code);
            else
                avio_flush(io_);
            // Catches a failed write to the sink that the muxer did not report itself, including
            // one during the flush.
            if (!failed_ && io_->error < 0) Fail("cannot write the video", io_->error);
        }
    }
    // Done on failure too, and only after the last use of io_ and format_.
    Release();
    error = error_;
    return !failed_;
}

}  // namespace host
