// progdisk's path operations on NUL-terminated byte strings of fixed
// capacity, built on the host's path rules (host/paths.h): bounded copies
// that never end inside a multibyte character, the trailing separator, and
// the executable's folder in one static buffer. The conventions are passed
// to every operation, so that both hosts' rules are tested on every host.
//
// A size is the capacity of the destination buffer, terminator included.
#pragma once

#include "host/paths.h"

namespace pathops {

using host::PathConventions;

// The capacity of every path buffer of progdisk, terminator included.
constexpr int kPathCapacity = 260;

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

// Remembers the folder of the executable at `path`, ending in its separator,
// in one static buffer of kPathCapacity bytes. Returns false when the path
// did not fit whole; every later join then reports that it does not fit.
bool setExecutableFolder(const PathConventions& conv, const char* path);

// The executable's folder followed by name, in the static buffer (valid
// until the next join). *fits, when given, is set to false when the result
// was cut, or the folder itself was.
const char* executableFolderJoin(const PathConventions& conv, const char* name, bool* fits = nullptr);

}  // namespace pathops
