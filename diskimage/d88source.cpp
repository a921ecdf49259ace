/*
 * Serves reads from bytes already in memory, cutting a request at their end: 16 bytes asked at 90
 * of 100 give 10.
 */
#include "d88source.h"

#include <algorithm>
#include <cstring>

namespace d88 {

std::size_t MemorySource::read(std::int64_t offset, std::span<std::uint8_t> to) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size()) return 0;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(to.size(), bytes.size() - at);
    if (n > 0) std::memcpy(to.data(), bytes.data() + at, n);
    return n;
}

}  // namespace d88
