// The files the decompressors create, so that no file the user already has
// is ever emptied by mistake: never the input itself, under any of its
// names.
#pragma once

#include <optional>

#include "host/files.h"

namespace lzss {

// lzfile's temporary file in the current folder.
inline constexpr char kTempName[] = "@@TMP@@.DAT";

// Creates `name`, or empties it when it is an existing regular file, for
// reading and writing. Never follows a link: an existing `name` that is a
// symbolic link or not a regular file counts as a file that cannot be
// created, and so does the file `keep` has open. Nothing when the file
// cannot be created.
std::optional<host::File> createTempFile(const char* name, const host::File& keep);

// Puts a new file in the place of `name`, for reading and writing
// (host::createReplacing: a link or another name of an old file there is
// replaced, never written through); nothing when that fails or when `name`
// names the file `keep` has open, directly or through a link, which so
// stays as it is.
std::optional<host::File> createOutputFile(const char* name, const host::File& keep);

}  // namespace lzss
