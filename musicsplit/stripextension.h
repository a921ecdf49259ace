// The base of an archive's name: the name without its extension, from which
// the segment files are named ("music.bin" -> "music" -> "music00.MLD").
#pragma once

#include <string>

#include "host/paths.h"

namespace offsplit {

// Everything before the last '.' of the name's file-name part
// (host::fileNamePart: a '.' in a folder's name is no extension); empty
// when the file-name part has no '.'.
std::string stripExtension(const std::string& name, const host::PathConventions& conv = host::hostConventions());

}  // namespace offsplit
