/*
 * Checks the model of an image and returns what is odd in it as a list of Anomaly records, without
 * changing the model or opening the file. findAnomalies drives the checks: a raw dump has its
 * geometry compared, while a D88 file goes through the offset, sector and layout checks disk by
 * disk and then the size checks over the whole file. One OffsetSet is shared by the sector checks
 * of all disks, so a sector that several tracks reach has its data judged once, at the first track
 * that reaches it.
 */
#include "imageinfo.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "d88format.h"

namespace ardane {

namespace {

// What the reader of each layout expects. With byIdAlone true a sector counts only when C, H, R
// and N all match; with false, R decides.
struct LayoutShape {
    int tracks;
    int sectorsPerTrack;
    std::uint32_t sectorSize;
    bool byIdAlone;  // false: found by R alone
};

LayoutShape shapeOf(Layout layout) {
    return layout == Layout::Data ? LayoutShape{160, 9, 512, true} : LayoutShape{154, 8, 1024, false};
}

SectorId idOf(const SectorHeaderInfo& s) { return SectorId{s.c, s.h, s.r, s.n}; }

// What tells two sectors of a track apart to the layout's reader: the
// whole ID, or R alone on the program disk.
std::uint32_t readerKey(const SectorId& id, Layout layout) {
    if (layout == Layout::Program) return id.r;
    // One byte per field, so different IDs never share a key: C=1 H=0 R=3 N=2 gives 0x01000302.
    return static_cast<std::uint32_t>(id.c) << 24 | static_cast<std::uint32_t>(id.h) << 16 |
           static_cast<std::uint32_t>(id.r) << 8 | id.n;
}

Anomaly at(AnomalyKind kind, int disk, int track, std::optional<SectorId> id = std::nullopt, std::int64_t found = 0,
           std::int64_t expected = 0) {
    return Anomaly{kind, disk, track, id, found, expected};
}

// The data bytes of a sector that the file holds.
std::int64_t heldBytes(const SectorHeaderInfo& s, std::uint64_t fileSize) {
    // This test also keeps the unsigned subtraction below from wrapping. With 512 bytes of data at
    // offset 1000 in a file of 1200, 200 are held.
    if (s.dataOffset >= fileSize) return 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(s.dataSize, fileSize - s.dataOffset));
}

}  // namespace

// Returns true when the offset is new. The table is open addressed and stores offset + 1, which
// leaves 0 to mark a free slot.
bool OffsetSet::insert(std::uint64_t offset) {
    // At most half the slots are ever taken, so the probe below always meets a free one and ends.
    // With 64 slots the 33rd offset doubles the table; an empty table starts at 64.
    if (2 * (count + 1) > slots.size()) {
        std::vector<std::uint64_t> old = std::move(slots);
        slots.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
        count = 0;
        // Slots depend on the mask, so held offsets are placed anew. They fill at most a quarter
        // of the larger table, so these nested inserts cannot grow it again.
        for (const std::uint64_t held : old)
            if (held != 0) insert(held - 1);
    }
    // Works as a remainder only because the slot count is a power of two: 64, then doubled.
    const std::size_t mask = slots.size() - 1;
    // Fibonacci hashing spreads offsets that differ by a stride.
    for (std::size_t i = static_cast<std::size_t>((offset * 0x9E3779B97F4A7C15ull) >> 20) & mask;; i = (i + 1) & mask) {
        if (slots[i] == offset + 1) return false;
        if (slots[i] == 0) {
            slots[i] = offset + 1;
            ++count;
            return true;
        }
    }
}

// Tells whether `found` means something for this kind; for the kinds listed it is just left at 0.
bool hasFound(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::MoreSectorsThanListed:
        case AnomalyKind::LayoutTrackMissing:
        case AnomalyKind::LayoutSectorMissing:
        case AnomalyKind::RawGeometryUnlikeLayout: return false;
        default: return true;
    }
}

