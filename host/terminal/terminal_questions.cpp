/*
 * Queries a terminal with one batch of escape sequences, turns the replies into a
 * TerminalCapabilities and picks a graphics mode from it. AskTerminal writes the batch, passes
 * what it reads through the key decoder, and hands each reply to ReadTerminalAnswer until the
 * device attributes arrive or time runs out. Keys typed meanwhile are collected for the caller.
 * The remaining functions work from the stored answers: sequences that put changed settings back,
 * sequences that state the background anew, and the choice of mode, with a warning when a
 * requested one looks unsupported.
 */
#include "host/terminal/terminal_questions.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "host/files/write_all.h"
#include "machine/machine.h"

namespace host {

// Terminals answer in the order asked and stay silent on queries they don't know. Nearly all
// answer DA1, so with it at the end its reply also means that no earlier answer is still to come.
std::string TerminalQuestions(bool askCellSize) {
    std::string q;
    q += "\x1bP+q524742\x1b\\";                     // XTGETTCAP RGB
    // The colour is set so that the DECRQSS after it has something to report; the closing reset
    // keeps it from tinting later output.
    q += "\x1b[38:2::1:2:3m\x1bP$qm\x1b\\\x1b[0m";  // a direct colour, read back
    q += "\x1b[?1070$p";                            // DECRQM: private registers
    q += "\x1b[?5$p";                               // DECRQM: reverse video
    // XTSMGRAPHICS reads: registers now, at most; the largest image now.
    // xterm 379 answers a read only with a third parameter.
    q += "\x1b[?1;1;0S\x1b[?1;4;0S\x1b[?2;1;0S";
    q += "\x1b]4";  // colours 0-15
    // Builds a single OSC 4 with sixteen index and question mark pairs, ";0;?;1;?" and so on.
    for (int i = 0; i < 16; ++i) q += ";" + std::to_string(i) + ";?";
    q += "\x1b\\";
    q += "\x1b]11;?\x1b\\";                             // the background
    q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";  // kitty graphics
    if (askCellSize) q += "\x1b[16t";
    q += "\x1b[c";  // DA1, last
    return q;
}

namespace {

// The numbers of "1;2;3" (a missing one as 0).
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    int value = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Stops taking digits once the value has nine: at most 99999999 * 10 + 9 = 999999999,
            // which fits an int. Further digits are dropped.
            if (value < 100000000) value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            numbers.push_back(value);
            value = 0;
            any = false;
        } else {
            // One foreign character voids the whole list, so the size checks in ReadTerminalAnswer
            // turn the reply down.
            return {};  // not a list of numbers
        }
    }
    // The last number has no semicolon after it. "1;" gives 1 and 0, while an empty text gives no
    // numbers at all.
    if (any || !text.empty()) numbers.push_back(value);
    return numbers;
}

// One channel of an X colour, "h" to "hhhh" hex digits, scaled to 8 bits.
bool Channel(const std::string& hex, uint32_t& value) {
    if (hex.empty() || hex.size() > 4) return false;
    uint32_t v = 0;
    for (char c : hex) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    // The largest value for this many digits, so full scale maps to 255 whatever the length. "8"
    // gives (8 * 255 + 7) / 15 = 136, and "8000" gives 128; adding half of max rounds to nearest.
    uint32_t max = (1u << (4 * hex.size())) - 1;
    value = (v * 255 + max / 2) / max;
    return true;
}

// "rgb:RRRR/GGGG/BBBB" as 0xRRGGBB.
bool XColour(const std::string& text, uint32_t& rgb) {
    if (text.compare(0, 4, "rgb:") != 0) return false;
    // When the first slash is missing, b takes npos directly; searching from a + 1 would wrap to 0
    // and start over at the front.
    size_t a = text.find('/', 4), b = a == std::string::npos ? a : text.find('/', a + 1);
    if (b == std::string::npos) return false;
    uint32_t r, g, bl;
    if (!Channel(text.substr(4, a - 4), r) || !Channel(text.substr(a + 1, b - a - 1), g) ||
        !Channel(text.substr(b + 1), bl))
        return false;
    rgb = r << 16 | g << 8 | bl;
    return true;
}

}  // namespace

