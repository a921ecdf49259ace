// The structure of an image as `ardane info` reports it: for a D88 file
// each disk's header and each track's sector headers as the reader walks
// them, for a raw dump its geometry; and the anomalies found in them, by
// pure functions over that model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expected.h"
#include "listing.h"

namespace ardane {

// The most sector headers listed (and checked) per track. Real tracks hold
// up to about 30; a damaged one can make a reader walk thousands.
inline constexpr std::size_t kMaxListedSectors = 64;

struct SectorHeaderInfo {
    std::uint8_t c = 0, h = 0, r = 0, n = 0;
    std::uint16_t sectorCount = 0;
    std::uint8_t density = 0;
    std::uint8_t deletedMark = 0;
    std::uint8_t status = 0;
    std::uint16_t dataSize = 0;
    std::uint64_t dataOffset = 0;  // in the file, of the first data byte
};

struct TrackInfo {
    int index = 0;
    std::uint32_t offset = 0;                // from the disk's start, as its header gives it
    std::vector<SectorHeaderInfo> sectors;  // in the order the reader walks them
    bool moreSectors = false;                // the reader walks more than kMaxListedSectors
};

struct DiskInfo {
    int index = 0;
    std::uint64_t offset = 0;  // of its header in the file
    std::array<std::uint8_t, 17> name{};
    std::uint8_t writeProtect = 0;
    std::uint8_t mediaType = 0;
    std::uint32_t size = 0;  // diskSize, header included
    std::array<std::uint32_t, 164> trackOffsets{};
    std::vector<TrackInfo> tracks;  // every track whose offset is not 0, by index
};

enum class ImageFormat { D88, Raw };

struct RawGeometryInfo {
    std::uint32_t trackCount = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t sizeCode = 0;  // sectors of 128 << sizeCode bytes
};

struct ImageInfo {
    std::string path;
    std::uint64_t fileSize = 0;
    ImageFormat format = ImageFormat::D88;
    Layout layout = Layout::Data;
    std::vector<DiskInfo> disks;  // a D88 file's disks as indexed
    RawGeometryInfo raw;          // a raw dump's geometry
};

enum class AnomalyKind {
    DataSizeUnlikeSizeCode,   // found: dataSize, expected: 128 << n (-1: none fits 16 bits)
    DuplicateId,              // found: how often the ID (the program disk: the R) is there
    MoreSectorsThanListed,    // expected: kMaxListedSectors
    LayoutTrackMissing,       // a track of the game's layout has no sector at all
    LayoutSectorMissing,      // id: the sector looked for
    LayoutSectorShort,        // found: dataSize, expected: the layout's sector size
    TrackOffsetOutsideDisk,   // found: the offset, expected: the disk's size
    TrackPastDiskEnd,         // found: where its last sector's data ends in the disk, expected: the disk's size
    DiskSizeBelowHeader,      // found: diskSize, expected: 688
    DiskPastFileEnd,          // found: where the disk ends in the file, expected: the file's size
    DiskSizesUnlikeFile,      // found: the sum of the disks' sizes, expected: the file's size
    RawGeometryUnlikeLayout,  // a raw dump of another geometry than the layout's
};

struct SectorId {
    std::uint8_t c = 0, h = 0, r = 0, n = 0;

    friend bool operator==(const SectorId&, const SectorId&) = default;
};

struct Anomaly {
    AnomalyKind kind = AnomalyKind::DataSizeUnlikeSizeCode;
    int disk = -1;   // -1: the whole file
    int track = -1;  // -1: the whole disk
    std::optional<SectorId> id;
    std::int64_t found = 0;
    std::int64_t expected = 0;

    friend bool operator==(const Anomaly&, const Anomaly&) = default;
};

// Sectors whose dataSize is not 128 << n; IDs that are there more than
// once (the program disk, read by R alone: R that is); a track the reader
// walks further than is listed.
std::vector<Anomaly> sectorAnomalies(const DiskInfo& disk, Layout layout);

// Sectors of the game's layout missing or short. Data disks: on every track
// of 80 cylinders, R 1 to 9 with C = track / 2, H = track % 2, N = 2 and at
// least 512 bytes, found by the whole ID. The program disk (the first disk
// of a D88 file): on 154 tracks, R 1 to 8 with at least 1024 bytes, found
// by R alone. A sector holds the bytes of its dataSize that lie inside the
// file of `fileSize` bytes: one whose data the file's end cuts is short. A
// track without any sector is one anomaly.
std::vector<Anomaly> layoutAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize);

// Track offsets inside the header or at or past the disk's size; tracks
// whose sectors run past the disk's size.
std::vector<Anomaly> trackOffsetAnomalies(const DiskInfo& disk);

// Disk sizes below a header, disks running past the end of the file, and
// sizes whose sum is not the file's size.
std::vector<Anomaly> diskSizeAnomalies(const ImageInfo& image);

// Every anomaly: each disk's in turn, then the file's; for a raw dump, its
// geometry against the layout.
std::vector<Anomaly> findAnomalies(const ImageInfo& image);

// The anomaly in words, with its place ("disk 0 track 3: ...").
std::string describe(const Anomaly& anomaly, Layout layout);

// The report as text lines, and as JSON (refused when the path is not UTF-8).
std::string renderInfoText(const ImageInfo& image, const std::vector<Anomaly>& anomalies);
Expected<std::string> renderInfoJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies);

}  // namespace ardane
