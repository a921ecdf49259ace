#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "files.h"

namespace fixtures {

// A file of a name of its own in the temporary folder, deleted by the
// system when its last handle closes.
std::FILE* temporaryStream() {
    static std::atomic<unsigned> serial{0};
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("kit-stream-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(serial++) + ".tmp"))
                                 .string();
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "w+b");
    if (!stream) _close(fd);
    return stream;
}

}  // namespace fixtures
