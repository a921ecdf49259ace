/*
 * Asks the system for the running program's path, with one executablePath() for macOS and another
 * for the other POSIX hosts.
 */
#include "host/exepath.h"

#include <unistd.h>

#include <cstdint>
#include <vector>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace host {

#ifdef __APPLE__

std::optional<std::string> executablePath() {
    std::uint32_t size = 0;
    // With no room given, this call fails on purpose and leaves the needed size in `size`.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, 0);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
    return std::string(buffer.data());
}

#else

// The link /proc/self/exe names the executable; the buffer grows until the
// whole target fits.
std::optional<std::string> executablePath() {
    for (std::size_t size = 256; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) return std::nullopt;
        const auto length = static_cast<std::size_t>(got);
        // readlink cuts silently and adds no NUL, so 256 bytes in a buffer of 256 may be
        // incomplete and 512 is tried next.
        if (length < buffer.size()) return std::string(buffer.data(), length);
    }
    return std::nullopt;
}

#endif

}  // namespace host
