// The host's files on POSIX: open, read, write, lseek, ftruncate, fstat,
// close, rename, mkdir and unlink.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "host/files.h"
#include "host/internal.h"
#include "host/syserror.h"

namespace host {

namespace {

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

// An inode number is unique only within its device, so both are needed to tell two files apart.
FileId idOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Last link of the open chains: a negative descriptor becomes an empty optional, with errno still
// telling why.
std::optional<File> opened(int f) {
    if (f < 0) return std::nullopt;
    return File(f);
}

// Keeps `f` when it is a regular file; closes it and leaves the reason
// otherwise.
int regularOnly(int f) {
    // A failed open passes straight through, so its errno survives the chain.
    if (f < 0) return f;
    struct stat info {};
    int refusal = 0;
    // The check is made on the open descriptor, not the path, so the file judged is the file used
    // even if the name changes hands meanwhile.
    if (::fstat(f, &info) != 0) refusal = errno;
    else if (S_ISDIR(info.st_mode)) refusal = EISDIR;
    else if (!S_ISREG(info.st_mode)) refusal = errorCode(KnownError::notRegularFile);
    if (refusal == 0) return f;
    ::close(f);
    // Set after close, which may change errno itself.
    errno = refusal;
    return -1;
}

// A file opened without waiting (a named pipe without a writer would block
// the open) goes on as an ordinary one.
int blocking(int f) {
    if (f < 0) return f;
    const int flags = ::fcntl(f, F_GETFL);
    // Clears only O_NONBLOCK; the other status flags are written back as they were.
    if (flags >= 0 && ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK) == 0) return f;
    const int code = errno;
    ::close(f);
    errno = code;
    return -1;
}

}  // namespace

