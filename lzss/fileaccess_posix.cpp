/*
 * Opens the input, temporary, copy and output files as C streams, with null for any refusal. The
 * temporary and output files are checked against the open input by device and inode, so another
 * name for it is recognised too.
 */
#include "fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lzss {

namespace {

bool sameFile(const struct stat& a, std::FILE* keep) {
    struct stat k {};
    return keep && fstat(fileno(keep), &k) == 0 && a.st_dev == k.st_dev && a.st_ino == k.st_ino;
}

}  // namespace

std::FILE* openInputFile(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    struct stat opened {};
    // On some systems fopen opens a folder for reading, and only the reads would fail.
    if (file && (fstat(fileno(file), &opened) != 0 || S_ISDIR(opened.st_mode))) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE* createTempFile(const char* name, std::FILE* keep) {
    struct stat before {};
    if (lstat(name, &before) == 0) {
        if (!S_ISREG(before.st_mode) || sameFile(before, keep)) return nullptr;
    } else if (errno != ENOENT) {
        // Only a missing name may go on to be created.
        return nullptr;
    }
    // O_NOFOLLOW refuses a link put there since the check; O_NONBLOCK keeps
    // a special file from blocking the open before fstat refuses it.
    const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || sameFile(opened, keep)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    // fdopen does not truncate, "w" or not: O_TRUNC did that. Once it succeeds the stream owns the
    // descriptor.
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) close(fd);
    return file;
}

std::FILE* createNewFile(const char* name) {
    // With O_EXCL an existing name, even a dangling link, makes open fail.
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

std::FILE* createOutputFile(const char* name, std::FILE* keep) {
    struct stat existing {};
    // This has to come before fopen, since "w+b" empties an existing file on opening; stat follows
    // links, as fopen does.
    if (stat(name, &existing) == 0 && sameFile(existing, keep)) return nullptr;
    return std::fopen(name, "w+b");
}

}  // namespace lzss
