// Small helpers shared by the tests: a fresh machine, reading what the
// trace recorded, a folder of the test's own, reading a file.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/launcher/run.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace testing_support {

// Events of one kind, in order.
inline std::vector<pc::TraceEvent> EventsOf(const pc::Machine& machine, pc::EventKind kind) {
    std::vector<pc::TraceEvent> out;
    for (const pc::TraceEvent& e : const_cast<pc::Machine&>(machine).GetTrace().Events())
        if (e.kind == kind) out.push_back(e);
    return out;
}

// The AX values of the int 10h calls, in order, as "0F00" style strings.
inline std::vector<std::string> Int10Calls(const pc::Machine& machine) {
    std::vector<std::string> out;
    for (const pc::TraceEvent& e : EventsOf(machine, pc::EventKind::Int10)) {
        char buf[8];
        snprintf(buf, sizeof buf, "%04X", e.ax);
        out.push_back(buf);
    }
    return out;
}

// Deletes a machine, uninstalling it first when it is the installed one.
struct UninstallAndDelete {
    void operator()(pc::Machine* machine) const {
        if (pc::InstalledMachine() == machine) pc::InstallMachine(nullptr);
        delete machine;
    }
};
using FreshMachine = std::unique_ptr<pc::Machine, UninstallAndDelete>;

// A fresh machine installed as the current one, with its trace recorded
// unless `record` is false; uninstalled when it goes.
inline FreshMachine InstallFreshMachine(const pc::MachineConfig& config = pc::MachineConfig(), bool record = true) {
    FreshMachine machine(new pc::Machine(config));
    pc::InstallMachine(machine.get());
    if (record) machine->GetTrace().Record(true);
    return machine;
}

// A folder of the test's own under /tmp, removed when the test ends with
// everything in it, folders too.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "palwave-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~TempFolder() {
        if (!path_.empty()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
        remove(path);
        return 0;
    }

    std::string path_;
};

// The whole of a file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testing_support