bool File::seek(std::uint64_t position) {
    // off_t is signed, so a larger position would turn negative in the cast below.
    if (position > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    return ::lseek(fd(handle), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

// ftruncate leaves the position alone; without the lseek, a write after 100 earlier bytes would
// start at 100 and leave zeros before it.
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
    // A second call returns the existing stream and ignores `mode`; a File that is not open gives
    // null.
    if (streamView || !isOpen()) return streamView;
    streamView = ::fdopen(fd(handle), mode);
    // streamView is null here, so close() closes the bare descriptor instead of a stream.
    if (!streamView) close();
    return streamView;
}

std::optional<File> openInput(const char* path, Sharing) {
    // Works from the inside out: open without waiting, refuse what is not regular, then restore
    // blocking reads. O_CLOEXEC keeps the descriptor out of programs started by exec.
    return opened(blocking(regularOnly(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC))));
}

std::optional<File> createTruncating(const char* path, Access access, Sharing) {
    const int mode = access == Access::Write ? O_WRONLY : O_RDWR;
    return opened(::open(path, mode | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

std::optional<File> createNew(const char* path) {
    // O_EXCL makes the test for the name and the creation one step. A taken name fails with
    // EEXIST, on which PendingOutput::create draws another.
    return opened(::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

// O_NOFOLLOW refuses a link; O_NONBLOCK keeps a special file from blocking
// the open before it is refused.
std::optional<File> openForRewrite(const char* path, Sharing) {
    return opened(blocking(regularOnly(::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666))));
}

std::optional<FileId> identityOf(const char* path) {
    struct stat info {};
    // stat follows links, so denotes() finds a link and its target to be the same file.
    if (::stat(path, &info) != 0) return std::nullopt;
    return idOf(info);
}

std::optional<FileVersion> versionOf(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return std::nullopt;
#ifdef __APPLE__
    const struct timespec& written = info.st_mtimespec;
#else
    const struct timespec& written = info.st_mtim;
#endif
    return FileVersion{static_cast<std::uint64_t>(info.st_size),
                       static_cast<std::int64_t>(written.tv_sec) * 1000000000 + written.tv_nsec};
}

bool isDeviceFolder(const char* path) {
    const std::optional<FileId> folder = identityOf(path);
    if (!folder) return false;
    for (const char* devices : {"/dev", "/dev/fd", "/proc/self/fd"})
        if (identityOf(devices) == folder) return true;
    return false;
}

std::optional<std::uint64_t> sizeOfName(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<Protection> protectionOf(const char* path) {
    struct stat info {};
    if (::lstat(path, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return std::nullopt;
    return Protection{static_cast<unsigned>(info.st_mode & 07777), static_cast<std::uint64_t>(info.st_gid)};
}

// Opened without following a link, and changed through the descriptor: the
// group first, since a change of group may clear the set-group-id bit.
bool giveProtection(const char* path, const Protection& protection) {
    const int f = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return false;
    struct stat info {};
    bool given = ::fstat(f, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
    if (!given) errno = errorCode(KnownError::notRegularFile);
    if (given && info.st_gid != static_cast<gid_t>(protection.group) &&
        ::fchown(f, static_cast<uid_t>(-1), static_cast<gid_t>(protection.group)) != 0) {
        // Not a group of this user's: the file keeps the one it was made with.
    }
    if (given) given = ::fchmod(f, static_cast<mode_t>(protection.mode & 07777 & ~S_ISUID)) == 0;
    const int code = errno;
    ::close(f);
    errno = code;
    return given;
}

bool isSpecialFile(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool isReadOnlyFile(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0;
}

// rename(2) replaces the target in one step.
RenameResult renameReplacing(const char* from, const char* to) {
    if (::rename(from, to) == 0) return RenameResult::Renamed;
    return errno == EXDEV ? RenameResult::OtherVolume : RenameResult::Failed;
}

bool createFolder(const char* path) { return ::mkdir(path, 0777) == 0; }

bool removeFile(const char* path) { return ::unlink(path) == 0; }

bool removeFolder(const char* path) { return ::rmdir(path) == 0; }

std::optional<std::vector<FolderEntry>> listFolder(const char* path) {
    DIR* folder = ::opendir(path);
    if (!folder) return std::nullopt;
    std::vector<FolderEntry> entries;
    // The descriptor belongs to `folder` and goes with closedir; it must not be closed on its own.
    const int descriptor = ::dirfd(folder);
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be zero before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        FolderEntry::Kind kind = FolderEntry::Kind::Other;
        // Looked up relative to the open folder, since the names carry no path. An entry that
        // cannot be examined, such as one just removed, stays listed as Other.
        if (::fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(info.st_mode)) kind = FolderEntry::Kind::File;
            else if (S_ISDIR(info.st_mode)) kind = FolderEntry::Kind::Folder;
            else if (S_ISLNK(info.st_mode)) kind = FolderEntry::Kind::Link;
        }
        entries.push_back({name, kind});
        // A failed fstatat would otherwise leave its code behind and make the normal end look like
        // a read error.
        errno = 0;
    }
    const int code = errno;
    ::closedir(folder);
    if (code != 0) {
        errno = code;
        return std::nullopt;
    }
    return entries;
}

std::optional<std::string> absolutePath(const char* path) {
    if (path[0] == '/') return std::string(path);
    std::string folder(256, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        // ERANGE means the buffer is too small: 256 becomes 512 and so on. The last try is made
        // with 2 MiB.
        if (errno != ERANGE || folder.size() > (std::size_t{1} << 20)) return std::nullopt;
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    // In the root folder getcwd gives "/", which already ends in the separator, so "a" becomes
    // "/a" and not "//a".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + path;
}

namespace internal {

// One read, repeated only when a signal interrupts it. It may return fewer bytes than asked;
// File::read goes on until n bytes or a 0, which marks the end.
std::optional<std::size_t> readOnce(std::intptr_t handle, void* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd(handle), buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

std::optional<std::size_t> readOnceAt(std::intptr_t handle, std::uint64_t position, void* buffer, std::size_t n) {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;  // past any file's end
    for (;;) {
        // pread does not move the descriptor's position, so threads can read pieces of one file
        // side by side.
        const ssize_t got = ::pread(fd(handle), buffer, n, static_cast<off_t>(position));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

// May write only part of the data; File::writeAll sends the rest and takes 0 as failure.
std::optional<std::size_t> writeOnce(std::intptr_t handle, const void* data, std::size_t n) {
    for (;;) {
        const ssize_t put = ::write(fd(handle), data, n);
        if (put >= 0) return static_cast<std::size_t>(put);
        if (errno != EINTR) return std::nullopt;
    }
}

// Not repeated on EINTR, unlike the calls above: the descriptor may already be released and its
// number given to another file.
bool closeHandle(std::intptr_t handle) { return ::close(fd(handle)) == 0; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

bool isNameTaken(int code) { return code == EEXIST; }

// A regular file that this user may not write stays, as Windows keeps a
// read-only file from DeleteFileA: the same files are refused on both hosts.
bool removeUnlessFolder(const char* path) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a folder is removed like a file. A missing name
    // counts as success, since nothing is in the way.
    if (::lstat(path, &info) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // unlink asks for write permission on the folder, not the file, so a read-only file would
    // vanish without this test. AT_EACCESS checks the effective user, as open does.
    if (S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
    return ::unlink(path) == 0;
}

}  // namespace internal

}  // namespace host
