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

}  // namespace host
