#include "hosterror.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>

namespace fixtures {

// The system's message table ends every text in "\r\n"; a folder does not
// open as a file: access to it is denied.
std::string hostErrorText(HostError error) {
    const DWORD code = error == HostError::noSuchFile ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string s(text, length);
    if (s.size() < 2 || s.compare(s.size() - 2, 2, "\r\n") != 0) {
        throw std::runtime_error("the message table's text for " + std::to_string(code) + " has no final line break");
    }
    s.resize(s.size() - 2);
    return s;
}

}  // namespace fixtures
