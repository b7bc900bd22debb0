#include "host/files/utf8.h"

namespace host {

Utf8Decoder::Result Utf8Decoder::Feed(uint8_t b, uint32_t& character) {
    if (needed_ > 0) {
        if ((b & 0xC0) == 0x80) {
            value_ = (value_ << 6) | (b & 0x3F);
            if (--needed_ > 0) return kMore;
            character = value_;
            return kCharacter;
        }
        needed_ = 0;
    }
    if (b < 0x80) return kAscii;
    if ((b & 0xE0) == 0xC0) {
        value_ = b & 0x1F;
        needed_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        value_ = b & 0x0F;
        needed_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        value_ = b & 0x07;
        needed_ = 3;
    } else {
        return kDropped;
    }
    return kMore;
}

bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& characters) {
    Utf8Decoder decoder;
    bool whole = true;
    for (unsigned char b : text) {
        bool pending = decoder.Pending();
        uint32_t c = 0;
        switch (decoder.Feed(b, c)) {
            case Utf8Decoder::kAscii:
                if (pending) whole = false;
                characters.push_back(b);
                break;
            case Utf8Decoder::kCharacter: characters.push_back(c); break;
            case Utf8Decoder::kMore:
                // A new lead byte while one was under way drops that one.
                if (pending && (b & 0xC0) != 0x80) whole = false;
                break;
            case Utf8Decoder::kDropped: whole = false; break;
        }
    }
    return whole && !decoder.Pending();
}

void AppendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace host
