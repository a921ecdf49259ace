#include "stripextension.h"

namespace offsplit {

// Windows ends a folder part at a backslash or at a drive's colon, and it
// takes a slash for a backslash: "dir.x/file" is the file "file" in the
// folder "dir.x", so the dot there is no extension either.
bool endsFolderPart(char c) { return c == '\\' || c == ':' || c == '/'; }

}  // namespace offsplit
