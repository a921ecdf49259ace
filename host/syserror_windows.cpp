/*
 * Reads and sets the calling thread's last-error value, gives the system's text for a code, and
 * maps the programs' own failures to such codes.
 */
#include "host/syserror.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace host {

int lastSystemError() { return static_cast<int>(GetLastError()); }

void setLastSystemError(int code) { SetLastError(static_cast<DWORD>(code)); }

// The system's message table ends each text with a line break ("\r\n");
// the text is shown without it.
std::string systemErrorText(int code) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores the address of memory it allocates in `buffer`, hence
    // the cast of a char**; IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments
    // are passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // Shown unsigned: without a system text, -1 becomes "error 4294967295".
    if (length == 0 || buffer == nullptr) return "error " + std::to_string(static_cast<unsigned long>(code));
    std::string text(buffer, length);
    LocalFree(buffer);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
    } else if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

int errorCode(KnownError error) {
    switch (error) {
        case KnownError::outOfMemory: return ERROR_NOT_ENOUGH_MEMORY;
        case KnownError::endedEarly: return ERROR_HANDLE_EOF;
        case KnownError::notRegularFile: return ERROR_INVALID_FUNCTION;
    }
    return ERROR_INVALID_FUNCTION;
}

}  // namespace host