// Returns true for the DA1 reply alone. Other replies return false even when understood; what they
// say is found in caps.
bool ReadTerminalAnswer(const std::string& reply, TerminalCapabilities& caps) {
    if (reply.size() < 3 || reply[0] != 0x1B) return false;
    // The body: between the introducer and the terminator.
    std::string body = reply.substr(2);
    // String replies may end in BEL or in ESC backslash, and both are stripped. A CSI reply has
    // neither, so its final letter stays in the body.
    if (!body.empty() && body.back() == '\a') body.pop_back();
    if (body.size() >= 2 && body[body.size() - 2] == 0x1B && body.back() == '\\') body.resize(body.size() - 2);
    switch (reply[1]) {
        case '[': {
            if (body.empty()) return false;
            char final = body.back();
            std::string params = body.substr(0, body.size() - 1);
            if (final == 'c' && !params.empty() && params[0] == '?') {
                caps.attributes = Numbers(params.substr(1));
                // Attribute 4 among the numbers means sixel: "?62;4;22c" gives 62, 4, 22 and sets
                // it.
                for (int a : caps.attributes)
                    if (a == 4) caps.sixel = true;
                caps.answered = true;
                return true;
            }
            if (final == 'y' && params.size() > 1 && params[0] == '?' && params.back() == '$') {
                // Drops the leading "?" and the trailing "$": "?1070;2$y" becomes 1070 and 2. A
                // state of 1 means set and 2 reset, which TerminalRestore and TerminalRedraw rely
                // on.
                std::vector<int> n = Numbers(params.substr(1, params.size() - 2));
                if (n.size() == 2 && n[0] == 1070) caps.privateRegisters = n[1];
                if (n.size() == 2 && n[0] == 5) caps.reverseVideo = n[1];
                return false;
            }
            if (final == 'S' && !params.empty() && params[0] == '?') {
                // XTSMGRAPHICS: item; status (0 success); values.
                std::vector<int> n = Numbers(params.substr(1));
                if (n.size() < 3 || n[1] != 0) return false;
                // Which question it answers (1 now, 4 at most) the reply does
                // not say: the first answer on registers is "now", a later
                // one "at most", as they were asked.
                if (n[0] == 1) {
                    if (caps.registers < 0)
                        caps.registers = n[2];
                    else
                        caps.maxRegisters = n[2];
                } else if (n[0] == 2 && n.size() >= 4) {
                    // Width comes before height here, the reverse of the cell size reply below.
                    caps.imageWidth = n[2];
                    caps.imageHeight = n[3];
                }
                return false;
            }
            if (final == 't') {
                std::vector<int> n = Numbers(params);
                // The reply is 6, height, width: "6;16;8t" is a cell 16 pixels high and 8 wide.
                // Zero sizes are dropped, leaving the fields as they were.
                if (n.size() == 3 && n[0] == 6 && n[1] > 0 && n[2] > 0) {
                    caps.cellHeight = n[1];
                    caps.cellWidth = n[2];
                }
            }
            return false;
        }
        case 'P': {
            if (body.compare(0, 3, "1+r") == 0) {
                // XTGETTCAP: names in hex, each "=value" when the terminal
                // has it; "RGB" is 524742.
                size_t at = body.find("524742");
                // Position 3 is right after "1+r", so the name is the first one in the reply. A
                // body of 9 characters ends with the name; the size test comes first, so body[9]
                // is read only when it exists.
                if (at == 3 && (body.size() == 9 || body[9] == '=' || body[9] == ';')) caps.directColour = true;
            } else if (body.compare(0, 3, "1$r") == 0 && !body.empty() && body.back() == 'm') {
                // A terminal that kept the direct colour reports it with colons or semicolons; one
                // that mapped it to its palette reports another form, such as 38;5.
                if (body.find("38:2") != std::string::npos || body.find("38;2") != std::string::npos)
                    caps.directColour = true;
            }
            return false;
        }
        case ']': {
            // "4;N;rgb:..." or "11;rgb:..."
            std::vector<std::string> parts;
            size_t start = 0;
            // Runs one step past the last character so that the final part, which has no semicolon
            // after it, is pushed too.
            for (size_t i = 0; i <= body.size(); ++i)
                if (i == body.size() || body[i] == ';') {
                    parts.push_back(body.substr(start, i - start));
                    start = i + 1;
                }
            uint32_t rgb;
            if (parts.size() == 2 && parts[0] == "11" && XColour(parts[1], rgb)) {
                caps.background = rgb;
                // The terminal's own spelling is kept beside the number because TerminalRedraw
                // needs the digits exactly as they came.
                caps.backgroundSpec = parts[1];
            }
            // One reply may carry several index and colour pairs. The i + 1 bound skips an index
            // without a colour, and indices outside 0 to 15 are ignored.
            if (parts.size() >= 3 && parts[0] == "4")
                for (size_t i = 1; i + 1 < parts.size(); i += 2) {
                    std::vector<int> n = Numbers(parts[i]);
                    if (n.size() == 1 && n[0] >= 0 && n[0] < 16 && XColour(parts[i + 1], rgb)) caps.palette[n[0]] = rgb;
                }
            return false;
        }
        case '_':
            // The id 31 ties the answer to the query sent in TerminalQuestions, and only an OK
            // counts; an error reply leaves kitty unset.
            if (body.compare(0, 1, "G") == 0 && body.find("i=31") != std::string::npos &&
                body.find(";OK") != std::string::npos)
                caps.kitty = true;
            return false;
    }
    return false;
}

