/*
 * Translates key names and typed characters into the character and scan code pairs of a PC
 * keyboard. One table of named keys serves the lookups by key, by character and by name, while a
 * US layout lookup finds the scan codes of printable characters. A typed character tries the named
 * keys first, then the control letters, then the layout. Nothing is kept between calls, so they
 * can come in any order.
 */
#include "host/screen/keymap.h"

namespace host {

namespace {

struct NamedEntry {
    NamedKey key;
    uint8_t character;
    uint8_t scan;
    const char* domName;       // KeyboardEvent.key; null: a character there
    const char* launcherName;  // in --keys; null: none
};

// Scan codes of an AT keyboard as the BIOS reports them (F11 and F12 as
// the enhanced keyboard's BIOS does).
// clang-format off
const NamedEntry kNamed[] = {
    {NamedKey::Escape, 27, 0x01, "Escape", "ESC"},        {NamedKey::Enter, 13, 0x1C, "Enter", "ENTER"},
    {NamedKey::Space, ' ', 0x39, nullptr, "SPACE"},
    {NamedKey::Backspace, 8, 0x0E, "Backspace", nullptr}, {NamedKey::Tab, 9, 0x0F, "Tab", nullptr},
    {NamedKey::F1, 0, 0x3B, "F1", "F1"},    {NamedKey::F2, 0, 0x3C, "F2", "F2"},    {NamedKey::F3, 0, 0x3D, "F3", "F3"},
    {NamedKey::F4, 0, 0x3E, "F4", "F4"},    {NamedKey::F5, 0, 0x3F, "F5", "F5"},    {NamedKey::F6, 0, 0x40, "F6", "F6"},
    {NamedKey::F7, 0, 0x41, "F7", "F7"},    {NamedKey::F8, 0, 0x42, "F8", "F8"},    {NamedKey::F9, 0, 0x43, "F9", "F9"},
    {NamedKey::F10, 0, 0x44, "F10", "F10"}, {NamedKey::F11, 0, 0x85, "F11", nullptr}, {NamedKey::F12, 0, 0x86, "F12", nullptr},
    {NamedKey::Up, 0, 0x48, "ArrowUp", "UP"},         {NamedKey::Down, 0, 0x50, "ArrowDown", "DOWN"},
    {NamedKey::Left, 0, 0x4B, "ArrowLeft", "LEFT"},   {NamedKey::Right, 0, 0x4D, "ArrowRight", "RIGHT"},
    {NamedKey::Home, 0, 0x47, "Home", nullptr},       {NamedKey::End, 0, 0x4F, "End", nullptr},
    {NamedKey::PageUp, 0, 0x49, "PageUp", nullptr},   {NamedKey::PageDown, 0, 0x51, "PageDown", nullptr},
    {NamedKey::Insert, 0, 0x52, "Insert", nullptr},   {NamedKey::Delete, 0, 0x53, "Delete", nullptr},
};
// clang-format on

// The US layout: the key (scan code) of each printable ASCII character.
uint8_t AsciiScan(uint8_t c) {
    // clang-format off
    static const char* const rows[] = {
        "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&",
        "\x09" "8*", "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x1A" "[{", "\x1B" "]}",
        "\x27" ";:", "\x28" "'\"", "\x29" "`~", "\x2B" "\\|", "\x33" ",<", "\x34" ".>", "\x35" "/?",
        "\x39" "  ",
    };
    // clang-format on
    static const char letters[] = "qwertyuiopasdfghjklzxcvbnm";
    static const uint8_t letterScan[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                                         0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    // Shift does not change the key, so 'Q' is looked up as 'q' and both give 0x10.
    uint8_t lower = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
    for (int i = 0; i < 26; ++i)
        if (letters[i] == lower) return letterScan[i];
    // Each row holds the scan code, the plain character and the shifted one: '!' matches the row
    // that starts with 0x02.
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
    // Named keys come first because Enter, Tab and Backspace share their codes with control
    // letters: 13 must give scan 0x1C, not the 0x32 of M. Entries with character 0 are skipped, or
    // character 0 would come back as F1.
    for (const NamedEntry& e : kNamed)
        if (e.character != 0 && e.character == character) return {e.character, e.scan};
    if (character >= 1 && character <= 26) return KeystrokeForControlLetter(static_cast<char>('a' + character - 1));
    return {character, AsciiScan(character)};
}

// Expects a letter: 'C' and 'c' both give character 3 with scan 0x2E. Anything else gives a
// character outside 1 to 26.
PcKeystroke KeystrokeForControlLetter(char letter) {
    uint8_t lower = static_cast<uint8_t>(letter >= 'A' && letter <= 'Z' ? letter + 32 : letter);
    return {static_cast<uint8_t>(lower - 'a' + 1), AsciiScan(lower)};
}

namespace {

// The key whose name in the column `nameOf` is `name`.
bool NamedKeyByName(const std::string& name, const char* NamedEntry::*nameOf, NamedKey& key) {
    // Null names are passed over first, since a std::string must not be compared with a null
    // pointer. Without a match `key` keeps its old value.
    for (const NamedEntry& e : kNamed)
        if (e.*nameOf && name == e.*nameOf) {
            key = e.key;
            return true;
        }
    return false;
}

}  // namespace

bool NamedKeyFromDomName(const std::string& name, NamedKey& key) {
    return NamedKeyByName(name, &NamedEntry::domName, key);
}

// The match is exact, so "esc" is refused.
bool NamedKeyFromLauncherName(const std::string& name, NamedKey& key) {
    return NamedKeyByName(name, &NamedEntry::launcherName, key);
}

}  // namespace host
