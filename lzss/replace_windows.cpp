#include "replace.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "copyfile.h"

namespace lzss {

namespace {

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The target's folder with its separator, or nothing. Paths are bytes of the
// ANSI code page: a trail byte 0x5C of a double-byte character is no
// backslash.
std::string folderOf(const char* target) {
    std::size_t end = 0;
    for (std::size_t i = 0; target[i] != '\0'; ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(target[i])) && target[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (target[i] == '\\' || target[i] == '/' || target[i] == ':') end = i + 1;
    }
    return std::string(target, end);
}

// Copies `source` into a fresh file beside `target` and moves that over
// `target` on its own volume; the copy is removed again when any step fails.
bool copyOver(const char* source, const char* target) {
    const std::string copyPath = folderOf(target) + kCopyName;
    if (!copyToNewFile(source, copyPath)) return false;
    if (MoveFileExA(copyPath.c_str(), target, kReplace)) {
        DeleteFileA(source);
        return true;
    }
    DeleteFileA(copyPath.c_str());
    return false;
}

}  // namespace

// On one volume MoveFileExA replaces the target in one step. Across volumes
// it would copy straight over the target (MOVEFILE_COPY_ALLOWED), which a
// failure halfway would leave cut short; the copy is made beside the target
// instead and moved over it in one step there.
bool replaceFile(const char* source, const char* target) {
    if (MoveFileExA(source, target, kReplace)) return true;
    if (GetLastError() == ERROR_NOT_SAME_DEVICE) return copyOver(source, target);
    return false;
}

}  // namespace lzss
