#include "web/dom_keys.h"

#include <vector>

#include "host/files/utf8.h"
#include "host/screen/font.h"

namespace web {

namespace {

// The one Unicode character that `text` holds in UTF-8; false for none,
// more than one or a broken one.
bool SingleCharacter(const std::string& text, uint32_t& unicode) {
    std::vector<uint32_t> characters;
    if (!host::DecodeUtf8(text, characters) || characters.size() != 1) return false;
    unicode = characters[0];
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
