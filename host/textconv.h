// Text of code page 932 (Shift-JIS as Windows has it) as UTF-8, through the
// host's own converter: iconv on POSIX, MultiByteToWideChar on Windows.
//
// The converters agree on every character both define; they differ on
// bytes code page 932 leaves open (Windows gives 0x80 as U+0080 and 0xA0,
// 0xFD-0xFF as private-use characters; iconv refuses them), so a caller
// that must give the same text on every host decides itself which of the
// decoded characters it takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The bytes as UTF-8; nothing when any of them does not decode (or the host
// has no converter for code page 932). No bytes give the empty text.
std::optional<std::string> cp932ToUtf8(std::string_view bytes);

// A path given as UTF-8 text (as JSON carries it) in the bytes the host's
// file calls take: on POSIX the text itself, the locale's bytes being UTF-8;
// on Windows its characters in the ANSI code page, nothing when one of them
// has no place there.
std::optional<std::string> nativeFromUtf8(std::string_view text);

// The host's path bytes as UTF-8 text: on POSIX the bytes themselves (which
// the caller checks, since a POSIX name may be any bytes); on Windows the
// ANSI code page's characters in UTF-8.
std::optional<std::string> utf8FromNative(std::string_view bytes);

}  // namespace host
