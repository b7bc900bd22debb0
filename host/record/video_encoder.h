// Lossless video through FFmpeg's libraries: H.264 in RGB at QP 0 in MP4,
// VP9 lossless in planar RGB in WebM, FFV1 in Matroska, and animated PNG.
// Every picture is converted from colour numbers to RGB exactly (no YUV),
// so a decoded frame is the emulated screen pixel for pixel.
#pragma once

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "host/record/frame_encoder.h"

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace host {

// Mp4Share: H.264 in 4:2:0 (High profile) at a constant quality, for
// posting; the picture must come enlarged by an even factor, so that each
// 2 x 2 block of chroma is one of our pixels.
enum class VideoKind { Mp4, WebM, Matroska, Apng, Mp4Share };

// What a kind is made of, for messages, help and tests.
struct VideoKindInfo {
    const char* muxer;    // FFmpeg's name of the container
    const char* encoder;  // FFmpeg's name of the encoder
    int timeBaseDen;      // frame times in 1/timeBaseDen s
};
const VideoKindInfo& InfoOf(VideoKind kind);

// False with a one-line message when this FFmpeg lacks the encoder or the
// container.
bool VideoKindAvailable(VideoKind kind, std::string& error);

class VideoEncoder : public FrameEncoder {
public:
    VideoEncoder(VideoKind kind, int width, int height);
    ~VideoEncoder() override;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool Begin(ByteSink& sink, std::string& error) override;
    bool AddRows(const uint8_t* pixels, const uint8_t* const* rowDacs, int64_t time) override;
    bool Finish(int64_t endTime, std::string& error) override;
    int FramesWritten() const override { return framesWritten_; }

private:
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t SeekTo(void* opaque, int64_t offset, int whence);
    // The muxer's own reading of the file it wrote, from the sink.
    static int OpenForReading(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                              AVDictionary** options);
    static int CloseReading(AVFormatContext* format, AVIOContext* pb);
    bool Fail(const std::string& what, int code);
    int64_t Units(int64_t ticks) const;
    bool Send(AVFrame* frame);
    bool WriteReady(bool all);
    void Release();

    VideoKind kind_;
    ByteSink* sink_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::string error_;
    bool failed_ = false;
    bool headerWritten_ = false;

    bool haveLast_ = false;
    int64_t lastUnits_ = 0;
    // How long each frame lasts, known once the next one comes; packets
    // wait for it.
    std::map<int64_t, int64_t> durations_;
    std::deque<AVPacket*> waiting_;
    int framesWritten_ = 0;
};

}  // namespace host
