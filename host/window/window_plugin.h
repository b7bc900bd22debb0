// The window as a plugin (host/launcher/plugin.h): palwave-window.so holds
// window.cpp and SDL2 with it, and this entry.
#pragma once

#include <string>

#include "host/screen/screen.h"
#include "host/window/window_settings.h"

namespace host {

constexpr const char* kWindowPlugin = "palwave-window.so";
constexpr const char* kOpenWindowEntry = "palwave_open_window";
// OpenWindow, its screen released to the caller.
using OpenWindowEntry = Screen* (*)(const WindowSettings& settings, bool desktopOnly, std::string& error);

}  // namespace host
