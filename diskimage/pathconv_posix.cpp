#include "pathops.h"

namespace pathops {

// POSIX paths are the locale's bytes, UTF-8, and only the slash separates.
const PathConventions& hostPathConventions() { return kPosixConventions; }

}  // namespace pathops
