/*
 * Decodes and encodes UTF-8 one character at a time. Validation is repeated decoding, so isValid
 * accepts exactly what next can read from end to end, and empty text passes. append goes the other
 * way and checks nothing, so its caller must keep to valid characters.
 */
#include "utf8.h"

namespace kit::utf8 {

std::optional<char32_t> next(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const auto length = static_cast<std::size_t>(sequenceLength(lead));
    // ASCII has already returned, so a length of 1 here marks a byte that begins no character.
    if (length == 1) return std::nullopt;
    // The lead keeps 7 - length bits of the character; the least character
    // of each length is one past the most of the length below.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // For E3 81 82 the mask 0x0F leaves 3; the continuations then make it 0xC1 and 0x3042.
    char32_t c = lead & (0x7F >> length);
    const char32_t least = kLeast[length];
    if (text.size() - pos < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(byte(k))) return std::nullopt;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    // E0 80 AF comes to 0x2F, below the 0x800 its length requires.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    pos += length;
    return c;
}

bool isValid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (!next(text, pos)) return false;
    return true;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace kit::utf8
