#include "host/launcher/options.h"

#include <ctype.h>
#include <sys/stat.h>
#include <time.h>

#include "host/files/files.h"
#include "host/files/utf8.h"
#include "host/launcher/version.h"
#include "host/record/recording_format.h"
#include "host/screen/keymap.h"

namespace host {

namespace {

bool ParseHexByte(const std::string& text, uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    unsigned v = 0;
    for (char c : text) {
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + static_cast<unsigned>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
    }
    value = static_cast<uint8_t>(v);
    return true;
}

bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (!isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= limit;
}

bool ParseTimeOfDay(const std::string& text, int64_t& ticks) {
    // HH:MM:SS or HH:MM:SS.cc
    if (text.size() != 8 && text.size() != 11) return false;
    if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return false;
    uint64_t h, m, s, cc = 0;
    if (!ParseUnsigned(text.substr(0, 2), 23, h) || !ParseUnsigned(text.substr(3, 2), 59, m) ||
        !ParseUnsigned(text.substr(6, 2), 59, s))
        return false;
    if (text.size() == 11 && !ParseUnsigned(text.substr(9, 2), 99, cc)) return false;
    ticks = static_cast<int64_t>(h * 3600 + m * 60 + s) * pc::kTicksPerSecond +
            static_cast<int64_t>(cc) * (pc::kTicksPerSecond / 100);
    return true;
}

}  // namespace

bool ParseKeyList(const std::string& list, std::vector<pc::ScriptedKey>& keys, std::string& error,
                  const std::string& name) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t colon = list.find(':', pos);
        if (colon == std::string::npos) {
            error = "bad entry '" + list.substr(pos) + "' in " + name + " (expected SECONDS:KEY)";
            return false;
        }
        std::string seconds = list.substr(pos, colon - pos);
        // KEY: a single character (which may itself be a comma), or a name.
        size_t start = colon + 1;
        size_t end;
        if (start + 1 == list.size() || (start + 1 < list.size() && list[start + 1] == ','))
            end = start + 1;
        else
            end = list.find(',', start) == std::string::npos ? list.size() : list.find(',', start);
        std::string key = list.substr(start, end - start);
        pc::ScriptedKey scripted{};
        if (!ParseSeconds(seconds, scripted.time)) {
            error = "bad time '" + seconds + "' in " + name + " (expected seconds, such as 2.5)";
            return false;
        }
        bool found = false;
        if (key.size() == 1 && key[0] >= 0x20 && key[0] < 0x7F) {
            scripted.character = static_cast<uint8_t>(key[0]);
            scripted.scan = 0;
            found = true;
        } else {
            NamedKey named;
            if (NamedKeyFromLauncherName(key, named)) {
                PcKeystroke stroke = KeystrokeFor(named);
                scripted.character = stroke.character;
                scripted.scan = stroke.scan;
                found = true;
            }
        }
        if (!found) {
            error = "bad key '" + key + "' in " + name +
                    " (a printable character, ESC, ENTER, SPACE, F1 to F10, UP, DOWN, LEFT or RIGHT)";
            return false;
        }
        keys.push_back(scripted);
        if (end >= list.size()) break;
        pos = end + 1;
        if (pos == list.size()) {
            error = name + " ends with a comma";
            return false;
        }
    }
    return true;
}

namespace {

// What one option's row sees while it is applied: the value typed (after =
// or as the next word), and the options so far.
struct OptionContext {
    HostOptions& o;
    std::string name;   // the option's full name, even when typed as a prefix
    std::string value;  // empty for options that take none
    std::string& error;
    std::vector<std::string> given;  // full names seen so far, in order
    const OptionNamer* namer = nullptr;

