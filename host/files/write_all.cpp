#include "host/files/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Read end, write end; both ours, both non-blocking. A byte in it is a stop.
int stopPipe[2] = {-1, -1};

}  // namespace

bool OpenStopPipe() {
    if (stopPipe[0] >= 0) return true;
    return pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void SignalStop() {
    if (stopPipe[1] < 0) return;
    int saved = errno;
    // A full pipe holds a stop already.
    ssize_t ignored = write(stopPipe[1], "s", 1);
    (void)ignored;
    errno = saved;
}

bool StopSignalled() {
    if (stopPipe[0] < 0) return false;
    pollfd stop = {stopPipe[0], POLLIN, 0};
    return poll(&stop, 1, 0) > 0 && (stop.revents & POLLIN);
}

void ClearStop() {
    if (stopPipe[0] < 0) return;
    char drain[64];
    while (read(stopPipe[0], drain, sizeof drain) > 0) {}
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    struct stat st;
    const bool file = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    while (size > 0) {
        size_t chunk = size;
        if (!file) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
            int ready = poll(fds, stopPipe[0] >= 0 ? 2 : 1, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            // An error or a reader gone: the write says which.
            if (!(fds[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))) {
                errno = kCutShort;
                return false;
            }
            if (chunk > PIPE_BUF) chunk = PIPE_BUF;
        }
        ssize_t n = write(fd, p, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace host
