// The launcher's own options: `palwave [OPTIONS] [--] [PROGRAM ARGUMENTS]`.
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/launcher/time_spec.h"
#include "host/record/record_settings.h"
#include "host/record/snapshot.h"
#include "host/screen/picture_aspect.h"
#include "host/terminal/terminal_questions.h"
#include "host/window/window_settings.h"
#include "machine/machine.h"

namespace host {

enum class DisplayKind { Auto, Window, Terminal, None };
// "auto", "window", "terminal", "none": as --display names them.
const char* DisplayName(DisplayKind display);

// Until the options are all read, Default: then the real clock for a
// display, the virtual one without.
enum class ClockKind { Default, Real, Virtual };

struct HostOptions {
    DisplayKind display = DisplayKind::Auto;
    WindowSettings window;
    std::string colors;  // terminal colours: "24bit", "256" or "16"; empty: as the terminal says
    TerminalGraphics terminalGraphics = TerminalGraphics::Auto;  // --terminal-graphics
    ClockKind clock = ClockKind::Default;
    // The emulated PC as the options set it up (its clock follows `clock`);
    // the time of day at start is the host's unless --time gave one.
    pc::MachineConfig machine;
    bool timeGiven = false;
    std::vector<Snapshot> snapshots;
    std::string tracePath;
    std::string statePath;
    RecordSettings record;
    std::optional<Aspect> aspect;  // --aspect; unset: each picture's own default
    bool limitGiven = false;
    int64_t limit = -1;       // ticks; -1: none
    bool colorTable = false;  // --color-table: the colour table shown from the start
    bool paused = false;      // --paused: the run starts paused (at --start-at's moment)
    bool startAtGiven = false;
    TimeSpec startAt;  // --start-at: virtual time up to this moment (the machine's seekUntil)
    bool help = false;
    bool version = false;
};

// `text` with each control character shown as an escape (\xNN, \uNNNN), for
// messages that quote what was typed: a line break, an escape sequence, a
// C1 or bidirectional control would break the one line, drive the terminal
// or reorder it. Read as the locale reads it (EscapeForMessage).
std::string Printable(const std::string& text);

// "1/8", "0.125", "1", "2", ... "8": the power of two, or false.
bool ParseSpeed(const char* text, int& log2);
// The bus named `name` ("instant", "fast", "at", "xt"); false for any other.
bool ParseBus(const std::string& name, pc::Bus& bus);
// "instant|fast|at|xt", for messages and help.
std::string BusNames();

// How messages name an option: the caller's own word for it (the page
// names the address parameter that became it), or, without one, the option.
using OptionNamer = std::function<std::string(const std::string& option)>;

// Parses argv[1..]; on a bad option returns false with a one-line message.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error,
                      const OptionNamer& namer = nullptr);

// Reads "SECONDS:KEY,..." into scripted keys; false with a message naming
// the list as `name` on error.
bool ParseKeyList(const std::string& list, std::vector<pc::ScriptedKey>& keys, std::string& error,
                  const std::string& name = "--keys");

// The emulated PC these options ask for: `machine`, with the host's local
// time of day at start when --time gave none.
pc::MachineConfig MachineConfigFor(const HostOptions& options);

std::string HelpText();
std::string VersionText();

// One row of the option table, as --help, the manual page (made from
// --help), the READMEs' tables and the shell's completion show it.
struct OptionDoc {
    std::string name;                // "--display"
    std::string shortForm;           // "-h", or empty
    std::string value;               // "auto|window|terminal|none"; empty: it takes none
    std::string help;                // one line, as long as it needs
    std::vector<std::string> words;  // what the shell offers for the value
    bool fileValue = false;          // the value is a file name
};
std::vector<OptionDoc> OptionDocs();
// "--name=VALUE", "--name" or "-h, --help".
std::string OptionForm(const OptionDoc& doc);
// `text` broken at spaces into lines of at most `width` (a longer word
// stands alone), each ending in a line break.
std::string WrapText(const std::string& text, size_t width);

}  // namespace host
