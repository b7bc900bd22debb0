#include "host/keymap.h"

#include <stdlib.h>

#include "host/font.h"

namespace host {

namespace {

struct NamedEntry {
    NamedKey key;
    uint8_t character;
    uint8_t scan;
    const char* domName;
};

// Scan codes of an AT keyboard as the BIOS reports them (F11 and F12 as
// the enhanced keyboard's BIOS does).
const NamedEntry kNamed[] = {
    {NamedKey::Escape, 27, 0x01, "Escape"},  {NamedKey::Enter, 13, 0x1C, "Enter"},
    {NamedKey::Backspace, 8, 0x0E, "Backspace"}, {NamedKey::Tab, 9, 0x0F, "Tab"},
    {NamedKey::F1, 0, 0x3B, "F1"},   {NamedKey::F2, 0, 0x3C, "F2"},   {NamedKey::F3, 0, 0x3D, "F3"},
    {NamedKey::F4, 0, 0x3E, "F4"},   {NamedKey::F5, 0, 0x3F, "F5"},   {NamedKey::F6, 0, 0x40, "F6"},
    {NamedKey::F7, 0, 0x41, "F7"},   {NamedKey::F8, 0, 0x42, "F8"},   {NamedKey::F9, 0, 0x43, "F9"},
    {NamedKey::F10, 0, 0x44, "F10"}, {NamedKey::F11, 0, 0x85, "F11"}, {NamedKey::F12, 0, 0x86, "F12"},
    {NamedKey::Up, 0, 0x48, "ArrowUp"},       {NamedKey::Down, 0, 0x50, "ArrowDown"},
    {NamedKey::Left, 0, 0x4B, "ArrowLeft"},   {NamedKey::Right, 0, 0x4D, "ArrowRight"},
    {NamedKey::Home, 0, 0x47, "Home"},        {NamedKey::End, 0, 0x4F, "End"},
    {NamedKey::PageUp, 0, 0x49, "PageUp"},    {NamedKey::PageDown, 0, 0x51, "PageDown"},
    {NamedKey::Insert, 0, 0x52, "Insert"},    {NamedKey::Delete, 0, 0x53, "Delete"},
};

// The US layout: the key (scan code) of each printable ASCII character.
uint8_t AsciiScan(uint8_t c) {
    static const char* const rows[] = {
        "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&",
        "\x09" "8*", "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x1A" "[{", "\x1B" "]}",
        "\x27" ";:", "\x28" "'\"", "\x29" "`~", "\x2B" "\\|", "\x33" ",<", "\x34" ".>", "\x35" "/?",
        "\x39" "  ",
    };
    static const char letters[] = "qwertyuiopasdfghjklzxcvbnm";
    static const uint8_t letterScan[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                         0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                         0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    uint8_t lower = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
    for (int i = 0; i < 26; ++i)
        if (letters[i] == lower) return letterScan[i];
    for (const char* row : rows)
        if (static_cast<uint8_t>(row[1]) == c || static_cast<uint8_t>(row[2]) == c) return static_cast<uint8_t>(row[0]);
    return 0;
}

}  // namespace

PcKeystroke KeystrokeFor(NamedKey key) {
    for (const NamedEntry& e : kNamed)
        if (e.key == key) return {e.character, e.scan};
    return {0, 0};
}

PcKeystroke KeystrokeForCharacter(uint8_t character) {
    for (const NamedEntry& e : kNamed)
        if (e.character != 0 && e.character == character) return {e.character, e.scan};
    if (character >= 1 && character <= 26) return KeystrokeForControlLetter(static_cast<char>('a' + character - 1));
    return {character, AsciiScan(character)};
}

PcKeystroke KeystrokeForControlLetter(char letter) {
    uint8_t lower = static_cast<uint8_t>(letter >= 'A' && letter <= 'Z' ? letter + 32 : letter);
    return {static_cast<uint8_t>(lower - 'a' + 1), AsciiScan(lower)};
}

bool NamedKeyFromDomName(const std::string& name, NamedKey& key) {
    for (const NamedEntry& e : kNamed)
        if (name == e.domName) {
            key = e.key;
            return true;
        }
    return false;
}

void TerminalKeyDecoder::Feed(const uint8_t* data, size_t size, std::vector<PcKeystroke>& out) {
    for (size_t i = 0; i < size; ++i) FeedByte(data[i], out);
}

void TerminalKeyDecoder::Timeout(std::vector<PcKeystroke>& out) {
    // A lone ESC; an unfinished sequence or character is dropped.
    if (state_ == State::Escape) out.push_back(KeystrokeFor(NamedKey::Escape));
    state_ = State::Ground;
    params_.clear();
    utf8Needed_ = 0;
}

void TerminalKeyDecoder::FeedByte(uint8_t b, std::vector<PcKeystroke>& out) {
    switch (state_) {
        case State::Ground:
            Plain(b, out);
            return;
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
            } else if (b == 'O') {
                state_ = State::Ss3;
            } else if (b == 0x1B) {
                out.push_back(KeystrokeFor(NamedKey::Escape));  // ESC ESC: the first was alone
            } else {
                // ESC and a key at once (the Meta prefix): both are keys.
                state_ = State::Ground;
                out.push_back(KeystrokeFor(NamedKey::Escape));
                Plain(b, out);
            }
            return;
        case State::Ss3: {
            state_ = State::Ground;
            static const struct { uint8_t final; NamedKey key; } ss3[] = {
                {'A', NamedKey::Up}, {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
                {'H', NamedKey::Home}, {'F', NamedKey::End}, {'P', NamedKey::F1}, {'Q', NamedKey::F2},
                {'R', NamedKey::F3}, {'S', NamedKey::F4}, {'M', NamedKey::Enter},
            };
            for (const auto& s : ss3)
                if (s.final == b) out.push_back(KeystrokeFor(s.key));
            return;
        }
        case State::Csi:
            if (params_.size() < 16 && ((b >= 0x30 && b <= 0x3F) || (b >= 0x20 && b <= 0x2F))) {
                params_ += static_cast<char>(b);
            } else if (params_ == "[" && b >= 'A' && b <= 'E') {
                // The Linux console's F1 to F5: ESC [ [ A to E.
                state_ = State::Ground;
                out.push_back(KeystrokeFor(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (b - 'A'))));
            } else if (b == '[' && params_.empty()) {
                params_ = "[";
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Ground;
                FinishCsi(b, out);
            } else {
                state_ = State::Ground;  // not a sequence we know: dropped
            }
            return;
    }
}

void TerminalKeyDecoder::FinishCsi(uint8_t final, std::vector<PcKeystroke>& out) {
    // Modifiers (";5") do not change which key it was.
    int first = atoi(params_.c_str());
    switch (final) {
        case 'A': out.push_back(KeystrokeFor(NamedKey::Up)); return;
        case 'B': out.push_back(KeystrokeFor(NamedKey::Down)); return;
        case 'C': out.push_back(KeystrokeFor(NamedKey::Right)); return;
        case 'D': out.push_back(KeystrokeFor(NamedKey::Left)); return;
        case 'H': out.push_back(KeystrokeFor(NamedKey::Home)); return;
        case 'F': out.push_back(KeystrokeFor(NamedKey::End)); return;
        case 'P': out.push_back(KeystrokeFor(NamedKey::F1)); return;
        case 'Q': out.push_back(KeystrokeFor(NamedKey::F2)); return;
        case 'R': out.push_back(KeystrokeFor(NamedKey::F3)); return;
        case 'S': out.push_back(KeystrokeFor(NamedKey::F4)); return;
        case '~': break;
        default: return;
    }
    static const struct { int code; NamedKey key; } tilde[] = {
        {1, NamedKey::Home},  {2, NamedKey::Insert}, {3, NamedKey::Delete}, {4, NamedKey::End},
        {5, NamedKey::PageUp}, {6, NamedKey::PageDown}, {7, NamedKey::Home}, {8, NamedKey::End},
        {11, NamedKey::F1},  {12, NamedKey::F2},  {13, NamedKey::F3},  {14, NamedKey::F4},
        {15, NamedKey::F5},  {17, NamedKey::F6},  {18, NamedKey::F7},  {19, NamedKey::F8},
        {20, NamedKey::F9},  {21, NamedKey::F10}, {23, NamedKey::F11}, {24, NamedKey::F12},
    };
    for (const auto& t : tilde)
        if (t.code == first) out.push_back(KeystrokeFor(t.key));
}

void TerminalKeyDecoder::Plain(uint8_t b, std::vector<PcKeystroke>& out) {
    if (utf8Needed_ > 0) {
        if ((b & 0xC0) == 0x80) {
            utf8Value_ = (utf8Value_ << 6) | (b & 0x3F);
            if (--utf8Needed_ == 0) {
                int pc = PcCharacterFor(utf8Value_);
                if (pc > 0) out.push_back(KeystrokeForCharacter(static_cast<uint8_t>(pc)));
            }
            return;
        }
        utf8Needed_ = 0;  // a broken character: dropped, and this byte read afresh
    }
    if (b == 0x1B) {
        state_ = State::Escape;
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(KeystrokeFor(NamedKey::Backspace));
    } else if (b == 0x0D || b == 0x0A) {
        out.push_back(KeystrokeFor(NamedKey::Enter));
    } else if (b == 0) {
        return;  // Ctrl-Space: no PC key gives a 0 character
    } else if (b < 0x80) {
        out.push_back(KeystrokeForCharacter(b));
    } else if ((b & 0xE0) == 0xC0) {
        utf8Value_ = b & 0x1F;
        utf8Needed_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8Value_ = b & 0x0F;
        utf8Needed_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8Value_ = b & 0x07;
        utf8Needed_ = 3;
    }
}

}  // namespace host
