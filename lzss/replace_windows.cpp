#include "replace.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "fileaccess.h"

namespace lzss {

namespace {

// The name of the copy made beside the target when the move cannot cross
// the volumes. A file of that name already there is never touched: the
// replacement fails instead.
constexpr char kCopyName[] = "@@TMP@@.DAT";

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

bool copyAll(std::FILE* from, std::FILE* to) {
    static char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, from);
        if (got > 0 && std::fwrite(buffer, 1, got, to) != got) return false;
        if (got < sizeof buffer) return !std::ferror(from);
    }
}

// Copies `source` into a fresh file beside `target` and moves that over
// `target` on its own volume; the copy is removed again when any step fails.
bool copyOver(const char* source, const char* target) {
    const std::string copyPath = folderOf(target) + kCopyName;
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
    if (ok && MoveFileExA(copyPath.c_str(), target, kReplace)) {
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
