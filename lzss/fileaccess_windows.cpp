#include "fileaccess.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace lzss {

namespace {

// The volume and file index name one file whatever the path it was opened by.
struct FileId {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

bool idOf(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool sameFile(HANDLE h, std::FILE* keep) {
    if (!keep) return false;
    const auto keepHandle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(keep)));
    FileId a{}, b{};
    return keepHandle != INVALID_HANDLE_VALUE && idOf(h, a) && idOf(keepHandle, b) && a.volume == b.volume &&
           a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

// Whether `name` is the file `keep` is open on. The name is opened as the C
// runtime would open it, following a link, but without any access, so that
// no sharing mode stands in the way.
bool namesKeptFile(const char* name, std::FILE* keep) {
    if (!keep) return false;
    const HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool same = sameFile(h, keep);
    CloseHandle(h);
    return same;
}

// A stream over a handle; the handle is closed when that fails.
std::FILE* streamOf(HANDLE h, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

// The C runtime does not open a folder as a file.
std::FILE* openInputFile(const char* name) { return std::fopen(name, "rb"); }

// The name is opened as it stands, a link itself and not what it points to
// (FILE_FLAG_OPEN_REPARSE_POINT), and only then emptied: a link, a folder, a
// device or the input itself is refused with its bytes untouched.
std::FILE* createTempFile(const char* name, std::FILE* keep) {
    const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular || sameFile(h, keep) || !SetEndOfFile(h)) {
        CloseHandle(h);
        return nullptr;
    }
    return streamOf(h, _O_RDWR, "w+b");
}

// CREATE_NEW fails for every existing name, a link included.
std::FILE* createNewFile(const char* name) {
    const HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return streamOf(h, _O_WRONLY, "wb");
}

std::FILE* createOutputFile(const char* name, std::FILE* keep) {
    if (namesKeptFile(name, keep)) return nullptr;
    return std::fopen(name, "w+b");
}

}  // namespace lzss
