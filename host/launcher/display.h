// The choice of display (window, terminal or none) and its opening. What
// the frontends share is in screen.h; no frontend includes this file.
#pragma once

#include <memory>
#include <string>

#include "host/launcher/options.h"
#include "host/screen/screen.h"

namespace host {

// What --display asked for, resolved: Window, Terminal or None (no screen).
// False with a message and an exit status when it cannot be had.
struct DisplayChoice {
    DisplayKind kind = DisplayKind::None;
    std::unique_ptr<Screen> screen;
};
bool OpenDisplay(const HostOptions& options, DisplayChoice& choice, std::string& error, int& status);

}  // namespace host
