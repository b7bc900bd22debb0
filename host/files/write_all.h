// Writing a whole buffer to a file descriptor, and the stop that cuts such
// a write short.
#pragma once

#include <errno.h>
#include <stddef.h>

namespace host {

// The errno of a write given up because a stop was asked for while the
// output could take no more.
constexpr int kCutShort = ECANCELED;

// Writes all `size` bytes, going on after interruptions by signals. False
// when a write fails (errno says why) or writes nothing. A pipe, terminal,
// socket or device is waited on with poll() together with the stop pipe,
// and written at most PIPE_BUF bytes at a time, which a pipe that polls
// writable takes without waiting: once a stop is asked for, what it takes
// at once is written and the rest given up (errno kCutShort). A regular
// file never waits for a reader and is written whole. No descriptor's flags
// are changed (a standard one is shared with whoever started us).
// Async-signal-safe.
bool WriteAll(int fd, const void* data, size_t size);

// The stop pipe: made once, before the signal handlers that write it.
// False when no pipe could be made (writes then only wait for their
// output, as before a stop).
bool OpenStopPipe();
// Asks for the stop; async-signal-safe, for a signal handler. It holds for
// the rest of the process.
void SignalStop();
// Whether a stop has been asked for.
bool StopSignalled();
// Forgets the stop, for a process that goes on after one (the tests).
void ClearStop();

}  // namespace host
