// The most file content one run of extract writes. An image's entries may
// all name the same sectors (256 entries on each of 64 disks, each a whole
// disk long): extract writes only what can be read, but that alone could
// be thousands of times the image. The bound is the one d88dir keeps: four
// whole disks (4 x 737,280 bytes) for each disk header indexed, or four
// times the image's size where that is more. Past it no further file
// content is written, and the run says so.
#pragma once

#include <cstdint>

namespace ardane {

inline constexpr std::uint64_t kWholeDiskBytes = 737280;  // 80 cylinders x 2 heads x 9 x 512

std::uint64_t extractLimit(int diskCount, std::uint64_t imageSize);

class ExtractBound {
public:
    ExtractBound(int diskCount, std::uint64_t imageSize) : most(extractLimit(diskCount, imageSize)) {}

    // How many of the next `size` bytes may be written: all of them, the
    // rest of the bound, or 0 past it. What is granted is counted.
    std::uint64_t grant(std::uint64_t size);

    std::uint64_t limit() const { return most; }
    std::uint64_t granted() const { return given; }
    // Bytes asked for and not granted; the run reports them when not 0.
    std::uint64_t heldBack() const { return held; }
    bool reached() const { return held != 0; }

private:
    std::uint64_t most;
    std::uint64_t given = 0;
    std::uint64_t held = 0;
};

}  // namespace ardane