// False means only that the questions could not be written. A timeout or the end of input still
// returns true, so whether the terminal replied must be read from caps.answered.
bool AskTerminal(int fd, TerminalKeyDecoder& decoder, TerminalCapabilities& caps, std::vector<PcKeystroke>& typed,
                 int timeoutMs) {
    struct winsize size = {};
    // Many terminals leave the pixel fields at zero. Only then is the cell size asked for by
    // escape sequence; the column and row tests also guard the divisions at the end.
    bool pixels = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0 && size.ws_col > 0 &&
                  size.ws_row > 0;
    std::string questions = TerminalQuestions(!pixels);
    if (!WriteAll(fd, questions.data(), questions.size())) return false;
    // Switched on after the write has succeeded, so the early return leaves the decoder alone.
    // Each way out of the loop passes the matching call with false.
    decoder.KeepReplies(true);
    const int64_t end = pc::SteadyNow() + timeoutMs * 1000000LL;
    while (!caps.answered) {
        int64_t now = pc::SteadyNow();
        if (now >= end) break;
        struct pollfd p = {fd, POLLIN, 0};
        // Rounds the nanoseconds left up to whole milliseconds: 300000 ns waits 1 ms. Rounding
        // down would give 0 and spin until the deadline.
        int ready = poll(&p, 1, static_cast<int>((end - now + 999999) / 1000000));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that ran out goes back to the clock check. Ready without POLLIN leaves only
        // hang-up or error flags, which would be reported again at once, so waiting on is
        // pointless.
        if (ready <= 0 || !(p.revents & POLLIN)) {
            if (ready > 0) break;  // hung up
            continue;
        }
        uint8_t buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;
        // Keys and answers arrive mixed in the same bytes; the keystrokes go to typed so that none
        // pressed during the wait is lost to the caller.
        decoder.Feed(buf, static_cast<size_t>(n), pc::SteadyNow(), typed);
        for (const std::string& reply : decoder.TakeReplies()) ReadTerminalAnswer(reply, caps);
    }
    decoder.KeepReplies(false);
    // The window size from the kernel takes precedence over a cell size in a reply. 1280 pixels
    // over 160 columns give 8; a remainder is dropped.
    if (pixels) {
        caps.cellWidth = size.ws_xpixel / size.ws_col;
        caps.cellHeight = size.ws_ypixel / size.ws_row;
    }
    return true;
}

// Needs the caps as read at the start, before the settings were changed. States other than 1 and
// 2, and an unknown register count, add nothing.
std::string TerminalRestore(const TerminalCapabilities& caps) {
    std::string out;
    if (caps.privateRegisters == 1) out += "\x1b[?1070h";
    if (caps.privateRegisters == 2) out += "\x1b[?1070l";
    if (caps.registers > 0) out += "\x1b[?1;3;" + std::to_string(caps.registers) + "S";
    return out;
}

// Each result leaves the terminal in the state it reported: the same background in two spellings,
// or reverse video flipped and put back. The list is empty when neither is possible.
std::vector<std::string> TerminalRedraw(const TerminalCapabilities& caps) {
    const std::string& spec = caps.backgroundSpec;
    if (spec.compare(0, 4, "rgb:") == 0) {
        // Each channel "XYXY" (8 bits repeated) as "XY"; else hex letters in
        // the other case.
        std::string shortForm = "rgb:", otherCase = "rgb:";
        bool repeated = true, letters = false;
        size_t start = 4;
        for (int channel = 0; channel < 3; ++channel) {
            size_t end = spec.find('/', start);
            std::string hex = spec.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // The length test must come first, since comparing from position 2 throws on a shorter
            // string. "1c1c" passes and shortens to "1c", the same colour in 8 bits.
            if (hex.size() != 4 || hex.compare(0, 2, hex, 2, 2) != 0) repeated = false;
            if (channel > 0) {
                shortForm += '/';
                otherCase += '/';
            }
            shortForm += hex.substr(0, 2);
            for (char c : hex) {
                bool lower = c >= 'a' && c <= 'f', upper = c >= 'A' && c <= 'F';
                letters = letters || lower || upper;
                // ASCII letters differ by 32 between the cases. Digits have no case, so
                // "1234/5678/9012" has no second spelling here.
                otherCase += lower ? static_cast<char>(c - 32) : upper ? static_cast<char>(c + 32) : c;
            }
            if (end == std::string::npos) {
                if (channel < 2) repeated = letters = false;  // not three channels
                break;
            }
            start = end + 1;
        }
        if (repeated || letters)
            return {"\x1b]11;" + spec + "\x1b\\", "\x1b]11;" + (repeated ? shortForm : otherCase) + "\x1b\\"};
    }
    // The last sequence sent matches the reported state: on stays on, off stays off.
    if (caps.reverseVideo == 1) return {"\x1b[?5l\x1b[?5h"};
    if (caps.reverseVideo == 2) return {"\x1b[?5h\x1b[?5l"};
    return {};
}

