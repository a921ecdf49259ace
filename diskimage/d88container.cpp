/*
 * Finds and reads sectors in an image of disks laid end to end. Opening follows the disk headers
 * to note where each disk begins, and selecting one loads its track table and size. A lookup then
 * turns a track number into an image position, that position into a cached walk over sector
 * headers, and a sector's ID into the place and size of its data. Call open, then selectDisk,
 * before asking for tracks or sectors.
 */
#include "d88container.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "bytes.h"

// The reader captures this, so walks stays tied to this object's address.
D88Container::D88Container()
    : walks([this](std::int64_t offset, std::uint8_t* to, std::size_t n) { return readAt(offset, to, n); }) {}

D88Container::~D88Container() = default;

// Keeps a pointer to the source, which must outlive its use here until close or the next open.
// Success leaves no disk selected, and an image too short for one header still opens, with a
// diskCount of 0.
bool D88Container::open(d88::ByteSource& from) {
    source = &from;
    walks.clear();
    clearSelection();

    std::uint32_t running = 0;  // sizes add up modulo 2^32 and are held signed
    diskCount = 0;
    // The offset is stored before its header is read, but counts as a disk only once the whole
    // header is there. kMaxDisks also ends the loop when a size of 0 keeps running at the same
    // header.
    while (diskCount < kMaxDisks) {
        diskOffsets[diskCount] = static_cast<std::int32_t>(running);
        std::uint8_t header[d88::kDiskHeaderSize];
        if (readAt(diskOffsets[diskCount], header, sizeof header) < sizeof header) break;
        running += kit::le32(header + d88::kDiskSizeOffset);
        ++diskCount;
    }
    // An image that cannot be read is none.
    if (source->failed()) {
        close();
        return false;
    }
    return true;
}

void D88Container::close() {
    source = nullptr;
    diskCount = 0;
    walks.clear();
    clearSelection();
}

void D88Container::clearSelection() {
    diskOffset = -1;
    diskSize = 0;
    // The walks stay: each follows from where it starts in the image alone,
    // and disks that point at the same headers walk them once.
    trackWalks.fill(std::nullopt);
}

std::optional<D88DiskInfo> D88Container::diskInfo(int index) {
    if (!source || index < 0 || index >= diskCount) return std::nullopt;
    std::uint8_t header[d88::kDiskHeaderSize];
    if (readAt(diskOffsets[index], header, sizeof header) < sizeof header) return std::nullopt;
    return D88DiskInfo{diskOffsets[index], d88::parseDiskHeader(header)};
}

bool D88Container::selectDisk(int index) {
    if (!source) return false;
    // Cleared before the index is checked, so a failed call also drops the earlier selection.
    clearSelection();
    const std::optional<D88DiskInfo> disk = diskInfo(index);
    if (!disk) return false;
    diskOffset = disk->offset;
    for (int t = 0; t < d88::kTrackCount; ++t)
        trackOffsets[t] = static_cast<std::int32_t>(disk->header.trackOffsets[t]);
    diskSize = static_cast<std::int32_t>(disk->header.diskSize);
    return true;
}

std::optional<std::uint64_t> D88Container::imageSize() const {
    return source ? source->size() : std::nullopt;
}

std::optional<std::int64_t> D88Container::trackStart(int track) const {
    if (!source || track < 0 || track >= d88::kTrackCount) return std::nullopt;
    const std::int32_t start = trackOffsets[track];
    // An offset equal to diskSize passes.
    if (start == 0 || start > diskSize) return std::nullopt;
    // Widened before adding, so the sum cannot overflow 32 bits.
    return std::int64_t{diskOffset} + start;
}

std::optional<std::uint32_t> D88Container::walkOf(int track) {
    const std::optional<std::int64_t> start = trackStart(track);
    if (!start) return std::nullopt;
    // Walked on first use and remembered per track until the selection is cleared.
    if (!trackWalks[track]) trackWalks[track] = walks.walkFrom(*start);
    return trackWalks[track];
}

std::optional<D88SectorLocation> D88Container::locateSector(int track, int c, int h, int r, int n) {
    const std::optional<std::uint32_t> walk = walkOf(track);
    if (!walk) return std::nullopt;
    // Each header byte counts from 0 to 255: a value outside never matches.
    const auto isByte = [](int v) { return v >= 0 && v <= 255; };
    // Without this check the casts below would wrap, and 256 would match a header byte of 0.
    if (!isByte(c) || !isByte(h) || !isByte(r) || !isByte(n)) return std::nullopt;
    const std::optional<d88::WalkHeader> found =
        walks.find(*walk, d88::packId(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                      static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n)));
    if (!found) return std::nullopt;
    return D88SectorLocation{found->position + static_cast<std::int64_t>(d88::kSectorHeaderSize), found->dataSize};
}

