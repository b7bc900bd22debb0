// The one UTF-8 decoder (terminal keys, window text, page keys) and encoder.
#include "host/files/utf8.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

TEST(Utf8, WholeStringsAndBrokenOnes) {
    const struct {
        const char* text;
        std::vector<uint32_t> characters;
        bool whole;
    } cases[] = {
        {"A", {0x41}, true},
        {"\xc3\xa9", {0xE9}, true},
        {"\xe2\x96\x80", {0x2580}, true},
        {"\xf0\x9f\x98\x80", {0x1F600}, true},
        {"a\xc3\xa9z", {'a', 0xE9, 'z'}, true},
        {"\xc3"
         "A",
         {'A'},
         false},                          // a lead byte and no continuation: dropped, the A read afresh
        {"\xc3\xc3\xa9", {0xE9}, false},  // a second lead byte drops the first character
        {"\x80", {}, false},              // a continuation byte with nothing to continue
        {"\xff", {}, false},              // no lead byte at all
        {"\xe2\x96", {}, false},          // cut short at the end
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> got;
        EXPECT_EQ(host::DecodeUtf8(c.text, got), c.whole) << c.text;
        EXPECT_EQ(got, c.characters) << c.text;
    }
}

// A terminal's reads end anywhere: fed a byte at a time, the decoder gives
// the characters of the whole string, and says when one is under way.
TEST(Utf8, ByteByByteAsTheWholeAndBackAgain) {
    std::string text;
    const std::vector<uint32_t> characters = {'x', 0xE9, 0x263A, 0x2580, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD};
    for (uint32_t c : characters) host::AppendUtf8(c, text);
    host::Utf8Decoder decoder;
    std::vector<uint32_t> fed;
    for (unsigned char b : text) {
        uint32_t c = 0;
        switch (decoder.Feed(b, c)) {
            case host::Utf8Decoder::kAscii: fed.push_back(b); break;
            case host::Utf8Decoder::kCharacter: fed.push_back(c); break;
            case host::Utf8Decoder::kMore: EXPECT_TRUE(decoder.Pending()); break;
            case host::Utf8Decoder::kDropped: ADD_FAILURE() << "dropped " << int(b); break;
        }
    }
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(fed, characters);
    std::vector<uint32_t> whole;
    EXPECT_TRUE(host::DecodeUtf8(text, whole));
    EXPECT_EQ(whole, characters);
}

// Text quoted in a message: whatever could break the one line, drive the
// terminal or turn the text around is shown as an escape, as the locale
// reads the bytes; everything else stays as it was typed.
TEST(Utf8, MessagesEscapeControlsAsTheLocaleReadsThem) {
    const struct {
        const char* text;
        const char* inUtf8;
        const char* in8Bit;  // a locale that is not UTF-8
    } cases[] = {
        {"plain.gif", "plain.gif", "plain.gif"},
        {"a\nb\x1b[2J\x7f", "a\\x0Ab\\x1B[2J\\x7F", "a\\x0Ab\\x1B[2J\\x7F"},
        // CSI as one byte: a control to an 8-bit terminal; in UTF-8 a
        // stray byte, and U+009B the same control.
        {"\x9b"
         "2J",
         "\\x9B2J", "\\x9B2J"},
        {"\xc2\x9b"
         "2J",
         "\\u009B2J", "\xc2\\x9B2J"},
        {"\xc2\x85\xc2\xa0", "\\u0085\xc2\xa0", "\xc2\\x85\xc2\xa0"},
        // Letters beyond ASCII are letters.
        {"caf\xc3\xa9 \xe2\x96\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x96\x80 \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\\x96\\x80 \xf0\\x9F\\x98\\x80"},
        // The bidirectional controls, which would show the rest reversed.
        {"a\xe2\x80\xaegif.exe", "a\\u202Egif.exe", "a\xe2\\x80\xaegif.exe"},
        {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\u202A\\u2066\\u2069", "\xe2\\x80\xaa\xe2\\x81\xa6\xe2\\x81\xa9"},
        // Not UTF-8: cut short, a stray continuation, overlong, a
        // surrogate, beyond U+10FFFF, a byte that begins nothing.
        {"\xe2\x96", "\\xE2\\x96", "\xe2\\x96"},
        {"\x80x", "\\x80x", "\\x80x"},
        {"\xc0\xaf", "\\xC0\\xAF", "\xc0\xaf"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80", "\xed\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\xf4\\x90\\x80\\x80"},
        {"\xff", "\\xFF", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::EscapeForMessage(c.text, true), c.inUtf8);
        EXPECT_EQ(host::EscapeForMessage(c.text, false), c.in8Bit);
        // Once escaped, text is what it stays.
        EXPECT_EQ(host::EscapeForMessage(host::EscapeForMessage(c.text, true), true),
                  host::EscapeForMessage(c.text, true));
    }
}

// Which locale reads the bytes: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, as the C library takes it.
TEST(Utf8, TheLocaleSaysWhetherTextIsUtf8) {
    const struct {
        const char* all;
        const char* ctype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {nullptr, "C", "en_GB.UTF-8", false},
        {"", "de_DE.utf8", "C", true},
        {"C.UTF-8", "POSIX", nullptr, true},
        {"POSIX", "en_US.UTF-8", nullptr, false},
        {nullptr, "fr_FR.ISO-8859-1", nullptr, false},
    };
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        had[i] = getenv(names[i]) != nullptr;
        if (had[i]) saved[i] = getenv(names[i]);
    }
    for (const auto& c : cases) {
        const char* values[] = {c.all, c.ctype, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(host::LocaleIsUtf8(), c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

}  // namespace
