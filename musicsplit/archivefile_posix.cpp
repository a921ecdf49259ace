#include <sys/stat.h>

#include "archivefile.h"

namespace musicsplit {

// POSIX opens a folder for reading; it is no archive, so it counts as a name
// that cannot be opened (as it does on Windows).
std::FILE* openArchive(const char* name) {
    std::FILE* archive = std::fopen(name, "rb");
    if (!archive) return nullptr;
    struct stat st {};
    if (::fstat(::fileno(archive), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(archive);
        return nullptr;
    }
    return archive;
}

}  // namespace musicsplit
