// Well-formed UTF-8 and what is not: the forms a JSON file or a name may
// not carry.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "utf8.h"

using namespace kit;

namespace {

struct Utf8Case {
    std::string text;
    bool valid;
};

const Utf8Case kCases[] = {
    {"", true},
    {"plain", true},
    {"\xE3\x81\x82", true},          // あ
    {"\xC2\x80", true},              // U+0080
    {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
    {"\xED\x9F\xBF", true},          // U+D7FF
    {"\x80", false},                 // a continuation byte alone
    {"\xC0\x80", false},             // overlong NUL
    {"\xC1\xBF", false},             // overlong
    {"\xE0\x80\xAF", false},         // overlong slash
    {"\xED\xA0\x80", false},         // a surrogate
    {"\xF4\x90\x80\x80", false},     // past U+10FFFF
    {"\xF5\x80\x80\x80", false},
    {"\xE3\x81", false},             // cut short
    {"A\xE3\x81" "B", false},
    {"\xFF", false},
    {"\x82\xA0", false},             // Shift-JIS bytes
};

TEST(Utf8, TellsWellFormedFromIllFormed) {
    for (const Utf8Case& c : kCases) EXPECT_EQ(kit::utf8::isValid(c.text), c.valid) << ::testing::PrintToString(c.text);
}

TEST(Utf8, EveryCharacterGoesThereAndBack) {
    for (char32_t c : {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        std::string text;
        kit::utf8::append(text, c);
        std::size_t pos = 0;
        EXPECT_EQ(kit::utf8::next(text, pos), std::optional<char32_t>(c)) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(pos, text.size());
    }
}

TEST(Utf8, NextStaysPutOnABadCharacter) {
    const std::string text = "A\xE3\x81";
    std::size_t pos = 1;
    EXPECT_EQ(kit::utf8::next(text, pos), std::nullopt);
    EXPECT_EQ(pos, 1u);
}

// The lead-byte rule that path splitting uses is the rule of the decoder:
// every character's first byte announces its length, the bytes after it are
// continuations, and no other byte announces more than itself.
TEST(Utf8, LeadBytesAnnounceTheLengthsOfWellFormedCharacters) {
    std::set<std::uint8_t> leads;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text;
        kit::utf8::append(text, c);
        const auto lead = static_cast<std::uint8_t>(text[0]);
        ASSERT_EQ(kit::utf8::sequenceLength(lead), static_cast<int>(text.size())) << std::hex << std::uint32_t{c};
        for (std::size_t k = 1; k < text.size(); ++k)
            ASSERT_TRUE(kit::utf8::isContinuation(static_cast<std::uint8_t>(text[k])));
        if (text.size() > 1) leads.insert(lead);
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(kit::utf8::sequenceLength(byte) > 1, leads.count(byte) == 1) << std::hex << b;
        EXPECT_EQ(kit::utf8::isContinuation(byte), b <= 0xBF) << std::hex << b;
    }
    EXPECT_EQ(leads.size(), 0xF4u - 0xC2u + 1);
    EXPECT_FALSE(kit::utf8::isContinuation(0x7F));
}

}  // namespace
