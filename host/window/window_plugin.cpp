#include "host/window/window_plugin.h"

#include "host/window/window.h"

extern "C" __attribute__((visibility("default"))) host::Screen* palwave_open_window(
    const host::WindowSettings& settings, bool desktopOnly, std::string& error) {
    return host::OpenWindow(settings, desktopOnly, error).release();
}
