// The structure of an image as `ardane info` reports it: for a D88 file
// each disk's header and each track's sector headers as the reader walks
// them, for a raw dump its geometry; and the anomalies found in them, by
// pure functions over that model. The report prints each sector header
// once however many tracks walk it, a map of each disk's tracks, and the
// anomalies by kind, so that what it prints stays within kOutputPerByte
// bytes per byte of the image plus kOutputSlack.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expected.h"
#include "extractnames.h"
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

    friend bool operator==(const SectorHeaderInfo&, const SectorHeaderInfo&) = default;
};

// The data bytes of sector `s` that a file of `fileSize` bytes holds.
inline std::int64_t heldBytes(const SectorHeaderInfo& s, std::uint64_t fileSize) {
    if (s.dataOffset >= fileSize) return 0;
    const std::uint64_t rest = fileSize - s.dataOffset;
    return static_cast<std::int64_t>(s.dataSize < rest ? s.dataSize : rest);
}

// Why the reader's walk of a track ended.
enum class TrackEnd : std::uint8_t {
    LastOfCount,  // at the header that stood at position sectorCount - 1 of its own count
    ShortHeader,  // the next header is not whole in the file
    CountZero,    // the next header's sectorCount is 0
    NoWalk,       // the track lies beyond the disk: nothing is walked
    PastListed,   // the walk goes on past the headers listed
};

struct TrackInfo {
    int index = 0;
    std::uint32_t offset = 0;                // from the disk's start, as its header gives it
    std::vector<SectorHeaderInfo> sectors;  // in the order the reader walks them, unless shared
    // The headers of a walk that tracks of one start share, in place of
    // their own copies (the image reader's model holds each walk once).
    std::shared_ptr<const std::vector<SectorHeaderInfo>> shared;
    bool moreSectors = false;                // the reader walks more than kMaxListedSectors
    std::size_t walked = 0;                  // headers the reader's walk examines, as far as they are listed
    std::uint16_t lastCount = 0;             // the sectorCount of the last of them
    TrackEnd end = TrackEnd::LastOfCount;
    // Where in the file its walk starts, where the walk follows from that
    // place alone: tracks of one start walk the same headers, and what
    // follows from those headers is worked out once for them. -1: a walk
    // of its own.
    std::int64_t start = -1;

    // The headers the reader walks, in order: the shared ones or its own.
    const std::vector<SectorHeaderInfo>& headers() const { return shared ? *shared : sectors; }
    // Whether other tracks walk from its start: what follows from its walk
    // is then worth keeping for them.
    bool sharesWalk() const { return start >= 0 && shared && shared.use_count() > 1; }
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

// Each kind with what its found and expected values mean; a kind without
// one leaves it at 0 and the report leaves it out.
enum class AnomalyKind {
    DataSizeUnlikeSizeCode,   // found: dataSize, expected: 128 << n (-1: none fits 16 bits, left out)
    DuplicateId,              // found: how often the ID (the program disk: the R) is there
    MoreSectorsThanListed,    // expected: kMaxListedSectors
    LayoutTrackMissing,       // a track of the game's layout has no sector at all
    LayoutSectorMissing,      // id: the sector looked for
    LayoutSectorShort,        // found: the data bytes held, expected: the layout's sector size
    TrackOffsetInsideHeader,  // found: the offset, expected: 688
    TrackOffsetOutsideDisk,   // found: the offset, expected: the disk's size
    TrackPastDiskEnd,         // found: where its last sector's data ends in the disk, expected: the disk's size
    TrackPastFileEnd,         // found: the headers whole in the file, expected: the last one's sectorCount (0: none, left out)
    TrackCountZero,           // found: the headers walked before the one that counts 0 sectors
    SectorDataPastFileEnd,    // found: the data bytes the file holds, expected: dataSize
    IdUnlikeTrack,            // id: the first sector whose C or H is not its track's (index / 2, index % 2); found: how many
    DiskSizeBelowHeader,      // found: diskSize, expected: 688
    DiskPastFileEnd,          // found: where the disk ends in the file, expected: the file's size
    DiskSizesUnlikeFile,      // found: the sum of the disks' sizes, expected: the file's size
    RawGeometryUnlikeLayout,  // a raw dump of another geometry than the layout's
};

// For each header of `sectors`, the index of the first header whose ID
// its layout's reader takes for the same (the whole ID, or R alone on the
// program disk): its own index where it is the first. Into `first`, whose
// room serves from track to track.
void firstOfIds(const std::vector<SectorHeaderInfo>& sectors, Layout layout, std::vector<std::uint32_t>& first);

// The game's layout as info checks and maps it, from the disk core's
// models: its tracks, their sectors and size, and how its reader tells two
// sectors of a track apart.
struct LayoutShape {
    int tracks;
    int sectorsPerTrack;
    std::uint32_t sectorSize;
    bool byIdAlone;  // false: found by R alone
};
LayoutShape layoutShapeOf(Layout layout);

// Whether an anomaly's found and expected values mean anything.
bool hasFound(AnomalyKind kind);
bool hasExpected(AnomalyKind kind, std::int64_t expected);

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

// The data offsets of the sectors told, for a report that tells each once:
// open addressing over a table of twice their count at least, for the
// hundreds of thousands of headers that tracks over a pool can walk.
class OffsetSet {
public:
    // Whether `offset` was not there before; it is there after.
    bool insert(std::uint64_t offset);
    bool contains(std::uint64_t offset) const;

private:
    std::vector<std::uint64_t> slots;  // offset + 1; 0: empty
    std::size_t count = 0;
};

// Sectors whose dataSize is not 128 << n or whose data the file's end cuts
// (each sector once, at the first track that walks it, also where tracks
// of other disks walk it: `seen` holds their data offsets); IDs that are
// there more than once (the program disk, read by R alone: R that is);
// IDs of another cylinder or head than the track's; a track the reader
// walks further than is listed, or whose walk ends at the file's end or at
// a header that counts 0 sectors.
std::vector<Anomaly> sectorAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize,
                                     OffsetSet& seen);

