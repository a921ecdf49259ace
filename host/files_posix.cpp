// The host's files on POSIX: open, read, write, lseek, ftruncate, fstat,
// close, rename, mkdir and unlink.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/files.h"
#include "host/internal.h"
#include "host/syserror.h"

namespace host {

namespace {

// Linux moves at most about this much in one read or write call.
constexpr std::size_t kMaxTransfer = 1u << 30;

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

FileId idOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<File> opened(int f) {
    if (f < 0) return std::nullopt;
    return File(f);
}

// Keeps `f` when it is a regular file; closes it and leaves the reason
// otherwise.
int regularOnly(int f) {
    if (f < 0) return f;
    struct stat info {};
    int refusal = 0;
    if (::fstat(f, &info) != 0) refusal = errno;
    else if (S_ISDIR(info.st_mode)) refusal = EISDIR;
    else if (!S_ISREG(info.st_mode)) refusal = errorCode(KnownError::notRegularFile);
    if (refusal == 0) return f;
    ::close(f);
    errno = refusal;
    return -1;
}

// A file opened without waiting (a named pipe without a writer would block
// the open) goes on as an ordinary one.
int blocking(int f) {
    if (f < 0) return f;
    const int flags = ::fcntl(f, F_GETFL);
    if (flags >= 0 && ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK) == 0) return f;
    const int code = errno;
    ::close(f);
    errno = code;
    return -1;
}

}  // namespace

File::~File() { close(); }

bool File::isOpen() const { return handle != kNoHandle; }

std::optional<std::size_t> File::read(void* buffer, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = n - done < kMaxTransfer ? n - done : kMaxTransfer;
        const ssize_t got = ::read(fd(handle), p + done, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool File::writeAll(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const std::size_t want = n < kMaxTransfer ? n : kMaxTransfer;
        const ssize_t put = ::write(fd(handle), p, want);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool File::seek(std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    return ::lseek(fd(handle), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

bool File::truncate() { return ::ftruncate(fd(handle), 0) == 0 && ::lseek(fd(handle), 0, SEEK_SET) == 0; }

std::optional<std::uint64_t> File::size() const {
    struct stat info {};
    if (::fstat(fd(handle), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileId> File::id() const {
    struct stat info {};
    if (!isOpen() || ::fstat(fd(handle), &info) != 0) return std::nullopt;
    return idOf(info);
}

std::FILE* File::stream(const char* mode) {
    if (streamView || !isOpen()) return streamView;
    streamView = ::fdopen(fd(handle), mode);
    if (!streamView) close();
    return streamView;
}

bool File::close() {
    if (!isOpen()) return true;
    bool closed = true;
    if (streamView) {
        closed = std::fflush(streamView) == 0;
        closed = std::fclose(streamView) == 0 && closed;
    } else {
        closed = ::close(fd(handle)) == 0;
    }
    handle = kNoHandle;
    streamView = nullptr;
    return closed;
}

std::optional<File> openInput(const char* path, Sharing) {
    return opened(blocking(regularOnly(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC))));
}

std::optional<File> createTruncating(const char* path, Access access, Sharing) {
    const int mode = access == Access::Write ? O_WRONLY : O_RDWR;
    return opened(::open(path, mode | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

std::optional<File> createNew(const char* path) {
    return opened(::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

// O_NOFOLLOW refuses a link; O_NONBLOCK keeps a special file from blocking
// the open before it is refused.
std::optional<File> openForRewrite(const char* path, Sharing) {
    return opened(blocking(regularOnly(::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666))));
}

std::optional<FileId> identityOf(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return std::nullopt;
    return idOf(info);
}

std::optional<std::uint64_t> sizeOfName(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// rename(2) replaces the target in one step.
RenameResult renameReplacing(const char* from, const char* to) {
    if (::rename(from, to) == 0) return RenameResult::Renamed;
    return errno == EXDEV ? RenameResult::OtherVolume : RenameResult::Failed;
}

bool createFolder(const char* path) { return ::mkdir(path, 0777) == 0; }

bool removeFile(const char* path) { return ::unlink(path) == 0; }

namespace internal {

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

bool isNameTaken(int code) { return code == EEXIST; }

bool removeUnlessFolder(const char* path) {
    struct stat info {};
    if (::lstat(path, &info) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlink(path) == 0;
}

}  // namespace internal

}  // namespace host
