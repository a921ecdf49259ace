// Rules of file names that hold on every host and that a core needs too:
// which byte begins a two-byte character of code page 932 (Shift-JIS), how
// an ASCII letter folds, and which names Windows takes for a device.
// host/paths.h reads them for its path rules.
#pragma once

#include <cstdint>
#include <string_view>

namespace kit {

// True when c begins a two-byte character of code page 932: 0x81-0x9F and
// 0xE0-0xFC.
inline bool isShiftJisLeadByte(std::uint8_t c) { return static_cast<std::uint8_t>((c ^ 0x20) + 0x5F) < 0x3C; }

// An ASCII letter in upper case; every other byte as it is.
inline std::uint8_t foldAscii(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 0x20) : c; }

// Whether Windows takes `name` for a device: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1-COM9 and LPT1-LPT9 (also with the superscript digits 1 to
// 3, in UTF-8), in any case, whatever follows a dot and with any spaces
// before it ("nul.txt" and "CON .x" reach the device too).
bool isDeviceName(std::string_view name);

}  // namespace kit
