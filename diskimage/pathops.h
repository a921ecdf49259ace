// Path operations on NUL-terminated byte strings that may hold multibyte
// characters. They step over a multibyte character whole, never take one of
// its bytes for a separator, and never end a bounded copy inside one.
//
// Which bytes start a multibyte character, and which bytes separate folders,
// are the conventions passed to every operation:
//   - code page 932 (Shift-JIS) with backslash, slash and colon as
//     separators and the backslash written: the Windows convention. A lead
//     byte is 0x81-0x9F or 0xE0-0xFC; the byte after it belongs to the
//     character whatever its value (it may be 0x5C or a letter).
//   - UTF-8 with the slash alone: the POSIX convention. A lead byte is
//     0xC2-0xF4, followed by one to three continuation bytes 0x80-0xBF; no
//     byte of a character can equal an ASCII separator.
// The host's convention comes from hostPathConventions() (one file per
// platform).
//
// A size is the capacity of the destination buffer, terminator included.
#pragma once

#include <cstdint>

namespace pathops {

enum class CodePage { ShiftJis, Utf8 };

struct PathConventions {
    CodePage codePage;
    const char* separators;  // every byte that separates folders
    char separator;          // the one written
};

inline constexpr PathConventions kWindowsConventions{CodePage::ShiftJis, "\\/:", '\\'};
inline constexpr PathConventions kPosixConventions{CodePage::Utf8, "/", '/'};

// The convention of the host the program runs on.
const PathConventions& hostPathConventions();

// The capacity of every path buffer of progdisk, terminator included.
constexpr int kPathCapacity = 260;

// True when c begins a multibyte character.
bool isLeadByte(const PathConventions& conv, std::uint8_t c);

// Bytes of the character at p: 0 at the terminator and at a multibyte
// character cut short by the terminator; the character's length when it is
// whole; 1 for any other byte.
int charLength(const PathConventions& conv, const char* p);

// The position just after the last separator of s, or s itself.
const char* fileNamePart(const PathConventions& conv, const char* s);

// The position after the last dot of fileNamePart(s), or of its terminator.
const char* extensionOf(const PathConventions& conv, const char* s);

// 1 when the byte at index n belongs to a multibyte character that begins
// before n (under code page 932: the run of lead bytes directly before n has
// odd length).
int leadRunParityBefore(const PathConventions& conv, const char* s, int n);

// 1 when the byte at index i belongs to a multibyte character that goes on
// past i (under code page 932: the run of lead bytes ending at i has odd
// length).
int leadRunParityAt(const PathConventions& conv, const char* s, int i);

// Appends the convention's separator to s when it does not end in one (an
// empty string and a bare drive such as C: are left alone). Returns false
// only when a separator was needed and did not fit.
bool addTrailingSeparator(const PathConventions& conv, char* s, int size);

// Copies as much of source as fits, never ending inside a character.
// Returns true when the whole source was copied.
bool copyBounded(const PathConventions& conv, char* destination, const char* source, int size);

// Appends as much of source as fits, never ending inside a character.
// Returns true when the whole source was appended to the whole destination.
bool appendBounded(const PathConventions& conv, char* destination, const char* source, int size);

// 0 when equal, 1 when a sorts after b, -1 when before; only ASCII letters
// are folded, and the bytes of a multibyte character are compared exactly.
int compareNoCase(const PathConventions& conv, const char* a, const char* b);

// Remembers the folder of the executable at `path`, ending in its separator,
// in one static buffer of kPathCapacity bytes. Returns false when the path
// did not fit whole; every later join then reports that it does not fit.
bool setExecutableFolder(const PathConventions& conv, const char* path);

// The executable's folder followed by name, in the static buffer (valid
// until the next join). *fits, when given, is set to false when the result
// was cut, or the folder itself was.
const char* executableFolderJoin(const PathConventions& conv, const char* name, bool* fits = nullptr);

}  // namespace pathops