    // An option as the messages name it: the caller's word for it.
    std::string Named(const std::string& option) const { return namer && *namer ? (*namer)(option) : option; }
    bool Bad(const std::string& expected) {
        error = "bad value '" + value + "' for " + Named(name) + " (" + expected + ")";
        return false;
    }
    bool Given(const char* option) const {
        for (const std::string& g : given)
            if (g == option) return true;
        return false;
    }
};

bool ParseRecordTime(OptionContext& c, std::optional<TimeSpec>& time) {
    TimeSpec spec;
    std::string forms;
    if (!ParseTimeSpec(c.value, spec, forms)) return c.Bad(forms);
    if (&time == &c.o.record.length && spec.value == 0) return c.Bad("a length of more than 0");
    time = spec;
    return true;
}

// What the recording options ask for, once they are all read: a format
// that the file's name gives, a rate it plays, one way of choosing the span.
bool CheckRecording(OptionContext& c) {
    const HostOptions& o = c.o;
    if (o.record.path.empty()) {
        for (const char* recording : {"--record-format", "--record-fps", "--record-scale", "--record-quality",
                                      "--record-from", "--record-for", "--record-cycle"})
            if (c.Given(recording)) {
                c.error = std::string(recording) + " needs --record=FILE";
                return false;
            }
        return true;
    }
    RecordingFormat format;
    if (!RecordingFormatOf(o.record.path, o.record.format, format, c.error)) return false;
    const RecordingFormatInfo& info = InfoOf(format);
    if (o.record.fps > info.maxFps) {
        c.error = "bad value '" + std::to_string(o.record.fps) + "' for --record-fps (" + info.name + " takes 1 to " +
                  std::to_string(info.maxFps) + " frames a second)";
        return false;
    }
    if (o.record.share) {
        if (format != RecordingFormat::Mp4) {
            c.error = std::string("--record-quality=share writes H.264 in an MP4, not ") + info.name +
                      " (record a .mp4 file)";
            return false;
        }
        // Chroma at half size must never mix two of our pixels: an even
        // scale, at least 960 wide.
        if (c.Given("--record-scale") && (o.record.scale % 2 != 0 || o.record.scale < 4)) {
            c.error = "--record-quality=share takes an even --record-scale of 4 or more (default 4: 1280 wide)";
            return false;
        }
        if (!c.Given("--record-scale")) c.o.record.scale = 4;
    }
    if (o.record.cycle && (o.record.from || o.record.length)) {
        c.error = "--record-cycle chooses its own span: leave out --record-from and --record-for";
        return false;
    }
    // Standard output, a pipe or a device is written where it is, and
    // cannot be gone back into.
    std::string target, unresolved;
    if (info.needsFile && ResolveOutputPath(o.record.path, target, unresolved) && IsSpecialFile(target)) {
        c.error = std::string("--record: ") + info.name + " is finished by going back into the file, and '" +
                  o.record.path + "' is written in place, as a pipe or device is (record .mkv or .webm there)";
        return false;
    }
    return true;
}

struct OptionRow {
    const char* name;
    // The value as --help shows it ("N", "auto|window|terminal|none");
    // null for an option that takes none.
    const char* value;
    // Its line in --help, and so in the manual page, the READMEs' tables
    // and the shell's completion, all made from these rows.
    const char* help;
    // What the shell offers after --name=: words apart by spaces, or FILE
    // for file names; null for the words of a value written a|b|c, if any.
    const char* completion;
    bool (*apply)(OptionContext& c);  // false with c.error set to refuse
};

// The launcher's options, in the order --help lists them; adding one is
// adding a row (then `make docs` writes the READMEs' tables anew). A value
// is typed as --name=VALUE or --name VALUE; any unambiguous prefix of a
// name will do.
const OptionRow kOptionRows[] = {
    {"--display", "auto|window|terminal|none",
     "where to show it: a desktop window, the terminal, or nothing; auto (the default) takes the window when a "
     "display server is reachable, else the terminal when standard output is one",
     nullptr,
     [](OptionContext& c) {
         for (DisplayKind d : {DisplayKind::Auto, DisplayKind::Window, DisplayKind::Terminal, DisplayKind::None})
             if (c.value == DisplayName(d)) {
                 c.o.display = d;
                 return true;
             }
         return c.Bad("auto, window, terminal or none");
     }},
    {"--colors", "24bit|256|16",
     "the terminal's colours (default: 24-bit when COLORTERM says truecolor or 24bit or the terminal says so when "
     "asked, else 256 or 16 as terminfo says; a terminal without colours is refused)",
     nullptr,
     [](OptionContext& c) {
         if (c.value != "24bit" && c.value != "256" && c.value != "16") return c.Bad("24bit, 256 or 16");
         c.o.colors = c.value;
         return true;
     }},
    {"--terminal-graphics", "auto|palette|sixel|kitty|cells",
     "how the terminal shows the picture: palette draws it once as a sixel image whose colour registers are the "
     "DAC, recoloured at each retrace (xterm -ti vt340); sixel and kitty send each frame whole as an image (mlterm, "
     "foot, WezTerm, konsole; kitty, Ghostty), one a DA1 answer, dropping the frames between; cells in half blocks; "
     "auto (the default) takes palette, kitty, sixel or cells, the first the terminal says it can do (not palette "
     "with --bus=xt), and cells inside tmux or screen",
     nullptr,
     [](OptionContext& c) {
         TerminalGraphics mode;
         if (!ParseTerminalGraphics(c.value, mode)) return c.Bad("auto, palette, sixel, kitty or cells");
         c.o.terminalGraphics = mode;
         return true;
     }},
    {"--scale", "N", "window size 320N x 240N, N from 1 to 16 (default: the largest that fits the screen)", nullptr,
     [](OptionContext& c) {
         uint64_t scale = 0;
         if (!ParseUnsigned(c.value, 16, scale) || scale < 1) return c.Bad("a whole number from 1 to 16");
         c.o.window.scale = static_cast<int>(scale);
         return true;
     }},
    {"--fullscreen", nullptr,
     "start the window full screen (in the window: Alt+Enter or F11 toggles full screen, F12 or Print Screen "
     "saves a picture of the screen)",
     nullptr, [](OptionContext& c) { return c.o.window.fullscreen = true; }},
    {"--clock", "real|virtual",
     "real time, or virtual time that moves only while the program waits and jumps from one change to the next "
     "(default: virtual when the display is none; virtual alone means the display none)",
     nullptr,
     [](OptionContext& c) {
         if (c.value != "real" && c.value != "virtual") return c.Bad("real or virtual");
         c.o.clock = c.value == "real" ? ClockKind::Real : ClockKind::Virtual;
         return true;
     }},
    {"--time", "HH:MM:SS[.cc]", "the time of day at start (default: local time)", nullptr,
     [](OptionContext& c) {
         if (!ParseTimeOfDay(c.value, c.o.machine.startTimeOfDay)) return c.Bad("HH:MM:SS or HH:MM:SS.cc");
         return c.o.timeGiven = true;
     }},
    {"--keys", "LIST",
     "scripted key presses, SECONDS:KEY,...; KEY is one printable character or ESC, ENTER, SPACE, F1-F10, UP, "
     "DOWN, LEFT, RIGHT",
     nullptr, [](OptionContext& c) { return ParseKeyList(c.value, c.o.machine.keys, c.error, c.Named("--keys")); }},
    {"--adapter", "NAME",
     "vga (default), vga-mono, mcga, mcga-mono, ega, cga, mda, none, or no-dcc (a BIOS without the display "
     "combination function)",
     "vga vga-mono mcga mcga-mono ega cga mda none no-dcc",
     [](OptionContext& c) {
         static const struct {
             const char* name;
             uint8_t code;
         } adapters[] = {{"vga", 0x08}, {"vga-mono", 0x07}, {"mcga", 0x0C}, {"mcga-mono", 0x0B},
                         {"ega", 0x04}, {"cga", 0x02},      {"mda", 0x01},  {"none", 0x00}};
         c.o.machine.hasDisplayCombination = true;
         for (const auto& a : adapters)
             if (c.value == a.name) {
                 c.o.machine.displayCode = a.code;
                 return true;
             }
         if (c.value == "no-dcc") {
             c.o.machine.hasDisplayCombination = false;
             c.o.machine.displayCode = 0x08;
             return true;
         }
         return c.Bad("vga, vga-mono, mcga, mcga-mono, ega, cga, mda, none or no-dcc");
     }},
    {"--model", "HEX", "ROM model byte at F000:FFFE (default FC)", nullptr,
     [](OptionContext& c) {
         if (!ParseHexByte(c.value, c.o.machine.model)) return c.Bad("a hex byte from 00 to FF, such as FC");
         return true;
     }},
    {"--bus", "instant|fast|at|xt",
     "how long the palette upload's port accesses take: no time (instant, the default), or as on a 33 MHz 386 "
     "(fast), an 8 MHz 286 AT (at) or a 4.77 MHz 8088 XT (xt); on a slow bus a long upload is still running when "
     "the beam draws the top of the picture, which then tears",
     nullptr,
     [](OptionContext& c) {
         if (!ParseBus(c.value, c.o.machine.bus)) return c.Bad(BusNames());
         return true;
     }},
    {"--start-mode", "HEX", "video mode at start (default 3)", nullptr,
     [](OptionContext& c) {
         uint8_t mode = 0;
         bool known = ParseHexByte(c.value, mode) && (mode <= 0x07 || (mode >= 0x0D && mode <= 0x13));
         if (!known) return c.Bad("a BIOS video mode in hex: 0 to 7 or D to 13");
         c.o.machine.startMode = mode;
         return true;
     }},
    {"--palette-loading", "on|off", "BIOS default palette loading at start (default on)", nullptr,
     [](OptionContext& c) {
         if (c.value != "on" && c.value != "off") return c.Bad("on or off");
         c.o.machine.paletteLoading = c.value == "on";
         return true;
     }},
    {"--scramble", nullptr, "start with a noisy DAC and palette registers", nullptr,
     [](OptionContext& c) { return c.o.machine.scramble = true; }},
    {"--snapshot", "FRAME:FILE",
     "save the screen at that frame (vertical retraces since start): .txt for text screens, .png for the "
     "picture (indexed, the DAC as its palette; RGB for a frame that tore); may repeat",
     nullptr,
     [](OptionContext& c) {
         size_t colon = c.value.find(':');
         uint64_t frame = 0;
         if (colon == std::string::npos || !ParseUnsigned(c.value.substr(0, colon), 4000000000u, frame))
             return c.Bad("FRAME:FILE, FRAME a whole number of frames");
         std::string path = c.value.substr(colon + 1);
         std::string extension = ExtensionOf(path);
         if (extension != ".txt" && extension != ".png") return c.Bad("FILE must end in .txt or .png");
         c.o.snapshots.push_back(Snapshot{static_cast<uint32_t>(frame), path});
         return true;
     }},
    {"--trace", "FILE", "write every machine call as JSON Lines (t in us, frame, ev)", "FILE",
     [](OptionContext& c) {
         if (c.value.empty()) return c.Bad("a file name");
         c.o.tracePath = c.value;
         return true;
     }},
    {"--state", "FILE", "write the video state at the end and at the start, the exit code and the keys left, as JSON",
     "FILE",
     [](OptionContext& c) {
         if (c.value.empty()) return c.Bad("a file name");
         c.o.statePath = c.value;
         return true;
     }},
    {"--limit", "SECONDS|none",
     "stop a run after that much machine time (default with the display none: once its snapshots and the span of "
     "--record-for or --record-cycle are done, else 600)",
     "none",
     [](OptionContext& c) {
         c.o.limitGiven = true;
         if (c.value == "none") {
             c.o.limit = -1;
             return true;
         }
         if (!ParseSeconds(c.value, c.o.limit)) return c.Bad("seconds of machine time, such as 60 or 2.5, or none");
         return true;
     }},
    {"--speed", "F",
     "machine time runs at F times real time, F a power of two from 1/8 to 8, written 1/8 or 0.125 (real clock "
     "only; default 1)",
     "1/8 1/4 1/2 1 2 4 8",
     [](OptionContext& c) {
         if (!ParseSpeed(c.value.c_str(), c.o.machine.speedLog2))
             return c.Bad("a power of two from 1/8 to 8: 1/8, 1/4, 1/2, 1, 2, 4, 8 or 0.125, 0.25, 0.5");
         return true;
     }},
    {"--paused", nullptr,
     "start paused on the first frame (with --start-at, on the first frame from its moment); Pause or Ctrl-] p "
     "goes on. Not with --display=none",
     nullptr, [](OptionContext& c) { return c.o.paused = true; }},
    {"--color-table", nullptr,
     "show the colour table from the start (hidden by default; Menu in the window, Ctrl-] c in the terminal "
     "shows and hides it)",
     nullptr, [](OptionContext& c) { return c.o.colorTable = true; }},
    {"--start-at", "TIME",
     "run in virtual time up to TIME (seconds since power-on such as 12.5, or a frame such as 700f), showing "
     "nothing, then on by the run's clock (real time with a display); also for --snapshot and --record runs. A "
     "key wait before TIME takes the next --keys entry due before it, else Space",
     nullptr,
     [](OptionContext& c) {
         std::string problem;
         if (!ParseTimeSpec(c.value, c.o.startAt, problem)) return c.Bad(problem);
         return c.o.startAtGiven = true;
     }},
    {"--record", "FILE",
     "record the picture from its first visible colours on; the extension (in any case) chooses the format, all "
     "of them lossless: .gif, .mp4 (H.264 RGB, a regular file only: it is not written fragmented), .webm (VP9), .mkv "
     "(FFV1), .png or .apng (animated PNG)",
     "FILE",
     [](OptionContext& c) {
         if (c.value.empty()) return c.Bad("a file name, such as wave.gif");
         c.o.record.path = c.value;
         return true;
     }},
    {"--record-format", "gif|mp4|webm|mkv|apng",
     "the recording's format, for a name without an extension (/dev/stdout); it must agree with the extension "
     "when there is one",
     nullptr,
     [](OptionContext& c) {
         RecordingFormat format;
         if (!ParseRecordingFormat(c.value, format)) return c.Bad(RecordingFormatNames());
         c.o.record.format = c.value;
         return true;
     }},
    // The rate's limit depends on the format: CheckRecording knows it.
    {"--record-fps", "N",
     "sample N frames a second of machine time, 1 to 70 (GIF 1 to 50); default: every retrace, 70.086 a second "
     "(GIF 50)",
     nullptr,
     [](OptionContext& c) {
         uint64_t n = 0;
         if (!ParseUnsigned(c.value, 1000, n) || n < 1)
             return c.Bad("frames per second, a whole number from 1 to 70 (GIF 50)");
         c.o.record.fps = static_cast<int>(n);
         return true;
     }},
    {"--record-scale", "N", "enlarge the recording N times, 1 to 8 (default 1)", nullptr,
     [](OptionContext& c) {
         uint64_t n = 0;
         if (!ParseUnsigned(c.value, 8, n) || n < 1) return c.Bad("a whole number from 1 to 8");
         c.o.record.scale = static_cast<int>(n);
         return true;
     }},
    {"--record-quality", "lossless|share",
     "lossless (the default): every frame the screen exactly; share (MP4 only): H.264 in 4:2:0, High profile, "
     "enlarged 4 times (1280 x 960) so that no chroma sample mixes two pixels, small enough to post",
     "lossless share",
     [](OptionContext& c) {
         if (c.value != "lossless" && c.value != "share") return c.Bad("lossless or share");
         c.o.record.share = c.value == "share";
         return true;
     }},
    {"--record-from", "TIME",
     "start at that moment (TIME: seconds since power-on, such as 12.5, or a frame number, such as 700f: the "
     "snapshot of that frame), or at --start-at when that is later",
     nullptr, [](OptionContext& c) { return ParseRecordTime(c, c.o.record.from); }},
    {"--record-for", "TIME",
     "record that long (seconds, or a number of frames with f, counted in retraces at any --record-fps), then end "
     "the run; a run stopped before keeps what it recorded and says how much",
     nullptr, [](OptionContext& c) { return ParseRecordTime(c, c.o.record.length); }},
    {"--record-cycle", nullptr,
     "record one whole cycle of the animation, from the second on, that loops without a seam; then end the run "
     "(it starts where the emblem is lit)",
     nullptr, [](OptionContext& c) { return c.o.record.cycle = true; }},
    {"--aspect", "1:1|4:3",
     "picture shape: 4:3 repeats rows as a monitor shows them (320 x 200 becomes 320 x 240); default 1:1 for "
     "--snapshot, 4:3 for F12 and --record",
     nullptr,
     [](OptionContext& c) {
         Aspect aspect;
         if (!ParseAspect(c.value, aspect)) return c.Bad("1:1 or 4:3");
         c.o.aspect = aspect;
         return true;
     }},
    {"--help", nullptr, "this text", nullptr, [](OptionContext& c) { return c.o.help = true; }},
    {"--version", nullptr, "the version", nullptr, [](OptionContext& c) { return c.o.version = true; }},
};

// The one-letter forms: -h and -V.
const char* ShortFormOf(const char* name) {
    if (std::string(name) == "--help") return "-h";
    if (std::string(name) == "--version") return "-V";
    return nullptr;
}

// The row a typed name means: the one spelled so, else the only one it
// begins. Null with a message when there is none or more than one.
const OptionRow* FindOption(const std::string& typed, const std::string& arg, std::string& error) {
    std::vector<const OptionRow*> begun;
    for (const OptionRow& row : kOptionRows) {
        if (typed == row.name) return &row;
        if (std::string(row.name).compare(0, typed.size(), typed) == 0) begun.push_back(&row);
    }
    if (begun.size() == 1) return begun[0];
    if (begun.empty()) {
        error = "unknown option '" + arg + "' (see palwave --help)";
    } else {
        error = "option '" + typed + "' is ambiguous (";
        for (size_t k = 0; k < begun.size(); ++k) error += std::string(k ? ", " : "") + begun[k]->name;
        error += ")";
    }
    return nullptr;
}

bool HasOwnEnd(const HostOptions& o) {
    return !o.snapshots.empty() || (!o.record.path.empty() && (o.record.length || o.record.cycle));
}

// Checks that hold between options, once they are all read.
bool CheckTogether(OptionContext& c) {
    HostOptions& o = c.o;
    if (!CheckRecording(c)) return false;
    // The virtual clock runs faster than a person can watch: asked for on
    // its own it means no display.
    if (o.clock == ClockKind::Virtual && o.display == DisplayKind::Auto) o.display = DisplayKind::None;
    if (o.clock == ClockKind::Virtual && o.display != DisplayKind::None) {
        c.error = std::string("--clock=virtual cannot be shown in a ") + DisplayName(o.display) +
                  "; use it with --display=none";
        return false;
    }
    if (o.clock == ClockKind::Default) o.clock = o.display == DisplayKind::None ? ClockKind::Virtual : ClockKind::Real;
    if (c.Given("--speed") && o.clock == ClockKind::Virtual) {
        c.error = c.Named("--speed") + " sets the pace of the real clock; the virtual clock has none (use " +
                  (c.Named("--clock") == "--clock" ? "--clock=real or a display" : "the real clock") + ")";
        return false;
    }
    if (o.paused && o.display == DisplayKind::None) {
        c.error = "--paused needs a display to go on from; not with --display=none";
        return false;
    }
    o.machine.realClock = o.clock == ClockKind::Real;
    o.machine.seekUntil = o.startAtGiven ? o.startAt.Ticks() : 0;
    // A run with no display stops on its own once the snapshots and the
    // span it was asked for are done; only a run without an end of its own
    // is given one.
    if (!o.limitGiven && o.display == DisplayKind::None && !HasOwnEnd(o)) o.limit = 600 * pc::kTicksPerSecond;
    return true;
}

bool ParseArguments(const std::vector<std::string>& args, HostOptions& o, std::string& error,
                    const OptionNamer& namer) {
    OptionContext c{o, "", "", error, {}, &namer};
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        std::string typed, value;
        bool hasValue = false;
        const OptionRow* shortForm = nullptr;
        for (const OptionRow& row : kOptionRows)
            if (ShortFormOf(row.name) && arg == ShortFormOf(row.name)) shortForm = &row;
        if (shortForm) {
            typed = shortForm->name;
        } else if (arg.compare(0, 2, "--") == 0) {
            size_t eq = arg.find('=');
            typed = arg.substr(0, eq);
            hasValue = eq != std::string::npos;
            if (hasValue) value = arg.substr(eq + 1);
        } else {
            break;  // the first word of the program's command line
        }
        const OptionRow* row = FindOption(typed, arg, error);
        if (!row) return false;
        c.name = row->name;
        const bool takesValue = row->value != nullptr;
        if (takesValue && !hasValue) {
            if (i + 1 == args.size()) {
                error = c.name + " needs a value (" + c.name + "=VALUE or " + c.name + " VALUE)";
                return false;
            }
            value = args[++i];
        } else if (!takesValue && hasValue) {
            error = c.name + " takes no value (got '" + arg + "')";
            return false;
        }
        c.value = value;
        if (!row->apply(c)) return false;
        c.given.push_back(c.name);
    }
    std::string tail;
    for (; i < args.size(); ++i) tail += " " + args[i];
    if (tail.size() > 126) {
        error = "the program arguments make a command tail of " + std::to_string(tail.size()) +
                " characters; DOS allows at most 126";
        return false;
    }
    o.machine.commandTail = tail;
    return CheckTogether(c);
}

}  // namespace

