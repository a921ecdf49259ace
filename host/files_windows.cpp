// The host's files on Windows: CreateFileA, ReadFile, WriteFile,
// SetFilePointerEx, SetEndOfFile, GetFileSizeEx, CloseHandle, MoveFileExA,
// CreateDirectoryA and DeleteFileA, ANSI forms throughout.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "host/paths.h"
#include "host/internal.h"
#include "host/syserror.h"

namespace host {

namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD shareMode(Sharing sharing) {
    switch (sharing) {
        case Sharing::ReadWrite: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        case Sharing::Read: return FILE_SHARE_READ;
        case Sharing::None: return 0;
    }
    return 0;
}

std::optional<File> opened(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    return File(reinterpret_cast<std::intptr_t>(h));
}

bool idOf(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

// Keeps `h` when it is a file on a disk (not a pipe, a console or another
// device); closes it and leaves the reason otherwise. A folder does not
// open without FILE_FLAG_BACKUP_SEMANTICS (access is denied), and so never
// comes here.
HANDLE diskFileOnly(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_DISK) return h;
    CloseHandle(h);
    SetLastError(static_cast<DWORD>(errorCode(KnownError::notRegularFile)));
    return INVALID_HANDLE_VALUE;
}

// The name opened as fopen would open it, following a link, but without
// any access, so that no sharing mode stands in the way; a folder opens too.
HANDLE openWithoutAccess(const char* path) {
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool File::seek(std::uint64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    return position <= static_cast<std::uint64_t>(INT64_MAX) &&
           SetFilePointerEx(native(handle), to, nullptr, FILE_BEGIN) != 0;
}

bool File::truncate() { return seek(0) && SetEndOfFile(native(handle)) != 0; }

std::optional<std::uint64_t> File::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(native(handle), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileId> File::id() const {
    FileId id;
    if (!isOpen() || !idOf(native(handle), id)) return std::nullopt;
    return id;
}

// A descriptor of the C runtime over the handle, and a stream over that;
// closing the stream closes both.
std::FILE* File::stream(const char* mode) {
    if (streamView || !isOpen()) return streamView;
    const bool update = std::strchr(mode, '+') != nullptr;
    const int access = update ? _O_RDWR : (mode[0] == 'r' ? _O_RDONLY : _O_WRONLY);
    const int descriptor = _open_osfhandle(handle, access | _O_BINARY);
    if (descriptor < 0) {
        close();
        return nullptr;
    }
    streamView = _fdopen(descriptor, mode);
    if (!streamView) {
        _close(descriptor);
        handle = kNoHandle;
    }
    return streamView;
}

std::optional<File> openInput(const char* path, Sharing sharing) {
    return opened(diskFileOnly(
        CreateFileA(path, GENERIC_READ, shareMode(sharing), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

std::optional<File> createTruncating(const char* path, Access access, Sharing sharing) {
    const DWORD rights = access == Access::Write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    return opened(CreateFileA(path, rights, shareMode(sharing), nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// CREATE_NEW fails for every existing name, a link included.
std::optional<File> createNew(const char* path) {
    return opened(
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The name is opened as it stands, a link itself and not what it points to
// (FILE_FLAG_OPEN_REPARSE_POINT): a link, a folder or a device is refused
// with its bytes untouched.
std::optional<File> openForRewrite(const char* path, Sharing sharing) {
    const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, shareMode(sharing), nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular) {
        CloseHandle(h);
        SetLastError(static_cast<DWORD>(errorCode(KnownError::notRegularFile)));
        return std::nullopt;
    }
    return File(reinterpret_cast<std::intptr_t>(h));
}

std::optional<FileId> identityOf(const char* path) {
    const HANDLE h = openWithoutAccess(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    FileId id;
    const bool known = idOf(h, id);
    CloseHandle(h);
    if (!known) return std::nullopt;
    return id;
}

std::optional<FileVersion> versionOf(const char* path) {
    const HANDLE h = openWithoutAccess(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!known) return std::nullopt;
    return FileVersion{(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                       static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                 info.ftLastWriteTime.dwLowDateTime)};
}

bool isDeviceFolder(const char*) { return false; }

// A link's own entry tells no size of what it reaches: that file is opened
// (without any access, as identityOf does) and asked; a link that reaches
// nothing has no size, as stat gives none on POSIX.
std::optional<std::uint64_t> sizeOfName(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return std::nullopt;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const HANDLE h = openWithoutAccess(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    const bool known = GetFileSizeEx(h, &size) != 0;
    CloseHandle(h);
    if (!known) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// A new file takes its folder's access rules; a read-only file, the one
// protection of a file's own that Windows knows, is never replaced.
std::optional<Protection> protectionOf(const char*) { return std::nullopt; }

bool giveProtection(const char*, const Protection&) { return true; }

// NUL, CON and the other devices open as what is no file on a disk.
bool isSpecialFile(const char* path) {
    const HANDLE h = openWithoutAccess(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool special = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return special;
}

bool isReadOnlyFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

// On one volume MoveFileExA replaces the target in one step. Across volumes
// it would copy straight over the target (MOVEFILE_COPY_ALLOWED), which a
// failure halfway would leave cut short: that is left to the caller.
RenameResult renameReplacing(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return RenameResult::Renamed;
    return GetLastError() == ERROR_NOT_SAME_DEVICE ? RenameResult::OtherVolume : RenameResult::Failed;
}

bool createFolder(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

bool removeFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

std::optional<std::vector<FolderEntry>> listFolder(const char* path) {
    std::string pattern = path;
    if (!pattern.empty() && fileNamePart(kWindowsConventions, pattern.c_str()) != pattern.c_str() + pattern.size())
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        FolderEntry::Kind kind = FolderEntry::Kind::File;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = FolderEntry::Kind::Link;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = FolderEntry::Kind::Folder;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
            kind = FolderEntry::Kind::Other;
        entries.push_back({name, kind});
    } while (FindNextFileA(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        SetLastError(code);
        return std::nullopt;
    }
    return entries;
}

std::optional<std::string> absolutePath(const char* path) {
    const DWORD size = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::string full(size, '\0');
    const DWORD got = GetFullPathNameA(path, size, full.data(), nullptr);
    if (got == 0 || got >= size) return std::nullopt;
    full.resize(got);
    return full;
}

namespace internal {

// ReadFile and WriteFile move at most a DWORD's worth in one call; the
// gigabyte asked for at the most keeps well inside it.
std::optional<std::size_t> readOnce(std::intptr_t handle, void* buffer, std::size_t n) {
    DWORD got = 0;
    if (!ReadFile(native(handle), buffer, static_cast<DWORD>(n), &got, nullptr)) return std::nullopt;
    return got;
}

// A read at an offset of its own; past the end of the file the system
// reports ERROR_HANDLE_EOF, which is the end here as well.
std::optional<std::size_t> readOnceAt(std::intptr_t handle, std::uint64_t position, void* buffer, std::size_t n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(native(handle), buffer, static_cast<DWORD>(n), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? std::optional<std::size_t>(0) : std::nullopt;
    return got;
}

std::optional<std::size_t> writeOnce(std::intptr_t handle, const void* data, std::size_t n) {
    DWORD put = 0;
    if (!WriteFile(native(handle), data, static_cast<DWORD>(n), &put, nullptr)) return std::nullopt;
    return put;
}

bool closeHandle(std::intptr_t handle) { return CloseHandle(native(handle)) != 0; }

unsigned long processId() { return GetCurrentProcessId(); }

bool isNameTaken(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// A link to a folder is a folder's entry: it goes with RemoveDirectoryA,
// which removes the link and leaves its target alone. DeleteFileA refuses a
// read-only file, which so stays.
bool removeUnlessFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folder && link) return RemoveDirectoryA(path) != 0;
    if (folder) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteFileA(path) != 0;
}

}  // namespace internal

}  // namespace host
