// Writing output files so that a reader never sees half of one.
#pragma once

#include <string>

namespace host {

// Writes `data` to `path` through a temporary file in the same folder and a
// rename (a device or pipe that exists already is written in place). On
// failure returns false with a message naming the file.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);

// Checks, before a run, that `path` can be created: its folder exists and is
// writable (or it is a device or pipe open for writing). Returns false with a
// message otherwise.
bool CheckWritable(const std::string& path, std::string& error);

}  // namespace host
