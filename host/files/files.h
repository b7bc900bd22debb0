// What the launcher and the frontends need of the file system: checks made
// before a run, and the numbered pictures of F12. Output files themselves
// are written through OutputFile (output_file.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host {

// The file-creation mask the process started with. Reading the mask means
// setting it, so it is read once, at the first call (main makes that call
// before any thread starts), and kept.
mode_t StartUmask();

// Checks an output's path before the run, by its spelling alone: false
// with a message (the path shortened in it when long) when a part of it is
// longer than NAME_MAX, or the whole longer than PATH_MAX.
bool CheckOutputName(const std::string& path, std::string& error);

// The extension of the last name in `path`, from its last dot on, in lower
// case (".gif" for "Wave.GIF"); empty when it has none. A dot that begins a
// name makes it hidden and is no extension: ".gif" and "./.gif" have none.
std::string ExtensionOf(const std::string& path);

// The folder part of `path`: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// A device or pipe that already exists (a fifo, a terminal), or an open
// descriptor's link (/proc/self/fd/1, what /dev/stdout leads to): written in
// place, never replaced.
bool IsSpecialFile(const std::string& path);

// Where an output named `path` is written: a symbolic link is followed to
// what it points to, so that the link stays a link and its target is
// written. A descriptor's own link (/dev/stdout, /proc/self/fd/N), which only
// the kernel can follow, is kept as it is, to be written in place. False with
// a message naming the target for a link that points to nothing.
bool ResolveOutputPath(const std::string& path, std::string& target, std::string& error);

// True when outputs at `a` and `b` would write the same file: the same
// device and inode, or the same name in the same folder. Devices
// (/dev/null, a terminal) are never the same: any number may write them.
bool SameOutputFile(const std::string& a, const std::string& b);
// What SameOutputFile compares: equal for two paths of one file, empty for a
// device (which takes any number of writers) or a path that cannot be
// resolved.
std::string OutputFileKey(const std::string& path);

// True when an output at `path` would write what standard output is: the
// same file or pipe (never a device, which takes any number of writers).
bool IsStandardOutput(const std::string& path);

// Checks, before a run, that `path` can be created: its folder exists and is
// writable (or it is a device or pipe open for writing), and a file already
// there is one this user could replace: one they may write, and that the
// folder's sticky bit leaves them (root may replace any). Returns false
// with a message otherwise.
bool CheckWritable(const std::string& path, std::string& error);

// Where F12 puts its pictures: the XDG pictures folder when it exists, else
// the current folder.
std::string PicturesFolder();

// The files the run in progress writes at its end (a recording, snapshots,
// the trace): F12 never takes one of their names. Empty: none.
void SetRunOutputs(std::vector<std::string> paths);

// Writes `png` as palwave-NNNN.png in `folder` under the first number not yet
// taken, nor the name of an output of the run, never replacing a file; the
// path written comes back in `path`.
bool SaveNumberedPicture(const std::string& folder, const std::string& png, std::string& path, std::string& error);

}  // namespace host
