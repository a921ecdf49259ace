#include "host/exepath.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace host {

// GetModuleFileNameA of the program's own module. A path that fills the
// buffer may have been cut: the buffer then grows and the call is repeated.
std::optional<std::string> executablePath() {
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<char> buffer(size);
        const DWORD got = GetModuleFileNameA(nullptr, buffer.data(), size);
        if (got == 0) return std::nullopt;
        if (got < size) return std::string(buffer.data(), got);
    }
    return std::nullopt;
}

}  // namespace host
