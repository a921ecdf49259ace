#include "fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "splitfailure.h"
#include "host/syserror.h"

namespace offsplit {

namespace {

// Linux moves at most this much in one read or write call.
constexpr std::size_t kMaxTransfer = 1u << 30;

class ReadHandle {
public:
    explicit ReadHandle(int fd) : fd(fd) {}
    ~ReadHandle() { ::close(fd); }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    const int fd;
};

}  // namespace

std::uint64_t fileSizeByName(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) throw fileFailure(name, host::lastSystemError());
    return static_cast<std::uint64_t>(st.st_size);
}

std::vector<std::uint8_t> readWholeFile(const std::string& name) {
    // Without a writer, a named pipe would block the open; its size is 0,
    // so nothing is read from it.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw fileFailure(name, host::lastSystemError());
    ReadHandle file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw fileFailure(name, host::lastSystemError());
    // A folder opens for reading on POSIX but holds no bytes of its own.
    if (S_ISDIR(st.st_mode)) throw fileFailure(name, EISDIR);

    std::vector<std::uint8_t> contents;
    try {
        contents.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw fileFailure(name, ENOMEM);
    } catch (const std::length_error&) {
        throw fileFailure(name, ENOMEM);
    }
    std::size_t got = 0;
    while (got < contents.size()) {
        std::size_t want = contents.size() - got;
        if (want > kMaxTransfer) want = kMaxTransfer;
        const ssize_t n = ::read(fd, contents.data() + got, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fileFailure(name, host::lastSystemError());
        // The file ended before its size: a short read is a failed read.
        if (n == 0) throw fileFailure(name, EIO);
        got += static_cast<std::size_t>(n);
    }
    return contents;
}

SegmentFile::SegmentFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw SplitFailure("Cannot open or create file '" + name + "'");
    handle = fd;
}

SegmentFile::~SegmentFile() { ::close(static_cast<int>(handle)); }

void SegmentFile::writeAll(const std::uint8_t* data, std::size_t size) {
    const int fd = static_cast<int>(handle);
    while (size > 0) {
        const std::size_t want = size < kMaxTransfer ? size : kMaxTransfer;
        const ssize_t n = ::write(fd, data, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw SplitFailure("unable to write to stream");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace offsplit
