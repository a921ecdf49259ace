// The host's decoder of code page 932: the characters every host gives
// alike, the ones Windows and iconv read differently elsewhere, and bytes
// that do not decode.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/textconv.h"
#include "utf8.h"

namespace {

struct DecodeCase {
    const char* bytes;
    std::optional<std::string> text;
};

const DecodeCase kAlike[] = {
    {"", ""},
    {"ABC", "ABC"},
    {"\x82\xA0", "\xE3\x81\x82"},              // あ
    {"\x88\x9F", "\xE4\xBA\x9C"},              // 亜
    {"\xB1", "\xEF\xBD\xB1"},                  // half-width ｱ
    {"\x81\x5F", "\xEF\xBC\xBC"},              // ＼ U+FF3C, not U+005C
    {"\x81\x60", "\xEF\xBD\x9E"},              // ～ U+FF5E, as Windows has it
    {"\x81\x61", "\xE2\x88\xA5"},              // ∥ U+2225
    {"\x81\x7C", "\xEF\xBC\x8D"},              // － U+FF0D
    {"\x87\x40", "\xE2\x91\xA0"},              // ①
    {"\xED\x40", "\xE7\xBA\x8A"},              // NEC-selected IBM extension
    {"\xFA\x5C", "\xE7\xBA\x8A"},              // the same character among the IBM extensions
    {"\xFA\x40", "\xE2\x85\xB0"},              // ⅰ
    {"\x83\x9F\x83\xBF", "\xCE\x91\xCE\xB1"},  // Αα
    {"A\x82\xA0" "B", "A\xE3\x81\x82" "B"},
    {"\x81", std::nullopt},                    // a lead byte alone
    {"\x81\x20", std::nullopt},                // a trail byte that is none
    {"\x81\x7F", std::nullopt},
    {"\x85\x40", std::nullopt},                // a row code page 932 leaves empty
    {"\xEB\x40", std::nullopt},
    {"AB\x81", std::nullopt},                  // one bad byte spoils the whole
};

TEST(TextConv, Cp932CharactersEveryHostDecodesAlike) {
    for (const DecodeCase& c : kAlike) {
        EXPECT_EQ(host::cp932ToUtf8(c.bytes), c.text) << "bytes: " << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(TextConv, BytesCodePage932LeavesOpen) {
    // iconv refuses them; Windows gives 0x80 as the control U+0080 and, by
    // its tables, 0xA0 and 0xFD-0xFF as private-use characters or refuses
    // them (wine does). Callers that want one answer on every host filter.
    for (const char* open : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF"}) {
        const std::optional<std::string> text = host::cp932ToUtf8(open);
#ifdef _WIN32
        if (!text) continue;
        std::size_t pos = 0;
        const std::optional<char32_t> c = kit::utf8::next(*text, pos);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(pos, text->size());
        EXPECT_TRUE((*c >= 0x80 && *c <= 0x9F) || (*c >= 0xE000 && *c <= 0xF8FF))
            << "byte " << ::testing::PrintToString(std::string(open)) << " gave U+" << std::hex
            << static_cast<std::uint32_t>(*c);
#else
        EXPECT_EQ(text, std::nullopt) << ::testing::PrintToString(std::string(open));
#endif
    }
    // The user-defined area is private use on both.
    EXPECT_EQ(host::cp932ToUtf8("\xF0\x40"), std::optional<std::string>("\xEE\x80\x80"));
}

TEST(TextConv, EmbeddedNulIsText) {
    EXPECT_EQ(host::cp932ToUtf8(std::string_view("A\0B", 3)), std::optional<std::string>(std::string("A\0B", 3)));
}

// Text of the manifest's paths reaches the file calls and comes back the
// same; on POSIX the bytes are the text.
TEST(NativePaths, UTF8TextRoundTrips) {
    for (const std::string text : {"", "plain/DATA", "disk00/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"}) {
        const std::optional<std::string> native = host::nativeFromUtf8(text);
        ASSERT_TRUE(native) << text;
        EXPECT_EQ(host::utf8FromNative(*native), text);
    }
}

}  // namespace