bool ParseSpeed(const char* text, int& log2) {
    // A fraction "1/8" or a decimal "0.125" (or "2", "2.0"): its value must
    // be a power of two from 1/8 to 8.
    uint64_t num = 0, den = 1;
    const char* p = text;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (++digits > 9)
            return false;
        else
            num = num * 10 + static_cast<uint64_t>(*p - '0');
    if (digits == 0 && *p != '.') return false;
    if (*p == '/') {
        if (digits == 0) return false;
        den = 0;
        int denDigits = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            if (++denDigits > 9)
                return false;
            else
                den = den * 10 + static_cast<uint64_t>(*p - '0');
        if (denDigits == 0 || den == 0) return false;
    } else if (*p == '.') {
        int fraction = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            if (++fraction > 9) return false;
            num = num * 10 + static_cast<uint64_t>(*p - '0');
            den *= 10;
        }
        if (fraction == 0) return false;
    }
    if (*p != 0) return false;
    for (int k = pc::kSlowestSpeedLog2; k <= pc::kFastestSpeedLog2; ++k) {
        bool equal = k >= 0 ? num == den << k : num << -k == den;
        if (equal) {
            log2 = k;
            return true;
        }
    }
    return false;
}

bool ParseBus(const std::string& name, pc::Bus& bus) {
    for (pc::Bus b : pc::kBuses)
        if (name == pc::CostsOf(b).name) {
            bus = b;
            return true;
        }
    return false;
}

