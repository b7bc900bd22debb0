#include "host/files/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "host/files/files.h"
#include "host/files/write_all.h"
#include "machine/machine.h"

namespace host {

namespace {

constexpr size_t kBufferSize = 1 << 16;

std::string CannotWrite(const std::string& path, int error) {
    if (error == kCutShort) return "'" + path + "' is cut short: the run was stopped while it could take no more";
    return "cannot write '" + path + "': " + strerror(error);
}

// Named pipes opened before the run, by where they are.
std::map<std::string, int>& HeldPipes() {
    static std::map<std::string, int> pipes;
    return pipes;
}

}  // namespace

bool HoldPipeOpen(const std::string& path, std::string& error) {
    std::string target;
    if (!ResolveOutputPath(path, target, error)) return false;
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode) || HeldPipes().count(target)) return true;
    int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENXIO ? "cannot write '" + path + "': no reader has the pipe open" : CannotWrite(path, errno);
        return false;
    }
    // From here on a write waits for the reader, as on any pipe.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    HeldPipes()[target] = fd;
    return true;
}

void ReleaseHeldPipes() {
    for (const auto& held : HeldPipes()) close(held.second);
    HeldPipes().clear();
}

bool OutputFile::Open(std::string& error) {
    Discard();
    errno_ = 0;
    inPlace_ = false;
    if (!ResolveOutputPath(path_, target_, error)) return false;
    if (IsSpecialFile(target_)) {
        auto held = HeldPipes().find(target_);
        fd_ = held != HeldPipes().end() ? fcntl(held->second, F_DUPFD_CLOEXEC, 0)
                                        : open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            error = CannotWrite(path_, errno);
            return false;
        }
        inPlace_ = true;
        return true;
    }
    fd_ = open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        std::string temp = target_ + ".tmp-XXXXXX";
        std::vector<char> name(temp.begin(), temp.end());
        name.push_back('\0');
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = CannotWrite(path_, errno);
            return false;
        }
        tempName_ = name.data();
    }
    fchmod(fd_, 0644);
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (errno_ != 0 || fd_ < 0) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return buffer_.size() < kBufferSize || Flush();
}

bool OutputFile::Seek(int64_t position) {
    if (!Seekable() || !Flush()) return false;
    if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        errno_ = errno;
        return false;
    }
    return true;
}

bool OutputFile::Flush() {
    if (errno_ == 0 && !buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) errno_ = errno;
    buffer_.clear();
    return errno_ == 0;
}

bool OutputFile::Commit(std::string& error) {
    if (fd_ < 0) {
        error = CannotWrite(path_, errno_ != 0 ? errno_ : EBADF);
        return false;
    }
    if (!Flush()) return Failed(error);
    if (inPlace_) {
        int failed = close(fd_) != 0 ? errno : 0;
        fd_ = -1;
        if (failed != 0) {
            errno_ = failed;
            return Failed(error);
        }
        return true;
    }
    if (tempName_.empty()) {
        // Give the nameless file a temporary name, then the real one: a
        // link cannot replace a file that is already there.
        std::string self = "/proc/self/fd/" + std::to_string(fd_);
        std::string temp;
        for (int attempt = 0;; ++attempt) {
            temp = target_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(pc::SteadyNow()) + "-" +
                   std::to_string(attempt);
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            if (errno != EEXIST || attempt > 100) {
                errno_ = errno;
                return Failed(error);
            }
        }
        tempName_ = temp;
    }
    if (close(fd_) != 0) {
        fd_ = -1;
        errno_ = errno;
        return Failed(error);
    }
    fd_ = -1;
    if (rename(tempName_.c_str(), target_.c_str()) != 0) {
        errno_ = errno;
        return Failed(error);
    }
    tempName_.clear();
    return true;
}

bool OutputFile::WriteFailed(std::string& error) const {
    if (errno_ == 0) return false;
    error = CannotWrite(path_, errno_);
    return true;
}

bool OutputFile::Failed(std::string& error) {
    error = CannotWrite(path_, errno_ != 0 ? errno_ : EIO);
    Discard();
    return false;
}

void OutputFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempName_.empty()) unlink(tempName_.c_str());
    tempName_.clear();
    buffer_.clear();
}

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
    OutputFile file(path);
    if (!file.Open(error)) return false;
    file.Write(data.data(), data.size());
    return file.Commit(error);
}

}  // namespace host
