// The program's side of its plugins (host/launcher/plugin.h): the window
// and the video encoder, each a call into the plugin that holds it. Linked
// into the program only; the tests, benchmarks and fuzzers link the window
// and the encoder themselves.
#include "host/launcher/plugin.h"
#include "host/record/video_encoder.h"
#include "host/record/video_plugin.h"
#include "host/window/window.h"
#include "host/window/window_plugin.h"

namespace host {

std::unique_ptr<Screen> OpenWindow(const WindowSettings& settings, bool desktopOnly, std::string& error) {
    auto open = reinterpret_cast<OpenWindowEntry>(PluginSymbol(kWindowPlugin, kOpenWindowEntry, error));
    return std::unique_ptr<Screen>(open ? open(settings, desktopOnly, error) : nullptr);
}

bool VideoKindAvailable(VideoKind kind, std::string& error) {
    auto available = reinterpret_cast<VideoAvailableEntry>(PluginSymbol(kVideoPlugin, kVideoAvailableEntry, error));
    return available && available(static_cast<int>(kind), error);
}

std::unique_ptr<FrameEncoder> MakeVideoEncoder(VideoKind kind, int width, int height) {
    std::string error;
    auto make = reinterpret_cast<VideoEncoderEntry>(PluginSymbol(kVideoPlugin, kVideoEncoderEntry, error));
    return std::unique_ptr<FrameEncoder>(make ? make(static_cast<int>(kind), width, height) : nullptr);
}

}  // namespace host
