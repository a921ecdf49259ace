#include "fileops.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fileops {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle fromHandle(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h);
}

}  // namespace

// Others may read the image at the same time, but not write it.
FileHandle openForRead(const char* path) {
    return fromHandle(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Nobody else may open the file while it is being written.
FileHandle createForWrite(const char* path) {
    return fromHandle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Positions are 32 bits. A high part of 0 is passed all the same: without
// one the low part would count as signed, and positions from 2 GiB to 4 GiB
// would fail where the POSIX side reaches them. On failure SetFilePointer
// returns INVALID_SET_FILE_POINTER (0xFFFFFFFF), as the POSIX side does.
std::uint32_t seekTo(FileHandle file, std::uint32_t position) {
    LONG high = 0;
    return SetFilePointer(handleOf(file), static_cast<LONG>(position), &high, FILE_BEGIN);
}

std::uint32_t readBytes(FileHandle file, void* buffer, std::uint32_t n) {
    DWORD got = 0;
    if (!ReadFile(handleOf(file), buffer, n, &got, nullptr)) return 0;
    return got;
}

std::uint32_t writeBytes(FileHandle file, const void* buffer, std::uint32_t n) {
    DWORD put = 0;
    if (!WriteFile(handleOf(file), buffer, n, &put, nullptr)) return 0;
    return put;
}

void closeFile(FileHandle file) {
    if (file != kInvalidHandle) CloseHandle(handleOf(file));
}

// The low 32 bits of the size; INVALID_FILE_SIZE (0xFFFFFFFF) on failure.
std::uint32_t fileSize(FileHandle file) { return GetFileSize(handleOf(file), nullptr); }

int createFolder(const char* path) { return CreateDirectoryA(path, nullptr) ? 0 : 1; }

}  // namespace fileops
