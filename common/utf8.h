// UTF-8, as JSON and the extracted files' names carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit::utf8 {

// The bytes of the character a lead byte begins: 2 for 0xC2-0xDF, 3 for
// 0xE0-0xEF, 4 for 0xF0-0xF4; 1 for any other byte (ASCII, and the bytes
// that begin no character: continuations, 0xC0, 0xC1, 0xF5-0xFF).
constexpr int sequenceLength(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// Whether a byte continues a character: 0x80-0xBF.
constexpr bool isContinuation(std::uint8_t c) { return c >= 0x80 && c <= 0xBF; }

// Whether text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF, no character cut short.
bool isValid(std::string_view text);

// The character at text[pos], moving pos past it; nothing (pos unchanged)
// where text holds no well-formed character there.
std::optional<char32_t> next(std::string_view text, std::size_t& pos);

// Appends the character (at most U+10FFFF, no surrogate) as UTF-8.
void append(std::string& out, char32_t c);

}  // namespace kit::utf8
