#include "web/dom_keys.h"

#include "host/font.h"

namespace web {

namespace {

// The one Unicode character that `text` holds in UTF-8; false for none or
// more than one.
bool SingleCharacter(const std::string& text, uint32_t& unicode) {
    if (text.empty()) return false;
    uint8_t lead = static_cast<uint8_t>(text[0]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0E ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() != length) return false;
    unicode = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return false;
        unicode = (unicode << 6) | (next & 0x3F);
    }
    return true;
}

}  // namespace

bool MapPageKey(const PageKey& key, host::PcKeystroke& out) {
    host::NamedKey named;
    if (host::NamedKeyFromDomName(key.key, named)) {
        out = host::KeystrokeFor(named);
        return true;
    }
    uint32_t unicode = 0;
    if (!SingleCharacter(key.key, unicode)) return false;
    if (key.ctrl) {
        // Ctrl with a letter gives the control character; other Ctrl
        // combinations belong to the browser.
        uint32_t lower = unicode | 0x20;
        if (lower < 'a' || lower > 'z') return false;
        out = host::KeystrokeForControlLetter(static_cast<char>(lower));
        return true;
    }
    if (unicode < 0x20) return false;
    int character = host::PcCharacterFor(unicode);
    if (character <= 0) return false;
    out = host::KeystrokeForCharacter(static_cast<uint8_t>(character));
    return true;
}

}  // namespace web
