#include "host/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace host {

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A device or pipe that already exists (/dev/stdout, a fifo) is written in
// place: putting a new file there by rename would replace the device.
bool IsSpecialFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteInPlace(const std::string& path, const std::string& data, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, data);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) error = "cannot write '" + path + "': " + strerror(saved);
    return ok;
}

}  // namespace

bool CheckWritable(const std::string& path, std::string& error) {
    std::string folder = FolderOf(path);
    struct stat st;
    if (IsSpecialFile(path)) {
        if (access(path.c_str(), W_OK) != 0) {
            error = "cannot write '" + path + "': " + strerror(errno);
            return false;
        }
        return true;
    }
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "cannot write '" + path + "': the folder '" + folder + "' does not exist";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        error = "cannot write '" + path + "': the folder '" + folder + "' is not writable";
        return false;
    }
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
    if (IsSpecialFile(path)) return WriteInPlace(path, data, error);
    std::string temp = path + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    fchmod(fd, 0644);
    if (!WriteAll(fd, data)) {
        error = "cannot write '" + path + "': " + strerror(errno);
        close(fd);
        unlink(name.data());
        return false;
    }
    if (close(fd) != 0) {
        error = "cannot write '" + path + "': " + strerror(errno);
        unlink(name.data());
        return false;
    }
    if (rename(name.data(), path.c_str()) != 0) {
        error = "cannot write '" + path + "': " + strerror(errno);
        unlink(name.data());
        return false;
    }
    return true;
}

}  // namespace host