std::string BusNames() {
    std::string out;
    for (pc::Bus b : pc::kBuses) out += (out.empty() ? "" : "|") + std::string(pc::CostsOf(b).name);
    return out;
}

// Messages quote what was typed; a control character in it would break the
// one-line message or drive the terminal, so it is shown as an escape, as
// the locale reads the bytes.
std::string Printable(const std::string& text) { return EscapeForMessage(text, LocaleIsUtf8()); }

const char* DisplayName(DisplayKind display) {
    switch (display) {
        case DisplayKind::Auto: return "auto";
        case DisplayKind::Window: return "window";
        case DisplayKind::Terminal: return "terminal";
        case DisplayKind::None: return "none";
    }
    return "?";
}

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error,
                      const OptionNamer& namer) {
    if (ParseArguments(args, o, error, namer)) return true;
    error = Printable(error);
    return false;
}

namespace {

int64_t LocalTimeOfDay() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * pc::kTicksPerSecond +
           static_cast<int64_t>(now.tv_nsec / 10000000) * (pc::kTicksPerSecond / 100);
}

}  // namespace

pc::MachineConfig MachineConfigFor(const HostOptions& options) {
    pc::MachineConfig config = options.machine;
    if (!options.timeGiven) config.startTimeOfDay = LocalTimeOfDay();
    return config;
}

