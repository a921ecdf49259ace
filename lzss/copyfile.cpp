/*
 * Copies a file through a fixed buffer into one that createNewFile has to create first, and
 * removes that copy when a later step fails.
 */
#include "copyfile.h"

#include <cstdio>

#include "fileaccess.h"

namespace lzss {

namespace {

bool copyAll(std::FILE* from, std::FILE* to) {
    static char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, from);
        if (got > 0 && std::fwrite(buffer, 1, got, to) != got) return false;
        // A short read is either the end or an error; only ferror tells which.
        if (got < sizeof buffer) return !std::ferror(from);
    }
}

}  // namespace

bool copyToNewFile(const char* source, const std::string& copyPath) {
    std::FILE* from = std::fopen(source, "rb");
    if (!from) return false;
    std::FILE* to = createNewFile(copyPath.c_str());
    if (!to) {
        std::fclose(from);
        return false;
    }
    bool ok = copyAll(from, to);
    // Buffered bytes may fail to be written only here; `ok` stands last so both calls always run.
    ok = std::fflush(to) == 0 && ok;
    ok = std::fclose(to) == 0 && ok;
    std::fclose(from);
    if (!ok) std::remove(copyPath.c_str());
    return ok;
}

}  // namespace lzss
