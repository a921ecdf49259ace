// Reading the head of the decompressors' input files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace lzss {

// The stream's size in bytes, found by seeking to its end; the stream is
// back at its start afterwards. Empty when the size cannot be found.
std::optional<std::uint64_t> streamSize(std::FILE* in);

// Reads a four-byte little-endian size field; empty when fewer than four
// bytes come.
std::optional<std::uint32_t> readSizeField(std::FILE* in);

// Prints "<label>: %lu(0x%04lX)\n" with `value` in both places.
void printSize(const char* label, std::uint32_t value);

}  // namespace lzss
