#include "host/files/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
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

namespace {

// ".palwave-" and six letters or digits, drawn afresh for each try.
std::string HiddenName() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        uint64_t mix = static_cast<uint64_t>(pc::SteadyNow()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(getpid());
        for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 8);
    }
    std::string name = ".palwave-";
    for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
    return name;
}

constexpr int kNameTries = 100;

}  // namespace

bool OutputFile::Open(std::string& error) {
    Discard();
    errno_ = 0;
    size_ = 0;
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
    folder_ = open(FolderOf(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        error = CannotWrite(path_, errno);
        return false;
    }
    size_t slash = target_.find_last_of('/');
    name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Nameless, the umask applies as to any new file.
    // Open for reading too: a writer may read back what it wrote (an MP4
    // moves its index to the front at the end).
    fd_ = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        tempName_ = HiddenName();
        fd_ = openat(folder_, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        tempName_.clear();
        error = CannotWrite(path_, errno);
        Discard();
        return false;
    }
    // Private while it is written; once it has its name, as a new file.
    fchmod(fd_, 0666 & ~StartUmask());
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (errno_ != 0 || fd_ < 0) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_ += static_cast<int64_t>(size);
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

int64_t OutputFile::ReadAt(int64_t position, void* data, size_t size) {
    if (!Seekable() || !Flush()) return -1;
    for (;;) {
        ssize_t n = pread(fd_, data, size, static_cast<off_t>(position));
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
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
    KeepModeOfReplaced();
    // A link cannot replace a file that is already there: the nameless
    // file gets a hidden name first, and then the real one.
    if (tempName_.empty() && !NameTemporary()) return Failed(error);
    if (close(fd_) != 0) {
        fd_ = -1;
        errno_ = errno;
        return Failed(error);
    }
    fd_ = -1;
    if (renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) {
        errno_ = errno;
        return Failed(error);
    }
    tempName_.clear();
    Discard();
    return true;
}

bool OutputFile::NameTemporary() {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string temp = HiddenName();
        if (linkat(AT_FDCWD, self.c_str(), folder_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempName_ = temp;
            return true;
        }
        if (errno != EEXIST) break;
    }
    errno_ = errno;
    return false;
}

void OutputFile::KeepModeOfReplaced() {
    struct stat old;
    if (fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
    // The owner first (a change of owner clears the set-id bits), then the
    // group alone where the owner may not be given; as far as allowed.
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    // The permissions; not set-user-ID, set-group-ID or sticky bits, which
    // the new contents were never given.
    fchmod(fd_, old.st_mode & 0777);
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
    if (!tempName_.empty()) unlinkat(folder_, tempName_.c_str(), 0);
    tempName_.clear();
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
    buffer_.clear();
}

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
    OutputFile file(path);
    if (!file.Open(error)) return false;
    file.Write(data.data(), data.size());
    return file.Commit(error);
}

}  // namespace host
