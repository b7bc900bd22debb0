// Writing a whole buffer to a file descriptor.
#pragma once

#include <stddef.h>

namespace host {

// Writes all `size` bytes, going on after interruptions by signals. False
// when a write fails (errno says why) or writes nothing. Async-signal-safe.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace host