std::string VersionText() { return std::string("palwave ") + kVersion + "\n"; }

std::vector<OptionDoc> OptionDocs() {
    std::vector<OptionDoc> docs;
    for (const OptionRow& row : kOptionRows) {
        OptionDoc doc;
        doc.name = row.name;
        doc.shortForm = ShortFormOf(row.name) ? ShortFormOf(row.name) : "";
        doc.value = row.value ? row.value : "";
        doc.help = row.help;
        std::string words;
        if (row.completion) {
            words = row.completion;
        } else if (doc.value.find('|') != std::string::npos) {
            // The lower-case words of a|b|c; SECONDS|none offers none.
            for (char ch : doc.value) words += ch == '|' ? ' ' : ch;
        }
        doc.fileValue = words == "FILE";
        size_t pos = 0;
        while (!doc.fileValue && pos < words.size()) {
            size_t end = words.find(' ', pos);
            if (end == std::string::npos) end = words.size();
            std::string word = words.substr(pos, end - pos);
            if (!word.empty() && !isupper(static_cast<unsigned char>(word[0]))) doc.words.push_back(word);
            pos = end + 1;
        }
        docs.push_back(doc);
    }
    return docs;
}

std::string OptionForm(const OptionDoc& doc) {
    std::string form = doc.shortForm.empty() ? "" : doc.shortForm + ", ";
    form += doc.name;
    if (!doc.value.empty()) form += "=" + doc.value;
    return form;
}

