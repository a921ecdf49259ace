// UTF-8, as JSON and the extracted files' names carry it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit::utf8 {

// Whether text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF, no character cut short.
bool isValid(std::string_view text);

// The character at text[pos], moving pos past it; nothing (pos unchanged)
// where text holds no well-formed character there.
std::optional<char32_t> next(std::string_view text, std::size_t& pos);

// Appends the character (at most U+10FFFF, no surrogate) as UTF-8.
void append(std::string& out, char32_t c);

}  // namespace kit::utf8
