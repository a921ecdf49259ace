/*
 * Measures an input stream and reads and prints its size field; streamSize leaves the stream
 * rewound, so a field read after it comes from the file's start.
 */
#include "inputfile.h"

#include "bytes.h"

namespace lzss {

std::optional<std::uint64_t> streamSize(std::FILE* in) {
    if (std::fseek(in, 0, SEEK_END) != 0) return std::nullopt;
    const long size = std::ftell(in);
    // A failed rewind counts as failure, since later reads would start at the end.
    if (size < 0 || std::fseek(in, 0, SEEK_SET) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::optional<std::uint32_t> readSizeField(std::FILE* in) {
    std::uint8_t field[4];
    if (std::fread(field, 1, sizeof field, in) != sizeof field) return std::nullopt;
    return kit::le32(field);
}

void printSize(const char* label, std::uint32_t value) {
    std::printf("%s: %lu(0x%04lX)\n", label, static_cast<unsigned long>(value), static_cast<unsigned long>(value));
}

}  // namespace lzss
