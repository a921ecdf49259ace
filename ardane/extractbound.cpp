/*
 * Sets the byte bound and deals it out request by request, with sums that stop at the 64-bit
 * maximum instead of wrapping.
 */
#include "extractbound.h"

#include <algorithm>
#include <limits>

namespace ardane {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t timesFour(std::uint64_t n) { return n > kMax / 4 ? kMax : 4 * n; }

}  // namespace

std::uint64_t extractLimit(int diskCount, std::uint64_t imageSize) {
    // A negative count becomes 0 before the cast would make it huge.
    const std::uint64_t perDisk = timesFour(kWholeDiskBytes) * static_cast<std::uint64_t>(std::max(diskCount, 0));
    return std::max(perDisk, timesFour(imageSize));
}

std::uint64_t ExtractBound::grant(std::uint64_t size) {
    // Never wraps, as given stays at or below most; with 100 left, a request for 150 gets 100 and
    // adds 50 to held.
    const std::uint64_t allowed = std::min(size, most - given);
    given += allowed;
    held = size - allowed > kMax - held ? kMax : held + (size - allowed);
    return allowed;
}

}  // namespace ardane
