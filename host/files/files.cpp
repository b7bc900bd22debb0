#include "host/files/files.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "host/files/write_all.h"

namespace host {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

mode_t StartUmask() {
    static const mode_t mask = [] {
        mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return mask;
}

bool CheckOutputName(const std::string& path, std::string& error) {
    // A name of tens of thousands of bytes is shown by its start and length.
    const std::string shown = path.size() <= 80
                                  ? "'" + path + "'"
                                  : "'" + path.substr(0, 60) + "...' (" + std::to_string(path.size()) + " bytes)";
    if (path.size() >= PATH_MAX) {
        error = "cannot write " + shown + ": the path is longer than the " + std::to_string(PATH_MAX - 1) +
                " bytes a path may have";
        return false;
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        if (end - start > NAME_MAX) {
            error = "cannot write " + shown + ": a name in it is " + std::to_string(end - start) +
                    " bytes long, more than the " + std::to_string(NAME_MAX) + " a name may have";
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string ExtensionOf(const std::string& path) {
    size_t begin = path.find_last_of('/');
    begin = begin == std::string::npos ? 0 : begin + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= begin) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// A link in /proc (what /dev/stdout and /dev/fd/N lead to) names an open
// descriptor: its text ("pipe:[1234]") is no path to follow.
bool IsDescriptorLink(const std::string& path) {
    char* folder = realpath(FolderOf(path).c_str(), nullptr);
    if (!folder) return false;
    bool proc = strncmp(folder, "/proc/", 6) == 0;
    free(folder);
    return proc;
}

// Where a link found at `link` points, as a path from here.
std::string LinkTarget(const std::string& link) {
    std::vector<char> text(PATH_MAX + 1);
    ssize_t n = readlink(link.c_str(), text.data(), text.size() - 1);
    if (n < 0) return link;
    std::string target(text.data(), static_cast<size_t>(n));
    if (target.empty() || target[0] == '/') return target;
    return FolderOf(link) + "/" + target;
}

}  // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return !S_ISREG(st.st_mode) || IsDescriptorLink(path);
}

bool ResolveOutputPath(const std::string& path, std::string& target, std::string& error) {
    target = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) {
            // Nothing there yet: a new file (CheckWritable tells whether it
            // can be made), unless a link said it was there.
            if (links == 0) return true;
            error = "cannot write '" + path + "': it is a link to '" + target + "', which " +
                    (errno == ENOENT ? std::string("does not exist")
                                     : std::string("cannot be reached: ") + strerror(errno));
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        if (IsDescriptorLink(target)) {
            if (stat(target.c_str(), &st) != 0) {
                error = "cannot write '" + path + "': " + strerror(errno);
                return false;
            }
            return true;
        }
        target = LinkTarget(target);
    }
    error = "cannot write '" + path + "': " + strerror(ELOOP);
    return false;
}

std::string OutputFileKey(const std::string& path) {
    std::string target, ignored;
    if (!ResolveOutputPath(path, target, ignored)) return "";
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "";
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
    // Not there yet: its place, with the folder's links resolved.
    char* folder = realpath(FolderOf(target).c_str(), nullptr);
    std::string name = target.substr(target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/') + 1);
    std::string out = "place " + (folder ? std::string(folder) : FolderOf(target)) + "/" + name;
    free(folder);
    return out;
}

bool IsStandardOutput(const std::string& path) {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return false;
    std::string key = OutputFileKey(path);
    return !key.empty() && key == "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool SameOutputFile(const std::string& a, const std::string& b) {
    std::string key = OutputFileKey(a);
    return !key.empty() && key == OutputFileKey(b);
}

bool CheckWritable(const std::string& path, std::string& error) {
    std::string target;
    if (!ResolveOutputPath(path, target, error)) return false;
    std::string folder = FolderOf(target);
    struct stat st;
    if (IsSpecialFile(target)) {
        if (access(target.c_str(), W_OK) != 0) {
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
    struct stat file;
    if (stat(target.c_str(), &file) != 0) return true;
    if (S_ISDIR(file.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    // It would be replaced: only by someone who may write it (as cp asks),
    // and, in a sticky folder, by its owner or the folder's. Root may do
    // both; access() knows.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    uid_t me = geteuid();
    if ((st.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && st.st_uid != me) {
        error = "cannot write '" + path + "': " + strerror(EPERM);
        return false;
    }
    return true;
}

std::string PicturesFolder() {
    const char* home = getenv("HOME");
    std::string config = getenv("XDG_CONFIG_HOME") && *getenv("XDG_CONFIG_HOME")
                             ? getenv("XDG_CONFIG_HOME")
                             : (home ? std::string(home) + "/.config" : "");
    std::string folder;
    if (!config.empty()) {
        std::ifstream dirs(config + "/user-dirs.dirs");
        std::string line;
        while (std::getline(dirs, line)) {
            const std::string key = "XDG_PICTURES_DIR=";
            if (line.compare(0, key.size(), key) != 0) continue;
            std::string value = line.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (value.compare(0, 5, "$HOME") == 0) value = (home ? home : "") + value.substr(5);
            folder = value;
        }
    }
    if (IsFolder(folder)) return folder;
    return ".";
}

namespace {

std::vector<std::string> runOutputs;

// An output of the run will be written there, perhaps only at its end.
bool IsRunOutput(const std::string& path) {
    if (runOutputs.empty()) return false;
    std::string key = OutputFileKey(path);
    if (key.empty()) return false;
    for (const std::string& output : runOutputs)
        if (OutputFileKey(output) == key) return true;
    return false;
}

}  // namespace

void SetRunOutputs(std::vector<std::string> paths) { runOutputs = std::move(paths); }

bool SaveNumberedPicture(const std::string& folder, const std::string& png, std::string& path, std::string& error) {
    for (int n = 1; n <= 99999; ++n) {
        char name[32];
        snprintf(name, sizeof name, "/palwave-%04d.png", n);
        std::string candidate = folder + name;
        if (IsRunOutput(candidate)) continue;
        // O_EXCL: a picture already there is never replaced, even by a
        // second copy of the program saving at the same moment.
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = "cannot write a picture in '" + folder + "': " + strerror(errno);
            return false;
        }
        bool written = WriteAll(fd, png.data(), png.size());
        bool ok = written && close(fd) == 0;
        if (!ok) {
            if (!written) close(fd);
            unlink(candidate.c_str());
            error = "could not write all of '" + candidate + "'";
            return false;
        }
        path = candidate;
        return true;
    }
    error = "no free picture number left in '" + folder + "'";
    return false;
}

}  // namespace host
