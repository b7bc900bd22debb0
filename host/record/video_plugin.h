// The video encoder as a plugin (host/launcher/plugin.h): palwave-video.so
// holds video_encoder.cpp and FFmpeg's libraries with it, and these entries.
#pragma once

#include <memory>
#include <string>

#include "host/record/frame_encoder.h"
#include "host/record/video_encoder.h"

namespace host {

// The encoder of a kind: in the program, made in the plugin; in the tests
// and benchmarks, here.
std::unique_ptr<FrameEncoder> MakeVideoEncoder(VideoKind kind, int width, int height);

constexpr const char* kVideoPlugin = "palwave-video.so";
constexpr const char* kVideoAvailableEntry = "palwave_video_available";
constexpr const char* kVideoEncoderEntry = "palwave_video_encoder";
// VideoKindAvailable and MakeVideoEncoder, the kind as its number.
using VideoAvailableEntry = bool (*)(int kind, std::string& error);
using VideoEncoderEntry = FrameEncoder* (*)(int kind, int width, int height);

}  // namespace host
