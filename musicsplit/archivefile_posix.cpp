#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archivefile.h"

namespace musicsplit {

// POSIX opens a folder for reading; it is no archive, so it counts as a name
// that cannot be opened (as it does on Windows). A named pipe without a
// writer would block the open: it is opened without waiting, and then fails
// the size query, as a pipe cannot seek.
std::FILE* openArchive(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* archive = ::fdopen(fd, "rb");
    if (!archive) ::close(fd);
    return archive;
}

}  // namespace musicsplit
