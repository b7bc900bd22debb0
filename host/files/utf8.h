// UTF-8, the one decoder: byte by byte for input that comes in pieces (a
// terminal's reads end anywhere), or a whole string at once.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

class Utf8Decoder {
public:
    enum Result {
        kAscii,      // a byte below 80h: the caller's own (a character under way is dropped)
        kCharacter,  // `character` is complete
        kMore,       // a character under way needs more bytes
        kDropped,    // a byte that begins or continues nothing
    };
    // A continuation byte that does not come breaks the character under
    // way: it is dropped and the byte read afresh.
    Result Feed(uint8_t byte, uint32_t& character);
    bool Pending() const { return needed_ > 0; }
    void Reset() { needed_ = 0; }

private:
    uint32_t value_ = 0;
    int needed_ = 0;
};

// The characters of `text`; false when a byte of it is not part of a whole
// character (those are left out).
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& characters);

void AppendUtf8(uint32_t character, std::string& out);

// `text` as a message may quote it: what would break the one line, drive
// the terminal or reorder what it shows is written as an escape. Always the
// C0 controls and DEL (\xNN). Read as UTF-8 (`utf8`): the C1 controls
// U+0080-U+009F and the bidirectional controls U+202A-U+202E and
// U+2066-U+2069 (\uNNNN), and each byte that is not part of a valid
// character (\xNN). Otherwise (an 8-bit locale): the bytes 80h-9Fh, which
// such a terminal takes as C1 controls. What an escape writes is ASCII, so
// escaping again changes nothing.
std::string EscapeForMessage(const std::string& text, bool utf8);

// Whether the locale of the environment reads text as UTF-8: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty says, as the C
// library takes them (none: the C locale, which is not).
bool LocaleIsUtf8();

}  // namespace host