std::string WrapText(const std::string& text, size_t width) {
    std::vector<std::string> lines(1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty()) continue;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

namespace {

// --help's columns: the option from the third, its text from the 27th, no
// line longer than 79.
constexpr size_t kHelpIndent = 2, kHelpText = 26, kHelpWidth = 79;

const char kHelpHead[] = R"(Usage: palwave [OPTIONS] [--] [PROGRAM ARGUMENTS]

Runs the Palette_Wave colour demonstration on an emulated VGA PC.
The first word that is not an option (or everything after --) is handed
to the program as its DOS command line. An option's value may follow it
after = or as the next word (--scale=2 or --scale 2), and a long option
may be shortened to any prefix that names only it (--disp=none).

Program arguments (as on DOS):
  Ln      tile colouring: 0 no tiles, 1 left to right, 2 to the centre,
          3 to the outside, 4 static black, 5 static light grey, 6-8 as 1-3
          across the whole screen (default 1)
  Wn      wait n x 16 ms after each step, 0 to 10 (default 0)
  D       skip the title screens;  Dn  also stop after about n seconds
  S / Sn  slow palette upload on (S, S1) or off (S0)
  ?       the help screen

)";

const char kHelpTail[] = R"(
The launcher's own keys, which the program never sees (the PC keyboard
never delivers them to a program):
  window    (and the web page) Pause: pause / go on
            Scroll Lock: one frame, then paused
            Shift+Scroll Lock: to the next animation step, then paused
            Ctrl+F11 / Ctrl+F12: slower / faster
            Menu or Shift+F11: the colour table, status line and pointer
            Shift+Menu or Shift+F12: the list of these keys
  terminal  Ctrl-] and a letter: p pause, f one frame, s the next animation
            step, - and + slower and faster, c the colour table (it needs
            99 x 26), h the list; Ctrl-] never reaches the program
  ESC ends a paused run as it ends a running one.

