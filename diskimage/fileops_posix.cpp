/*
 * Carries out the file operations on POSIX descriptors, turning a failed system call into the
 * interface's own failure value. The position lives in the open descriptor: seekTo sets it, and
 * reads and writes start there and advance it, so the order of calls matters.
 */
#include "fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fileops {

namespace {

constexpr std::uint32_t kFailedPosition = 0xFFFFFFFFu;

int fd(FileHandle file) { return static_cast<int>(file); }

}  // namespace

// A folder is refused, as the Windows call refuses it.
FileHandle openForRead(const char* path) {
    const int f = ::open(path, O_RDONLY | O_CLOEXEC);
    if (f < 0) return kInvalidHandle;
    struct stat info {};
    // Opening a folder with O_RDONLY succeeds, so only its mode tells it apart; the descriptor
    // must be closed before the refusal.
    if (::fstat(f, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(f);
        return kInvalidHandle;
    }
    return f;
}

FileHandle createForWrite(const char* path) {
    const int f = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return f < 0 ? kInvalidHandle : f;
}

std::uint32_t seekTo(FileHandle file, std::uint32_t position) {
    const off_t at = ::lseek(fd(file), static_cast<off_t>(position), SEEK_SET);
    return at < 0 ? kFailedPosition : static_cast<std::uint32_t>(at);
}

// One call of the Windows interface reads or writes everything it can; the
// POSIX calls may stop early and are repeated until done or failed.
std::uint32_t readBytes(FileHandle file, void* buffer, std::uint32_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd(file), p + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        // An error discards the count already read, while the end of the file keeps it: 100 bytes
        // asked with 60 left gives 60.
        if (got < 0) return 0;
        if (got == 0) break;
        done += static_cast<std::uint32_t>(got);
    }
    return done;
}

std::uint32_t writeBytes(FileHandle file, const void* buffer, std::uint32_t n) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd(file), p + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop, which could otherwise repeat without progress.
        if (put <= 0) return 0;
        done += static_cast<std::uint32_t>(put);
    }
    return done;
}

void closeFile(FileHandle file) {
    if (file != kInvalidHandle) ::close(fd(file));
}

std::uint32_t fileSize(FileHandle file) {
    struct stat info {};
    if (::fstat(fd(file), &info) != 0) return kFailedPosition;
    // The cast keeps the size modulo 2^32: 4 GiB plus 16 bytes reports 16.
    return static_cast<std::uint32_t>(info.st_size);
}

// A folder that already exists also gives 1.
int createFolder(const char* path) { return ::mkdir(path, 0777) == 0 ? 0 : 1; }

}  // namespace fileops
