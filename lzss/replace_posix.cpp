#include "replace.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "copyfile.h"

namespace lzss {

namespace {

// Copies `source` into a fresh file beside `target` and renames that over
// `target`; the copy is removed again when any step fails.
bool copyOver(const char* source, const char* target) {
    const std::string targetPath = target;
    const std::size_t slash = targetPath.rfind('/');
    const std::string copyPath =
        (slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1)) + kCopyName;
    if (!copyToNewFile(source, copyPath)) return false;
    if (std::rename(copyPath.c_str(), target) == 0) {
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