// Tells whether `expected` holds a real number. For two kinds the value itself decides, as a
// marker (-1 or 0) stands for "none".
bool hasExpected(AnomalyKind kind, std::int64_t expected) {
    switch (kind) {
        case AnomalyKind::DataSizeUnlikeSizeCode: return expected >= 0;
        case AnomalyKind::TrackPastFileEnd: return expected > 0;  // 0: no header whole, no count
        case AnomalyKind::DuplicateId:
        case AnomalyKind::TrackCountZero:
        case AnomalyKind::IdUnlikeTrack: return false;
        // Has to be named here: it has an expected value but no found one, so the default would
        // answer false.
        case AnomalyKind::MoreSectorsThanListed: return true;
        default: return hasFound(kind);
    }
}

// Checks that need only the sector headers. `seen` is changed by the call, so the result depends
// on which disks were checked with it before.
std::vector<Anomaly> sectorAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize,
                                     OffsetSet& seen) {
    std::vector<Anomaly> anomalies;
    const auto firstTime = [&seen](std::uint64_t offset) { return seen.insert(offset); };
    const TrackInfo* last = nullptr;
    std::vector<std::tuple<std::uint32_t, SectorId, std::int64_t>> repeated;  // second copy, ID, times
    for (const TrackInfo& track : disk.tracks) {
        std::int64_t unlike = 0;  // IDs of another cylinder or head
        SectorId firstUnlike;
        for (const SectorHeaderInfo& s : track.sectors) {
            // Size and file end are properties of the sector, so they are checked once per data
            // offset. The ID checks further down depend on the track and run for each one.
            if (firstTime(s.dataOffset)) {
                // N=2 gives 512. N=9 gives 65536, which no 16-bit dataSize can equal, so it is
                // reported with -1 as expected. Higher codes are not shifted at all, as N can be
                // up to 255 and would overflow the shift.
                const std::int64_t nominal = s.n <= 9 ? (std::int64_t{128} << s.n) : -1;
                if (nominal > 0xFFFF || s.dataSize != nominal)
                    anomalies.push_back(at(AnomalyKind::DataSizeUnlikeSizeCode, disk.index, track.index, idOf(s),
                                           s.dataSize, nominal > 0xFFFF ? -1 : nominal));
                if (const std::int64_t held = heldBytes(s, fileSize); held < s.dataSize)
                    anomalies.push_back(
                        at(AnomalyKind::SectorDataPastFileEnd, disk.index, track.index, idOf(s), held, s.dataSize));
            }
            // Tracks alternate heads: track 5 should carry C=2 and H=1.
            if (s.c != track.index / 2 || s.h != track.index % 2) {
                // One anomaly per track, with the first such ID as the example and the count in
                // `found`.
                if (unlike++ == 0) firstUnlike = idOf(s);
            }
        }
        if (unlike > 0) anomalies.push_back(at(AnomalyKind::IdUnlikeTrack, disk.index, track.index, firstUnlike, unlike));
        // IDs there more than once, in the order their second copies come;
        // tracks that walk the same headers as the one before (tracks that
        // start at one place) take its answer.
        if (!last || last->sectors != track.sectors) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // key, index
            keys.reserve(track.sectors.size());
            for (std::size_t i = 0; i < track.sectors.size(); ++i)
                keys.push_back({readerKey(idOf(track.sectors[i]), layout), static_cast<std::uint32_t>(i)});
            // Pairs sort by key, then by index, so the copies of an ID stand together in the order
            // they are walked.
            std::sort(keys.begin(), keys.end());
            repeated.clear();
            for (std::size_t i = 0; i < keys.size();) {
                std::size_t j = i + 1;
                while (j < keys.size() && keys[j].first == keys[i].first) ++j;
                // A run from i to j is one ID. Walking R 1, 2, 1, 2, 2 with the rest alike gives R
                // 1 twice, second copy at index 2, and R 2 three times, second copy at index 3.
                if (j - i > 1)
                    repeated.push_back(
                        {keys[i + 1].second, idOf(track.sectors[keys[i].second]), static_cast<std::int64_t>(j - i)});
                i = j;
            }
            std::sort(repeated.begin(), repeated.end(),
                      [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        }
        // Set on each track, even when the answer was reused, so `repeated` always belongs to the
        // sectors of `last`.
        last = &track;
        for (const auto& [second, id, times] : repeated)
            anomalies.push_back(at(AnomalyKind::DuplicateId, disk.index, track.index, id, times));
        if (track.moreSectors)
            anomalies.push_back(at(AnomalyKind::MoreSectorsThanListed, disk.index, track.index, std::nullopt, 0,
                                   static_cast<std::int64_t>(kMaxListedSectors)));
        // A track whose offset is the disk's size at the file's end is empty.
        const bool emptyAtEnd = track.walked == 0 && track.offset == disk.size;
        // When no header was walked there is no count to compare with, so expected is 0, which
        // hasExpected takes as absent.
        if (track.end == TrackEnd::ShortHeader && !emptyAtEnd)
            anomalies.push_back(at(AnomalyKind::TrackPastFileEnd, disk.index, track.index, std::nullopt,
                                   static_cast<std::int64_t>(track.walked),
                                   track.walked == 0 ? 0 : track.lastCount));
        if (track.end == TrackEnd::CountZero)
            anomalies.push_back(at(AnomalyKind::TrackCountZero, disk.index, track.index, std::nullopt,
                                   static_cast<std::int64_t>(track.walked)));
    }
    return anomalies;
}

std::vector<Anomaly> layoutAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize) {
    const LayoutShape shape = shapeOf(layout);
    std::vector<Anomaly> anomalies;
    std::map<int, const TrackInfo*> tracks;
    // Only tracks with an offset are in the list, so a position in it is not a track number; the
    // map finds them by index.
    for (const TrackInfo& t : disk.tracks) tracks[t.index] = &t;
    for (int t = 0; t < shape.tracks; ++t) {
        const auto found = tracks.find(t);
        if (found == tracks.end() || found->second->sectors.empty()) {
            anomalies.push_back(at(AnomalyKind::LayoutTrackMissing, disk.index, t));
            // Without this, an empty track would add one more anomaly for each sector of the
            // layout.
            continue;
        }
        // The first sector of each of the layout's IDs, in one pass.
        std::array<const SectorHeaderInfo*, 10> slots{};
        // Slots are indexed by R itself, 1 to 9, and slot 0 stays unused. Track 7 wants C=3 and
        // H=1.
        const auto c = static_cast<std::uint8_t>(t / 2), h = static_cast<std::uint8_t>(t % 2);
        const auto n = static_cast<std::uint8_t>(shape.byIdAlone ? 2 : 3);
        for (const SectorHeaderInfo& s : found->second->sectors) {
            // R comes from the image and can be up to 255, so its range is tested before it
            // indexes the array. A filled slot is kept: the first match wins.
            if (s.r < 1 || s.r > shape.sectorsPerTrack || slots[s.r]) continue;
            if (!shape.byIdAlone || (s.c == c && s.h == h && s.n == n)) slots[s.r] = &s;
        }
        for (int r = 1; r <= shape.sectorsPerTrack; ++r) {
            const SectorId wanted{c, h, static_cast<std::uint8_t>(r), n};
            // Only the first match is judged, so a short first copy is reported even if a later
            // copy is whole.
            const SectorHeaderInfo* sector = slots[static_cast<std::size_t>(r)];
            if (!sector)
                anomalies.push_back(at(AnomalyKind::LayoutSectorMissing, disk.index, t, wanted));
            else if (const std::int64_t held = heldBytes(*sector, fileSize); held < shape.sectorSize)
                anomalies.push_back(at(AnomalyKind::LayoutSectorShort, disk.index, t, idOf(*sector), held, shape.sectorSize));
        }
    }
    return anomalies;
}

