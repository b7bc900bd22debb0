// Any launcher command line (arguments split at 0 bytes): the parser either
// accepts it with every value inside its range, or refuses it with one line
// of text that names the problem.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/launcher/options.h"

namespace {

void Require(bool ok, const char* what, const std::string& detail = "") {
    if (!ok) {
        fprintf(stderr, "host_options: %s %s\n", what, detail.c_str());
        abort();
    }
}

bool EndsWith(const std::string& s, const char* end) {
    std::string e = end;
    return s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    if (size == 0) args.clear();

    host::HostOptions o;
    std::string error;
    if (!host::ParseHostOptions(args, o, error)) {
        Require(!error.empty(), "refused without a message");
        for (unsigned char c : error) Require(c >= 0x20 && c != 0x7F, "a message with a control character:", error);
        return 0;
    }
    Require(error.empty(), "accepted with a message:", error);
    const pc::MachineConfig& m = o.machine;
    Require(m.commandTail.size() <= 126, "a command tail longer than DOS allows");
    Require(m.commandTail.empty() || m.commandTail[0] == ' ', "a command tail that does not start with a blank");
    Require(o.clock == host::ClockKind::Real || o.clock == host::ClockKind::Virtual, "no clock chosen");
    Require(m.realClock == (o.clock == host::ClockKind::Real), "the machine's clock is not the one chosen");
    const char* display = host::DisplayName(o.display);
    Require(std::string(display) != "?", "an unknown display");
    // The virtual clock races through time: only headless runs may use it.
    if (o.clock == host::ClockKind::Virtual)
        Require(o.display == host::DisplayKind::None, "the virtual clock on a display:", display);
    Require(o.limit == -1 || o.limit >= 0, "a negative limit");
    if (!o.limitGiven && o.display == host::DisplayKind::None)
        Require(o.limit == 600 * pc::kTicksPerSecond, "the default headless limit is not 600 s");
    Require(m.startTimeOfDay >= 0 && m.startTimeOfDay < pc::kTicksPerDay, "a start time outside the day");
    Require(m.startMode <= 0x07 || (m.startMode >= 0x0D && m.startMode <= 0x13), "an unknown start mode");
    for (const pc::ScriptedKey& k : m.keys) {
        Require(k.time >= 0, "a key at a negative time");
        Require(k.character != 0 || k.scan != 0, "a key with neither character nor scan code");
    }
    for (const host::Snapshot& s : o.snapshots)
        Require(EndsWith(s.path, ".txt") || EndsWith(s.path, ".png"),
                "a snapshot that is neither .txt nor .png:", s.path);
    return 0;
}
