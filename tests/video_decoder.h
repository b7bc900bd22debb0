// Reads a video file back with FFmpeg's decoders, for the recording tests
// and the benchmark: every frame as 8-bit RGB with its time.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_video {

struct DecodedFrame {
    int64_t pts = 0;       // in the stream's time base
    int64_t duration = 0;  // of its packet, in the stream's time base
    std::vector<uint8_t> rgb;
};

struct DecodedVideo {
    std::string container;  // FFmpeg's name of the format read
    std::string codec;
    int width = 0, height = 0;
    int timeBaseNum = 0, timeBaseDen = 0;
    int64_t durationUs = 0;      // of the file as the container says, -1 if not
    int64_t streamDuration = 0;  // of the stream in its time base, -1 if not said
    // As the file tags the colours (FFmpeg's AVColorPrimaries, AVColor-
    // TransferCharacteristic and AVColorSpace numbers), and the stream.
    int primaries = 0, transfer = 0, matrix = 0;
    bool fullRange = false;
    bool defaultTrack = false;
    int frameRateNum = 0, frameRateDen = 0;  // the average the file gives
    std::vector<DecodedFrame> frames;
};

// False with a message when the file cannot be read. With `each`, every
// frame is handed to it as it is decoded and only its times are kept.
bool DecodeVideo(const std::string& path, DecodedVideo& video, std::string& error,
                 const std::function<void(const DecodedFrame&)>& each = nullptr);

}  // namespace testing_video