std::vector<Anomaly> trackOffsetAnomalies(const DiskInfo& disk) {
    std::vector<Anomaly> anomalies;
    for (int t = 0; t < d88::kTrackCount; ++t) {
        // Offset 0 marks a track that is not there and passes both tests. So does an offset equal
        // to the disk's size, where a track can only be empty.
        const std::uint32_t offset = disk.trackOffsets[t];
        if (offset != 0 && offset < d88::kDiskHeaderSize)
            anomalies.push_back(at(AnomalyKind::TrackOffsetInsideHeader, disk.index, t, std::nullopt, offset,
                                   static_cast<std::int64_t>(d88::kDiskHeaderSize)));
        else if (offset > disk.size)
            anomalies.push_back(at(AnomalyKind::TrackOffsetOutsideDisk, disk.index, t, std::nullopt, offset, disk.size));
    }
    for (const TrackInfo& track : disk.tracks) {
        if (track.offset < d88::kDiskHeaderSize || track.offset > disk.size) continue;  // told above
        std::uint64_t end = 0;
        // dataOffset counts from the start of the file, so the disk's own offset is taken off. For
        // a disk at 1000, 512 bytes at 1704 end at 1216 in the disk. A track without sectors
        // leaves `end` at 0 and reports nothing.
        for (const SectorHeaderInfo& s : track.sectors) end = std::max(end, s.dataOffset + s.dataSize - disk.offset);
        if (end > disk.size)
            anomalies.push_back(at(AnomalyKind::TrackPastDiskEnd, disk.index, track.index, std::nullopt,
                                   static_cast<std::int64_t>(end), disk.size));
    }
    return anomalies;
}

