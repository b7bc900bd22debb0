#include "host/files/utf8.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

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

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendByteEscape(unsigned char b, std::string& out) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// The length of the valid UTF-8 character at `p` (`left` bytes there), and
// its code point; 0 when it is not one (cut short, overlong, a surrogate,
// beyond U+10FFFF, a byte that begins nothing).
size_t ValidCharacter(const unsigned char* p, size_t left, uint32_t& c) {
    size_t length;
    uint32_t least;
    if (p[0] < 0x80) {
        c = p[0];
        return 1;
    } else if ((p[0] & 0xE0) == 0xC0) {
        length = 2, least = 0x80, c = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        length = 3, least = 0x800, c = p[0] & 0x0F;
    } else if ((p[0] & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, c = p[0] & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

bool EscapedCodePoint(uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string EscapeForMessage(const std::string& text, bool utf8) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    for (size_t i = 0; i < size;) {
        unsigned char b = p[i];
        if (b < 0x20 || b == 0x7F || (!utf8 && b >= 0x80 && b <= 0x9F)) {
            AppendByteEscape(b, out);
            ++i;
            continue;
        }
        if (!utf8 || b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        uint32_t c = 0;
        size_t length = ValidCharacter(p + i, size - i, c);
        if (length == 0) {
            AppendByteEscape(b, out);
            ++i;
        } else if (EscapedCodePoint(c)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
            i += length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

bool LocaleIsUtf8() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (!locale) return false;
    const char* dot = strchr(locale, '.');
    if (!dot) return false;
    std::string codeset(dot + 1, strcspn(dot + 1, "@"));
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

}  // namespace host
