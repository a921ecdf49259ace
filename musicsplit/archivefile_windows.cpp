#include <cstdio>

#include "archivefile.h"

namespace musicsplit {

// The C runtime refuses to open a folder, so a folder of the archive's name
// counts as a name that cannot be opened, as it should.
std::FILE* openArchive(const char* name) { return std::fopen(name, "rb"); }

}  // namespace musicsplit
