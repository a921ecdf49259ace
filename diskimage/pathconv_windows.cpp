#include "pathops.h"

namespace pathops {

// Windows paths are bytes of the ANSI code page, taken as code page 932
// (Shift-JIS); backslash, slash and colon separate, and a backslash is written.
const PathConventions& hostPathConventions() { return kWindowsConventions; }

}  // namespace pathops
