// A named pipe in a scratch folder, held open for reading and writing by
// the test so that a program opening it never blocks: a file that opens but
// whose size cannot be found by seeking to its end.
#pragma once

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32

namespace fixtures {

// Windows keeps its named pipes apart from the file system (\\.\pipe\),
// so no file name in a folder can be one: the tests that need one skip.
inline constexpr bool kHasNamedPipes = false;
inline void makeFifo(const std::filesystem::path&) {
    throw std::logic_error("no named pipes among the files of a Windows folder");
}

class HeldFifo {
public:
    explicit HeldFifo(const std::filesystem::path& path) { makeFifo(path); }
};

}  // namespace fixtures

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

inline constexpr bool kHasNamedPipes = true;

// A named pipe that no one holds open: opening it for reading in the usual
// way would wait for a writer.
inline void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

class HeldFifo {
public:
    explicit HeldFifo(const std::filesystem::path& path) {
        makeFifo(path);
        fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0) throw std::runtime_error("cannot open the fifo");
    }
    ~HeldFifo() { ::close(fd); }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

private:
    int fd;
};

}  // namespace fixtures

#endif
