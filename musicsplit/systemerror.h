// The operating system's own description of an error code, whole and
// without a final line break.
#pragma once

#include <string>

namespace offsplit {

// The code of the last failed operating system call on this thread.
int lastSystemError();

std::string systemErrorText(int code);

}  // namespace offsplit
