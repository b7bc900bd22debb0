#include "host/record/video_plugin.h"

namespace host {

std::unique_ptr<FrameEncoder> MakeVideoEncoder(VideoKind kind, int width, int height) {
    return std::make_unique<VideoEncoder>(kind, width, height);
}

}  // namespace host

extern "C" __attribute__((visibility("default"))) bool palwave_video_available(int kind, std::string& error) {
    return host::VideoKindAvailable(static_cast<host::VideoKind>(kind), error);
}

extern "C" __attribute__((visibility("default"))) host::FrameEncoder* palwave_video_encoder(int kind, int width,
                                                                                            int height) {
    return host::MakeVideoEncoder(static_cast<host::VideoKind>(kind), width, height).release();
}