// These checks look at sizes alone. Both sum and ends are computed in 64 bits, as several 32-bit
// sizes can add up to more than 32 bits hold.
std::vector<Anomaly> diskSizeAnomalies(const ImageInfo& image) {
    std::vector<Anomaly> anomalies;
    std::uint64_t sum = 0;
    for (const DiskInfo& disk : image.disks) {
        sum += disk.size;
        if (disk.size < d88::kDiskHeaderSize)
            anomalies.push_back(at(AnomalyKind::DiskSizeBelowHeader, disk.index, -1, std::nullopt, disk.size,
                                   static_cast<std::int64_t>(d88::kDiskHeaderSize)));
        if (disk.offset + disk.size > image.fileSize)
            anomalies.push_back(at(AnomalyKind::DiskPastFileEnd, disk.index, -1, std::nullopt,
                                   static_cast<std::int64_t>(disk.offset + disk.size), static_cast<std::int64_t>(image.fileSize)));
    }
    if (sum != image.fileSize)
        anomalies.push_back(at(AnomalyKind::DiskSizesUnlikeFile, -1, -1, std::nullopt, static_cast<std::int64_t>(sum),
                               static_cast<std::int64_t>(image.fileSize)));
    return anomalies;
}

std::vector<Anomaly> findAnomalies(const ImageInfo& image) {
    std::vector<Anomaly> anomalies;
    // Appends, so the list keeps the order in which the checks run, and the reports show it in
    // that order.
    const auto add = [&](const std::vector<Anomaly>& more) { anomalies.insert(anomalies.end(), more.begin(), more.end()); };
    if (image.format == ImageFormat::Raw) {
        const RawGeometryInfo& g = image.raw;
        // Data disks: 80 cylinders of two heads of 9 sectors of 512 bytes.
        const bool layoutGeometry = image.layout == Layout::Data
                                        ? g.trackCount == 160 && g.sectorsPerTrack == 9 && g.sizeCode == 2
                                        : g.trackCount == 154 && g.sectorsPerTrack == 8 && g.sizeCode == 3;
        if (!layoutGeometry) anomalies.push_back(at(AnomalyKind::RawGeometryUnlikeLayout, -1, -1));
        return anomalies;
    }
    OffsetSet seen;  // the data offsets of the sectors told
    for (const DiskInfo& disk : image.disks) {
        add(trackOffsetAnomalies(disk));
        add(sectorAnomalies(disk, image.layout, image.fileSize, seen));
        // The program disk's reader sees the first disk of a file only.
        if (image.layout == Layout::Data || disk.index == 0) add(layoutAnomalies(disk, image.layout, image.fileSize));
    }
    add(diskSizeAnomalies(image));
    return anomalies;
}

}  // namespace ardane
