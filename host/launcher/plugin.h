// The program's plugins: the window (palwave-window.so, with SDL2) and the
// video encoder (palwave-video.so, with FFmpeg's libraries), shared objects
// loaded only when a window opens or a video is recorded, so that every
// other run starts without those libraries. A plugin lies beside the
// program: in plugins/ next to it in the build tree, in ../lib/palwave/
// from its folder once installed. Loaded once, kept until the end.
#pragma once

#include <string>
#include <vector>

namespace host {

// The address of `symbol` in the plugin `file` ("palwave-window.so"),
// loading it on first use; null with one line in `error` that names what
// is missing and what to install.
void* PluginSymbol(const char* file, const char* symbol, std::string& error);

// Where plugins are looked for, in order, each ending in a slash: the
// program's folder's plugins/, then ../lib/palwave/ from it.
std::vector<std::string> PluginFolders();

// The Debian package that holds the library `soname` by Debian's naming
// rule: "libSDL2-2.0.so.0" is in libsdl2-2.0-0, "libavcodec.so.59" in
// libavcodec59. Empty for a name not of the form NAME.so.VERSION.
std::string PackageOfSoname(const std::string& soname);

// What dlopen's `reason` for not loading `plugin` means to a user.
std::string PluginProblem(const std::string& plugin, const std::string& reason);

}  // namespace host
