// A named pipe in a scratch folder, held open for reading and writing by
// the test so that a program opening it never blocks: a file that opens but
// whose size cannot be found by seeking to its end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fixtures {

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