// ---- the choice -------------------------------------------------------------

namespace {
const struct {
    TerminalGraphics mode;
    const char* name;
} kGraphicsNames[] = {{TerminalGraphics::Auto, "auto"},
                      {TerminalGraphics::Palette, "palette"},
                      {TerminalGraphics::Sixel, "sixel"},
                      {TerminalGraphics::Kitty, "kitty"},
                      {TerminalGraphics::Cells, "cells"}};
}  // namespace

// The match is exact, case included; on false, mode keeps its value.
bool ParseTerminalGraphics(const std::string& text, TerminalGraphics& mode) {
    for (const auto& g : kGraphicsNames)
        if (text == g.name) {
            mode = g.mode;
            return true;
        }
    return false;
}

const char* TerminalGraphicsName(TerminalGraphics mode) {
    for (const auto& g : kGraphicsNames)
        if (g.mode == mode) return g.name;
    return "?";
}

// A variable set to the empty string counts as unset. The TERM prefixes also match longer names
// such as "tmux-256color", which helps where the other two variables were not passed on, as over
// ssh.
bool InsideMultiplexer() {
    const char* tmux = getenv("TMUX");
    const char* sty = getenv("STY");
    const char* term = getenv("TERM");
    if ((tmux && *tmux) || (sty && *sty)) return true;
    return term && (strncmp(term, "tmux", 4) == 0 || strncmp(term, "screen", 6) == 0);
}

// Auto picks by capability and gives no warning. A mode asked for by name is returned even when
// the answers speak against it, with the reason in warning.
TerminalGraphics ChooseTerminalGraphics(TerminalGraphics asked, const TerminalCapabilities& caps,
                                        const GraphicsSetting& setting, std::string& warning) {
    warning.clear();
    bool palette = caps.sixel && caps.SharedRegisters() && caps.CanHave256Registers();
    // A frame holds up to 107 colours, more when it tore: fewer registers
    // than 256 said would show some of them wrong.
    bool registersSaid = caps.registers >= 0 || caps.maxRegisters >= 0;
    // A terminal that says nothing about its registers is given the benefit of the doubt; one that
    // states a count must be able to reach 256.
    bool sixel = caps.sixel && (!registersSaid || caps.CanHave256Registers());
    if (asked == TerminalGraphics::Auto) {
        // Comes before the capability tests, so inside a multiplexer Auto uses cells whatever the
        // terminal answered.
        if (setting.multiplexer) return TerminalGraphics::Cells;
        if (palette && !setting.tearingBus) return TerminalGraphics::Palette;
        if (caps.kitty) return TerminalGraphics::Kitty;
        if (sixel) return TerminalGraphics::Sixel;
        return TerminalGraphics::Cells;
    }
    if (asked == TerminalGraphics::Sixel || asked == TerminalGraphics::Kitty) {
        // The tests run from general to specific and the first that holds is reported, so a silent
        // terminal is not blamed for lacking one feature.
        std::string denied;
        if (!caps.answered)
            denied = "the terminal did not answer its questions";
        else if (asked == TerminalGraphics::Kitty && !caps.kitty)
            denied = "the terminal did not answer the kitty graphics query";
        else if (asked == TerminalGraphics::Sixel && !caps.sixel)
            denied = "the terminal does not say it shows sixel images";
        else if (asked == TerminalGraphics::Sixel && !sixel)
            denied = "the terminal has " + std::to_string(std::max(caps.registers, caps.maxRegisters)) +
                     " colour registers, fewer than a frame may need";
        if (!denied.empty())
            warning = std::string("--terminal-graphics=") + TerminalGraphicsName(asked) + ": " + denied +
                      "; trying it all the same";
    }
    if (asked == TerminalGraphics::Palette) {
        std::string denied;
        if (!caps.answered)
            denied = "the terminal did not answer its questions";
        else if (!caps.sixel)
            denied = "the terminal does not say it shows sixel images";
        else if (!caps.SharedRegisters())
            denied = "the terminal's sixel colour registers cannot be shared (DECRQM ?1070)";
        else if (!caps.CanHave256Registers())
            denied = "the terminal does not say it has 256 colour registers";
        if (!denied.empty()) warning = "--terminal-graphics=palette: " + denied + "; trying it all the same";
        // Assigned last, so on a tearing bus this message replaces a denial from above; one
        // warning at most is returned.
        if (setting.tearingBus)
            warning =
                "--terminal-graphics=palette: the colour registers hold one colour for the whole picture, "
                "so --bus=xt's colour changes within a frame are not shown";
    }
    return asked;
}

}  // namespace host
