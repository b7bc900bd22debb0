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

// clang-format off
enum class NamedKey {
    Escape, Enter, Space, Backspace, Tab,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
};
// clang-format on

PcKeystroke KeystrokeFor(NamedKey key);

// A typed PC character (code page 437) with the scan code of the key that
// types it on a US keyboard (0 for characters no key types).
PcKeystroke KeystrokeForCharacter(uint8_t character);

// Control and a letter: the control character (1 to 26) on that letter's key.
PcKeystroke KeystrokeForControlLetter(char letter);

// The browser's key names (KeyboardEvent.key: "Escape", "ArrowUp", "F5").
bool NamedKeyFromDomName(const std::string& name, NamedKey& key);

// The names --keys takes: ESC, ENTER, SPACE, F1 to F10, UP, DOWN, LEFT, RIGHT.
bool NamedKeyFromLauncherName(const std::string& name, NamedKey& key);

}  // namespace host
