#include "disk/extractbound.h"

#include <algorithm>
#include <limits>

namespace ardane {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr auto kFactor = static_cast<std::uint64_t>(d88dir::kBoundFactor);

// n times d88dir's factor, held at the largest count where it would pass it.
std::uint64_t timesFactor(std::uint64_t n) { return n > kMax / kFactor ? kMax : kFactor * n; }

}  // namespace

std::uint64_t extractLimit(int diskCount, std::uint64_t imageSize) {
    const std::uint64_t perDisk = timesFactor(kWholeDiskBytes) * static_cast<std::uint64_t>(std::max(diskCount, 0));
    return std::max(perDisk, timesFactor(imageSize));
}

}  // namespace ardane
