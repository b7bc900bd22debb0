#include "tests/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <stdio.h>
#include <string.h>

#include <map>

namespace testing_video {

namespace {

// The decoded picture as RGB, from the pixel formats these codecs give.
bool ToRgb(const AVFrame* f, std::vector<uint8_t>& rgb, std::string& error) {
    rgb.resize(static_cast<size_t>(f->width) * f->height * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x, out += 3) {
            switch (f->format) {
                case AV_PIX_FMT_GBRP:
                    out[0] = f->data[2][y * f->linesize[2] + x];
                    out[1] = f->data[0][y * f->linesize[0] + x];
                    out[2] = f->data[1][y * f->linesize[1] + x];
                    break;
                case AV_PIX_FMT_BGR0:
                case AV_PIX_FMT_BGRA: {
                    const uint8_t* p = f->data[0] + y * f->linesize[0] + x * 4;
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                    break;
                }
                case AV_PIX_FMT_YUV420P: {
                    // BT.709, limited range, each chroma sample for its
                    // 2 x 2 block.
                    const double luma = (f->data[0][y * f->linesize[0] + x] - 16) / 219.0;
                    const double pb = (f->data[1][y / 2 * f->linesize[1] + x / 2] - 128) / 224.0;
                    const double pr = (f->data[2][y / 2 * f->linesize[2] + x / 2] - 128) / 224.0;
                    const double rgb[3] = {luma + 1.5748 * pr, luma - 0.1873 * pb - 0.4681 * pr, luma + 1.8556 * pb};
                    for (int c = 0; c < 3; ++c)
                        out[c] = static_cast<uint8_t>(rgb[c] <= 0 ? 0 : rgb[c] >= 1 ? 255 : rgb[c] * 255 + 0.5);
                    break;
                }
                case AV_PIX_FMT_RGB24: memcpy(out, f->data[0] + y * f->linesize[0] + x * 3, 3); break;
                case AV_PIX_FMT_RGBA: memcpy(out, f->data[0] + y * f->linesize[0] + x * 4, 3); break;
                default:
                    error = std::string("unexpected pixel format ") +
                            av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeVideo(const std::string& path, DecodedVideo& video, std::string& error,
                 const std::function<void(const DecodedFrame&)>& each) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error = "cannot open " + path;
        return false;
    }
    bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1;
    if (!ok) {
        avformat_close_input(&format);
        error = "no single stream in " + path;
        return false;
    }
    AVStream* stream = format->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->thread_count = 1;
    if (!decoder || avcodec_open2(context, decoder, nullptr) < 0) {
        avcodec_free_context(&context);
        avformat_close_input(&format);
        error = "no decoder for " + path;
        return false;
    }
    video.container = format->iformat->name;
    video.codec = decoder->name;
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.timeBaseNum = stream->time_base.num;
    video.timeBaseDen = stream->time_base.den;
    video.streamDuration = stream->duration == AV_NOPTS_VALUE ? -1 : stream->duration;
    video.durationUs = format->duration == AV_NOPTS_VALUE ? -1 : format->duration;
    video.primaries = stream->codecpar->color_primaries;
    video.transfer = stream->codecpar->color_trc;
    video.matrix = stream->codecpar->color_space;
    video.fullRange = stream->codecpar->color_range == AVCOL_RANGE_JPEG;
    video.defaultTrack = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
    video.frameRateNum = stream->avg_frame_rate.num;
    video.frameRateDen = stream->avg_frame_rate.den;
    std::map<int64_t, int64_t> durations;  // packet pts -> duration
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&]() {
        while (avcodec_receive_frame(context, frame) >= 0) {
            DecodedFrame d;
            d.pts = frame->best_effort_timestamp;
            d.duration = durations.count(d.pts) ? durations[d.pts] : -1;
            if (!ToRgb(frame, d.rgb, error)) ok = false;
            if (each) {
                each(d);
                d.rgb.clear();
            }
            video.frames.push_back(std::move(d));
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        durations[packet->pts] = packet->duration;
        if (avcodec_send_packet(context, packet) < 0) {
            error = "a packet does not decode";
            ok = false;
        }
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return ok;
}

}  // namespace testing_video
