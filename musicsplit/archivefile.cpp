#include "archivefile.h"

namespace musicsplit {

long archiveSize(std::FILE* archive) {
    if (std::fseek(archive, 0, SEEK_END) != 0) return -1;
    return std::ftell(archive);
}

std::size_t readArchive(std::FILE* archive, std::uint8_t* buffer, std::size_t size) {
    if (std::fseek(archive, 0, SEEK_SET) != 0) return 0;
    if (size == 0) return 0;
    return std::fread(buffer, 1, size, archive);
}

bool writeSegmentFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(name, "wb");
    if (!out) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    // Buffered bytes reach the file only here: a failing close is a failed write.
    const bool closed = std::fclose(out) == 0;
    return written && closed;
}

}  // namespace musicsplit