Ctrl-C, SIGINT, SIGTERM, SIGHUP and closing the window end the run as ESC
does: the video state is restored and the exit status is 0. A SIGINT or
SIGHUP ignored when palwave starts (nohup) stays ignored. The stop comes at
once even while an output waits on a pipe that its reader does not read:
what it takes at once is written, one line names each output cut short,
and the exit status is 1.

Exit status: the program's own exit code (0); 1 when the launcher could not
write a file or standard output (or a stop cut one short), or open the
display asked for, or lost it;
2 for a bad option, two outputs of one file, or when --display=auto finds
neither a display server nor a terminal; 3 when the program waits for a key
that no --keys entry will give; 124 when --limit ended the run.
)";

}  // namespace

std::string HelpText() {
    std::string text = kHelpHead;
    text += "Launcher options:\n";
    const std::string margin(kHelpText, ' ');
    for (const OptionDoc& doc : OptionDocs()) {
        std::string form = std::string(kHelpIndent, ' ') + OptionForm(doc);
        std::string wrapped = WrapText(doc.help, kHelpWidth - kHelpText);
        // The text begins beside the option when two spaces fit, else below it.
        if (form.size() + 2 <= kHelpText)
            text += form + std::string(kHelpText - form.size(), ' ');
        else
            text += form + "\n" + margin;
        for (size_t pos = 0, line = 0; pos < wrapped.size(); ++line) {
            size_t end = wrapped.find('\n', pos);
            text += (line ? margin : "") + wrapped.substr(pos, end + 1 - pos);
            pos = end + 1;
        }
    }
    return text + kHelpTail;
}

}  // namespace host
