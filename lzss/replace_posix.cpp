#include "replace.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "fileaccess.h"

namespace lzss {

namespace {

// The name of the copy made beside the target when a rename cannot cross
// the file systems. A file of that name already there is never touched:
// the replacement fails instead.
constexpr char kCopyName[] = "@@TMP@@.DAT";

bool copyAll(std::FILE* from, std::FILE* to) {
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, from);
        if (got > 0 && std::fwrite(buffer, 1, got, to) != got) return false;
        if (got < sizeof buffer) return !std::ferror(from);
    }
}

// Copies `source` into a fresh file beside `target` and renames that over
// `target`; the copy is removed again when any step fails.
bool copyOver(const char* source, const char* target) {
    const std::string targetPath = target;
    const std::size_t slash = targetPath.rfind('/');
    const std::string copyPath =
        (slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1)) + kCopyName;

    std::FILE* from = std::fopen(source, "rb");
    if (!from) return false;
    std::FILE* to = createNewFile(copyPath.c_str());
    if (!to) {
        std::fclose(from);
        return false;
    }
    bool ok = copyAll(from, to);
    ok = std::fflush(to) == 0 && ok;
    ok = std::fclose(to) == 0 && ok;
    std::fclose(from);
    if (ok && std::rename(copyPath.c_str(), target) == 0) {
        std::remove(source);
        return true;
    }
    std::remove(copyPath.c_str());
    return false;
}

}  // namespace

bool replaceFile(const char* source, const char* target) {
    // rename(2) replaces the target in one step.
    if (std::rename(source, target) == 0) return true;
    if (errno == EXDEV) return copyOver(source, target);
    return false;
}

}  // namespace lzss
