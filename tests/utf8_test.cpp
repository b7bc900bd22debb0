// The one UTF-8 decoder (terminal keys, window text, page keys) and encoder.
#include "host/files/utf8.h"

#include <gtest/gtest.h>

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

}  // namespace
