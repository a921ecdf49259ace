#include "extractbound.h"

#include <algorithm>
#include <limits>

namespace ardane {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// n times the factor, held at the largest count where it would pass it.
std::uint64_t timesFactor(std::uint64_t n) { return n > kMax / kExtractBoundFactor ? kMax : kExtractBoundFactor * n; }

}  // namespace

std::uint64_t extractLimit(int diskCount, std::uint64_t imageSize) {
    const std::uint64_t perDisk = timesFactor(kWholeDiskBytes) * static_cast<std::uint64_t>(std::max(diskCount, 0));
    return std::max(perDisk, timesFactor(imageSize));
}

}  // namespace ardane
