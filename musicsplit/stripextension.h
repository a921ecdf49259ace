// The base of an archive's name: the name without its extension, from which
// the segment files are named ("music.bin" -> "music" -> "music00.MLD").
#pragma once

#include <string>
#include <string_view>

namespace offsplit {

// Whether `c` ends a path's folder part, so that a '.' before it belongs to
// a folder's name, not to an extension. The set is the host's.
bool endsFolderPart(char c);

// Looks from the last byte towards the first: a '.' ends the search and the
// base is everything before it; a folder separator met first, or no '.' at
// all, gives an empty base.
std::string stripExtension(std::string_view name);

}  // namespace offsplit
