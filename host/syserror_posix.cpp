#include "host/syserror.h"

#include <cerrno>
#include <cstring>

namespace host {

int lastSystemError() { return errno; }

void setLastSystemError(int code) { errno = code; }

// strerror's texts end in no line break: the text is shown whole.
std::string systemErrorText(int code) { return std::strerror(code); }

int errorCode(KnownError error) {
    switch (error) {
        case KnownError::outOfMemory: return ENOMEM;
        case KnownError::endedEarly: return EIO;
        case KnownError::notRegularFile: return EINVAL;
    }
    return EINVAL;
}

}  // namespace host
