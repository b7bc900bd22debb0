#include "web/dom_keys.h"

#include <string.h>

namespace web {

namespace {

struct NamedKey {
    const char* name;  // KeyboardEvent.key
    uint8_t character;
    uint8_t scan;
};

// What the BIOS puts in its buffer for the keys that have names.
const NamedKey kNamedKeys[] = {
    {"Escape", 27, 0x01},   {"Enter", 13, 0x1C},     {"Backspace", 8, 0x0E},  {"Tab", 9, 0x0F},
    {"F1", 0, 0x3B},        {"F2", 0, 0x3C},         {"F3", 0, 0x3D},         {"F4", 0, 0x3E},
    {"F5", 0, 0x3F},        {"F6", 0, 0x40},         {"F7", 0, 0x41},         {"F8", 0, 0x42},
    {"F9", 0, 0x43},        {"F10", 0, 0x44},        {"ArrowUp", 0, 0x48},    {"ArrowDown", 0, 0x50},
    {"ArrowLeft", 0, 0x4B}, {"ArrowRight", 0, 0x4D}, {"Home", 0, 0x47},       {"End", 0, 0x4F},
    {"PageUp", 0, 0x49},    {"PageDown", 0, 0x51},   {"Insert", 0, 0x52},     {"Delete", 0, 0x53},
};

}  // namespace

bool MapPageKey(const PageKey& key, PcKey& out) {
    for (const NamedKey& named : kNamedKeys) {
        if (key.key == named.name) {
            out = PcKey{named.character, named.scan};
            return true;
        }
    }
    if (key.key.size() != 1) return false;
    uint8_t c = static_cast<uint8_t>(key.key[0]);
    if (c < 0x20 || c >= 0x7F) return false;
    if (key.ctrl) {
        // Ctrl with a letter gives the control character; other Ctrl
        // combinations belong to the browser.
        if ((c | 0x20) < 'a' || (c | 0x20) > 'z') return false;
        out = PcKey{static_cast<uint8_t>((c | 0x20) - 'a' + 1), 0};
        return true;
    }
    out = PcKey{c, 0};
    return true;
}

}  // namespace web
