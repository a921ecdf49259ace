#include "host/paths.h"

namespace host {

// POSIX paths are the locale's bytes, UTF-8, and only the slash separates.
const PathConventions& hostConventions() { return kPosixConventions; }

}  // namespace host