int D88Container::readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int length) {
    const std::optional<D88SectorLocation> at = locateSector(track, c, h, r, n);
    if (!at) return 0;
    // The result can be shorter than length: a 256-byte sector asked for 1024 gives at most 256.
    const int wanted = std::min(at->dataSize, length);
    if (wanted <= 0) return 0;
    // A sector whose data runs past the end of the image gives the bytes there.
    return static_cast<int>(readAt(at->offset, buffer, static_cast<std::size_t>(wanted)));
}

D88TrackWalk D88Container::trackHeaders(int track) {
    D88TrackWalk result;
    const std::optional<std::uint32_t> walk = walkOf(track);
    if (!walk) return result;
    for (const d88::WalkHeader& node : walks.headers(*walk)) {
        // Read again for the fields the walk does not keep; the image does
        // not change during a run.
        std::uint8_t bytes[d88::kSectorHeaderSize] = {};
        readAt(node.position, bytes, sizeof bytes);
        result.headers.push_back(
            {d88::parseSectorHeader(bytes), node.position + static_cast<std::int64_t>(d88::kSectorHeaderSize)});
    }
    switch (walks.end(*walk)) {
        case d88::WalkEnd::ShortHeader: result.end = D88TrackWalk::End::ShortHeader; break;
        case d88::WalkEnd::CountZero: result.end = D88TrackWalk::End::CountZero; break;
        case d88::WalkEnd::LastOfCount: result.end = D88TrackWalk::End::LastOfCount; break;
    }
    return result;
}

// Walks the headers directly rather than through walks, so at most limit of them are gathered and
// the cost stays bounded on a long track.
D88TrackWalk D88Container::firstTrackHeaders(int track, std::size_t limit) {
    D88TrackWalk result;
    const std::optional<std::int64_t> start = trackStart(track);
    if (!start) return result;
    std::int64_t at = *start;
    // The cap keeps a huge limit from reserving memory before any header is read.
    result.headers.reserve(std::min<std::size_t>(limit, 64));
    for (std::size_t i = 0;; ++i) {
        std::uint8_t bytes[d88::kSectorHeaderSize];
        if (at < 0 || readAt(at, bytes, sizeof bytes) < sizeof bytes) {
            result.end = D88TrackWalk::End::ShortHeader;
            return result;
        }
        const d88::SectorHeader fields = d88::parseSectorHeader(bytes);
        if (fields.sectorCount == 0) {
            result.end = D88TrackWalk::End::CountZero;
            return result;
        }
        // Tested after the reads above, so PastLimit means a further header with a nonzero count
        // exists. A track that ends exactly at the limit reports its real end instead.
        if (i == limit) {
            result.end = D88TrackWalk::End::PastLimit;
            return result;
        }
        result.headers.push_back({fields, at + static_cast<std::int64_t>(d88::kSectorHeaderSize)});
        // Each header's own count is compared with its index: a count of 16 ends the walk at i =
        // 15, while a count of 1 met at i = 3 does not. The zero check above keeps the subtraction
        // from wrapping.
        if (i == fields.sectorCount - std::size_t{1}) {
            result.end = D88TrackWalk::End::LastOfCount;
            return result;
        }
        at += static_cast<std::int64_t>(d88::kSectorHeaderSize) + fields.dataSize;
    }
}

// Reads consecutive sectors until length bytes are filled. With n = 2 and length 1200 the chunks
// are 512, 512 and 176.
int D88Container::readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int length) {
    // Size codes past 23 give chunks larger than any length that can be asked for.
    const std::int64_t chunkSize = n >= 0 && n < 24 ? std::int64_t{128} << n : INT64_MAX;
    int count = 0;
    while (count < length) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(chunkSize, length - count));
        // A missing or short sector ends the run. Bytes of a partial chunk may already be in the
        // buffer but are left out of the count.
        if (readSector(track, c, h, r, n, buffer + count, chunk) < chunk) return count;
        count += chunk;
        // Past the last sector the run goes on at the other head, then the next cylinder: from c
        // 5, h 0 to c 5, h 1, then c 6, h 0, with track rising by one each time.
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

