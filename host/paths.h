// Paths as byte strings that may hold multibyte characters: which bytes
// start a character, which separate folders, where the file name and its
// extension begin, case-insensitive comparison and names that are no plain
// file name. A multibyte character is stepped over whole: none of its bytes
// is ever taken for a separator.
//
// The rules take their conventions as a parameter, so that both hosts'
// rules are tested on every host:
//   - Windows: code page 932 (Shift-JIS) with backslash, slash and colon as
//     separators and the backslash written; names such as CON and NUL name a
//     device in every folder. A lead byte is 0x81-0x9F or 0xE0-0xFC; the
//     byte after it belongs to the character whatever its value (it may be
//     0x5C or a letter).
//   - POSIX: UTF-8 with the slash alone. A lead byte is 0xC2-0xF4, followed
//     by one to three continuation bytes 0x80-0xBF; no byte of a character
//     can equal an ASCII separator.
// hostConventions() gives the ones of the host the program runs on.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

enum class CodePage { ShiftJis, Utf8 };

struct PathConventions {
    CodePage codePage;
    const char* separators;  // every byte that separates folders
    char separator;          // the one written
    bool deviceNames;        // CON, PRN, AUX, NUL, COM1-9 and LPT1-9 are devices
};

inline constexpr PathConventions kWindowsConventions{CodePage::ShiftJis, "\\/:", '\\', true};
inline constexpr PathConventions kPosixConventions{CodePage::Utf8, "/", '/', false};

// The conventions of the host the program runs on.
const PathConventions& hostConventions();

// True when c begins a multibyte character.
bool isLeadByte(const PathConventions& conv, std::uint8_t c);

// The UTF-8 rule underneath, common's (utf8.h): the length a lead byte
// announces (1 for any other byte), and whether a byte continues a
// character.
int utf8Length(std::uint8_t c);
bool isUtf8Continuation(std::uint8_t c);

// Bytes of the character at p: 0 at the terminator and at a multibyte
// character cut short by the terminator; the character's length when it is
// whole; 1 for any other byte.
int charLength(const PathConventions& conv, const char* p);

// Whether the byte c, standing on its own, separates folders.
bool isSeparator(const PathConventions& conv, char c);

// The position just after the last separator of s (where its folder part
// ends), or s itself.
const char* fileNamePart(const PathConventions& conv, const char* s);

// The position after the last dot of fileNamePart(s), or of its terminator.
const char* extensionOf(const PathConventions& conv, const char* s);

// An ASCII letter in upper case; every other byte as it is.
std::uint8_t foldAscii(std::uint8_t c);

// 0 when equal, 1 when a sorts after b, -1 when before; only ASCII letters
// are folded, and the bytes of a multibyte character are compared exactly.
int compareNoCase(const PathConventions& conv, const char* a, const char* b);

// Whether Windows takes `name` for a device in every folder: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1-COM9 and LPT1-LPT9 (also with the superscript
// digits 1 to 3, in UTF-8), in any case, whatever follows a dot and with
// any spaces before it ("nul.txt" and "CON .x" reach the device too).
bool isDeviceName(std::string_view name);

// Whether `name` may be used as it stands as the name of a file in the
// current folder: false for a name holding a separator outside multibyte
// characters, and, where the conventions have devices, for a device name in
// any case, with or without an extension ("nul.txt" reaches the device too).
bool isPlainFileName(const PathConventions& conv, const char* name);

}  // namespace host
