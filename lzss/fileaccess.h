// Opening the decompressors' inputs and creating the files they write, so
// that no file the user already has is ever emptied by mistake.
#pragma once

#include <cstdio>

namespace lzss {

// Opens `name` for binary reading; null when that fails or when `name` is
// a folder.
std::FILE* openInputFile(const char* name);

// Creates `name`, or empties it when it is an existing regular file, for
// binary reading and writing. Never follows a link: an existing `name`
// that is a symbolic link or not a regular file counts as a file that
// cannot be created, and so does the file `keep` is open on (under any of
// its names). Null when the file cannot be created.
std::FILE* createTempFile(const char* name, std::FILE* keep);

// Creates `name` for binary writing when no file of that name exists
// (not even a link); null otherwise.
std::FILE* createNewFile(const char* name);

// Creates `name`, or empties it when it exists, for binary reading and
// writing; null when that fails or when `name` is the file `keep` is open
// on (under any of its names).
std::FILE* createOutputFile(const char* name, std::FILE* keep);

}  // namespace lzss
