// Keys as a PC keyboard delivers them to the BIOS: a character with the
// scan code of its key, or, for keys without a character, 0 and the scan
// code. Shared by the window, the terminal and the browser.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace host {

struct PcKeystroke {
    uint8_t character;
    uint8_t scan;
    bool operator==(const PcKeystroke& o) const { return character == o.character && scan == o.scan; }
};

enum class NamedKey {
    Escape, Enter, Backspace, Tab,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
};

PcKeystroke KeystrokeFor(NamedKey key);

// A typed PC character (code page 437) with the scan code of the key that
// types it on a US keyboard (0 for characters no key types).
PcKeystroke KeystrokeForCharacter(uint8_t character);

// Control and a letter: the control character (1 to 26) on that letter's key.
PcKeystroke KeystrokeForControlLetter(char letter);

// The browser's key names (KeyboardEvent.key: "Escape", "ArrowUp", "F5").
bool NamedKeyFromDomName(const std::string& name, NamedKey& key);

// Turns what a terminal sends in raw mode (characters in UTF-8, escape
// sequences for cursor and function keys) into keystrokes. An ESC alone
// cannot be told from the start of a sequence until nothing follows it for
// a moment: the caller waits kEscapeTimeoutMs while Waiting(), then calls
// Timeout().
class TerminalKeyDecoder {
public:
    static constexpr int kEscapeTimeoutMs = 40;
    void Feed(const uint8_t* data, size_t size, std::vector<PcKeystroke>& out);
    bool Waiting() const { return state_ != State::Ground || utf8Needed_ > 0; }
    void Timeout(std::vector<PcKeystroke>& out);

private:
    enum class State { Ground, Escape, Csi, Ss3 };
    void FeedByte(uint8_t b, std::vector<PcKeystroke>& out);
    void Plain(uint8_t b, std::vector<PcKeystroke>& out);
    void FinishCsi(uint8_t final, std::vector<PcKeystroke>& out);

    State state_ = State::Ground;
    std::string params_;
    uint32_t utf8Value_ = 0;
    int utf8Needed_ = 0;
};

}  // namespace host