// Sectors of the game's layout missing or short. Data disks: on every track
// of 80 cylinders, R 1 to 9 with C = track / 2, H = track % 2, N = 2 and at
// least 512 bytes, found by the whole ID. The program disk (the first disk
// of a D88 file): on 154 tracks, R 1 to 8 with at least 1024 bytes, found
// by R alone. A sector holds the bytes of its dataSize that lie inside the
// file of `fileSize` bytes: one whose data the file's end cuts is short. A
// track without any sector is one anomaly.
std::vector<Anomaly> layoutAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize);

// Track offsets inside the header or past the disk's size (an offset equal
// to it is an empty track); tracks whose sectors run past the disk's size.
std::vector<Anomaly> trackOffsetAnomalies(const DiskInfo& disk);

// Disk sizes below a header, disks running past the end of the file, and
// sizes whose sum is not the file's size.
std::vector<Anomaly> diskSizeAnomalies(const ImageInfo& image);

// Every anomaly: each disk's in turn, then the file's; for a raw dump, its
// geometry against the layout.
std::vector<Anomaly> findAnomalies(const ImageInfo& image);

// The anomaly in words, with its place ("disk 0 track 3: ...").
std::string describe(const Anomaly& anomaly, Layout layout);

// The output bound of the report: kOutputPerByte bytes per byte of the
// image plus kOutputSlack. A listing of sectors that would pass it stops
// short, saying how many it leaves out.
inline constexpr std::uint64_t kOutputPerByte = 40;
inline constexpr std::uint64_t kOutputSlack = 64 * 1024;
std::uint64_t outputBound(std::uint64_t fileSize);

// The anomalies shown in full for each kind; past them, their places as ranges.
inline constexpr std::size_t kExamplesPerKind = 3;

// The report as text lines: the image, each disk's header and map, the
// legend, and the anomalies by kind; with `sectors`, each track's sector
// headers under its disk, each header once. As JSON, every field: each
// disk's tracks with the sector headers they walk as indexes into one
// table of the headers, each once, in the order of the file; each disk's
// map; a summary; the anomalies by kind (refused when the path is not UTF-8).
// A disk's name is shown as readableName shows it, with `decode`.
std::string renderInfoText(const ImageInfo& image, const std::vector<Anomaly>& anomalies, bool sectors,
                           const CharacterDecoder& decode);
Expected<std::string> renderInfoJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies,
                                     const CharacterDecoder& decode);

// The map of a track: a character per sector. With a layout that applies
// to the disk, its sectors in order (1 to 9, the program disk 1 to 8),
// then '+' and the other headers the reader walks; else every header
// walked. '.' whole, 's' short, '-' missing, '!' a status other than 0,
// 'x' a deleted mark, 'D' an ID there more than once.
std::string trackMap(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize);

// The same map with the sector each character tells: its index in the
// track's headers() (-1 for a missing sector), the '+' before the others
// walked left out; for a picture of the map that tells each sector.
struct MapCell {
    char state = '.';
    std::int32_t header = -1;
};
std::vector<MapCell> trackCells(const TrackInfo* track, int index, bool layoutApplies, Layout layout,
                                std::uint64_t fileSize);
// Whether the layout's sectors are mapped on `disk`: on every data disk,
// and on the first disk of a file for the program disk, the only one its
// reader sees.
bool layoutAppliesTo(const ImageInfo& image, const DiskInfo& disk);

// The lines of a disk's map: a line per cylinder (c00, ...), head 0 then
// head 1, the cylinders of alike lines in one (c05-78); and the legend.
std::vector<std::string> diskMap(const ImageInfo& image, const DiskInfo& disk);
// The maps of all the image's disks, in order: the tracks of one start
// and index, on any disk, mapped once.
std::vector<std::vector<std::string>> diskMaps(const ImageInfo& image);
std::string mapLegend(const ImageInfo& image);

}  // namespace ardane
