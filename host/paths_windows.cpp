#include "host/paths.h"

namespace host {

// Windows paths are bytes of the ANSI code page, taken as code page 932
// (Shift-JIS); backslash, slash and colon separate, and a backslash is
// written.
const PathConventions& hostConventions() { return kWindowsConventions; }

}  // namespace host
