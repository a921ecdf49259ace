#include "systemerror.h"

#include <cerrno>
#include <cstring>

namespace offsplit {

int lastSystemError() { return errno; }

// strerror's texts end in no line break: the text is shown whole.
std::string systemErrorText(int code) { return std::strerror(code); }

}  // namespace offsplit
