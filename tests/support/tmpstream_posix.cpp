/*
 * Opens a binary read-write stream, deleted on close; null on failure.
 */
#include <cstdio>

#include "files.h"

namespace fixtures {

std::FILE* temporaryStream() { return std::tmpfile(); }

}  // namespace fixtures
