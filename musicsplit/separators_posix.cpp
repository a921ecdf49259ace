#include "stripextension.h"

namespace offsplit {

// On POSIX the slash is the only separator; backslash and colon are
// ordinary name bytes.
bool endsFolderPart(char c) { return c == '/'; }

}  // namespace offsplit
