// The system's error codes and its own description of them: errno and
// strerror on POSIX, GetLastError and the system's message table on Windows.
#pragma once

#include <string>

namespace host {

// The code of the last failed system call on this thread.
int lastSystemError();

// Sets the code that lastSystemError() gives next.
void setLastSystemError(int code);

// The system's text for `code`, whole and without a final line break.
std::string systemErrorText(int code);

// Failures that the programs find for themselves, and the host's code for
// each, so that they are told in the system's own words.
enum class KnownError {
    outOfMemory,     // ENOMEM, ERROR_NOT_ENOUGH_MEMORY
    endedEarly,      // a file ended before its size: EIO, ERROR_HANDLE_EOF
    notRegularFile,  // a named pipe or a device given as a file: EINVAL, ERROR_INVALID_FUNCTION
};

int errorCode(KnownError error);

}  // namespace host
