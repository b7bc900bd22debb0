// An output file that a reader never sees half of: it has no name in its
// folder until it is complete, so that a run killed half way, or one that
// fails to write it all, leaves nothing behind. The data goes to a nameless
// file where the file system can make one, else to a short hidden name
// (.palwave-XXXXXX) in the target's folder, which a run killed by SIGKILL
// leaves there; either is named and renamed relative to the folder, so that
// any name that fits in it works. A new file has the mode the umask leaves
// of 0666; a file replaced keeps its mode, and its owner and group where the
// process may set them. A device or pipe that exists already (/dev/stdout,
// a fifo) is written in place, as renaming a file over it would replace it.
// A symbolic link is followed: what it points to is written, the link stays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace host {

class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Path() const { return path_; }
    // Bytes written so far, what is buffered too.
    int64_t Size() const { return size_; }

    // False with a message naming the file when it cannot be made.
    bool Open(std::string& error);
    // Buffered; false once any write has failed (the rest is not written).
    bool Write(const void* data, size_t size);
    // A file (not a pipe or device) can be gone back into: later writes go
    // at byte `position`, over what is there. False for a pipe or device,
    // or when the write before failed.
    bool Seekable() const { return fd_ >= 0 && !inPlace_; }
    bool Seek(int64_t position);
    // Of a file: up to `size` bytes of what was written, from byte
    // `position` on (what is buffered is written first). The count read,
    // 0 at the end, -1 for a pipe or device or on failure.
    int64_t ReadAt(int64_t position, void* data, size_t size);
    // Writes what is buffered and gives the file its name. On failure the
    // file is gone and the message says why.
    bool Commit(std::string& error);
    // The message for a write that failed before Commit, if one did.
    bool WriteFailed(std::string& error) const;
    // Leaves nothing behind (a device or pipe is only closed).
    void Discard();

private:
    bool Flush();
    bool Failed(std::string& error);
    // Gives the nameless file a hidden name in the folder.
    bool NameTemporary();
    void KeepModeOfReplaced();

    std::string path_;
    std::string target_;  // where path_ leads, its links followed
    int folder_ = -1;     // target_'s folder (O_PATH)
    std::string name_;    // target_'s name in it
    int fd_ = -1;
    bool inPlace_ = false;
    std::string tempName_;  // in folder_; empty while the file has no name
    int64_t size_ = 0;
    std::vector<uint8_t> buffer_;
    int errno_ = 0;
};

// Opens a named pipe that an output will write, before the run and without
// waiting: false with a message when no reader has it open, where opening
// it later would wait for ever. It stays open for the OutputFile that
// writes it, until ReleaseHeldPipes. Anything else is left alone.
bool HoldPipeOpen(const std::string& path, std::string& error);
void ReleaseHeldPipes();

// Writes `data` to `path` as one OutputFile. False with a message naming
// the file on failure.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);

}  // namespace host
