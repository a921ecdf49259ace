#include "d88image.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "bytes.h"

namespace {

constexpr std::size_t kWindowSize = 64 * 1024;
// A miss loads from a little before the byte asked for, so that a track
// that straddles the end of the window is served whole after one refill.
constexpr std::int64_t kWindowLead = 8 * 1024;

}  // namespace

D88Image::D88Image() = default;

D88Image::~D88Image() = default;

bool D88Image::open(const char* path) {
    std::optional<host::File> opened = host::openInput(path);
    if (!opened) return false;
    image = std::move(*opened);
    file = image.stream("rb");
    if (!file) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);
    window.resize(kWindowSize);

    std::uint32_t running = 0;  // sizes add up modulo 2^32 and are held signed
    diskCount = 0;
    while (diskCount < kMaxDisks) {
        diskOffsets[diskCount] = static_cast<std::int32_t>(running);
        std::uint8_t header[d88::kDiskHeaderSize];
        if (readAt(diskOffsets[diskCount], header, sizeof header) < sizeof header) break;
        running += kit::le32(header + d88::kDiskSizeOffset);
        ++diskCount;
    }
    // A file that opens but cannot be read is no image.
    if (std::ferror(file)) {
        image.close();
        file = nullptr;
        diskCount = 0;
        return false;
    }
    return true;
}

void D88Image::clearSelection() {
    diskOffset = -1;
    diskSize = 0;
}

bool D88Image::selectDisk(int index) {
    if (!file) return false;
    clearSelection();
    if (index < 0 || index >= diskCount) return false;
    std::uint8_t header[d88::kDiskHeaderSize];
    if (readAt(diskOffsets[index], header, sizeof header) < sizeof header) return false;
    diskOffset = diskOffsets[index];
    for (int t = 0; t < d88::kTrackCount; ++t)
        trackOffsets[t] = static_cast<std::int32_t>(kit::le32(header + d88::kTrackOffsetsOffset + 4 * t));
    diskSize = static_cast<std::int32_t>(kit::le32(header + d88::kDiskSizeOffset));
    return true;
}

int D88Image::readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int length) {
    if (!file || track < 0 || track >= d88::kTrackCount) return 0;
    const std::int32_t start = trackOffsets[track];
    if (start == 0 || start > diskSize) return 0;

    std::int64_t pos = static_cast<std::int64_t>(diskOffset) + start;
    for (std::int64_t i = 0;; ++i) {
        std::uint8_t header[d88::kSectorHeaderSize];
        if (readAt(pos, header, sizeof header) < sizeof header) return 0;
        pos += d88::kSectorHeaderSize;
        const int sectorCount = kit::le16(header + d88::kSectorCountOffset);
        if (sectorCount == 0) return 0;
        const int dataSize = kit::le16(header + d88::kDataSizeOffset);
        if (header[d88::kSectorC] == c && header[d88::kSectorH] == h && header[d88::kSectorR] == r &&
            header[d88::kSectorN] == n) {
            const int wanted = std::min(dataSize, length);
            if (wanted <= 0) return 0;
            return static_cast<int>(readAt(pos, buffer, static_cast<std::size_t>(wanted)));
        }
        pos += dataSize;
        if (i == sectorCount - 1) return 0;
    }
}

int D88Image::readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int length) {
    // Size codes past 23 give chunks larger than any length that can be asked for.
    const std::int64_t chunkSize = n >= 0 && n < 24 ? std::int64_t{128} << n : INT64_MAX;
    int count = 0;
    while (count < length) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(chunkSize, length - count));
        if (readSector(track, c, h, r, n, buffer + count, chunk) < chunk) return count;
        count += chunk;
        if (r == lastSectorNumber) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = firstSectorNumber;
        } else {
            ++r;
        }
    }
    return count;
}

std::size_t D88Image::readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (at < windowStart || at >= windowStart + static_cast<std::int64_t>(windowLength)) {
            if (!fillWindow(at)) break;
        }
        const std::size_t inWindow = static_cast<std::size_t>(at - windowStart);
        const std::size_t take = std::min(windowLength - inWindow, n - done);
        std::memcpy(dst + done, window.data() + inWindow, take);
        done += take;
    }
    return done;
}

bool D88Image::fillWindow(std::int64_t offset) {
    if (offset < 0 || offset > LONG_MAX) return false;
    std::int64_t start = std::max<std::int64_t>(0, offset - kWindowLead) & ~std::int64_t{4095};
    if (std::fseek(file, static_cast<long>(start), SEEK_SET) != 0) return false;
    windowStart = start;
    windowLength = std::fread(window.data(), 1, window.size(), file);
    return offset < windowStart + static_cast<std::int64_t>(windowLength);
}
