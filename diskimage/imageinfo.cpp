/*
 * Describes a disk image's departures from a sound D88 file and from the layout its disks should
 * have, as a list of Anomaly values. findAnomalies is the whole check: a raw image is judged by
 * its geometry alone, while a D88 image has the track offsets, sectors and layout of its disks
 * checked in turn, then the disk sizes against the file. Tracks of several disks may start at the
 * same place, so the sector and layout checks keep their results by start in memos, and an
 * OffsetSet keeps a sector's data from being told twice. Memos and set belong to one image and one
 * layout, since their keys name neither.
 */
#include "imageinfo.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "d88format.h"
#include "datadirectory.h"
#include "programdirectory.h"

namespace ardane {

// The last member says whether a sector must match in its whole ID (data disk) or in R alone
// (program disk).
LayoutShape layoutShapeOf(Layout layout) {
    if (layout == Layout::Data)
        return {datadisk::kCylinders * 2, datadisk::kSectorsPerTrack, datadisk::kSectorSize, true};
    return {static_cast<int>(programdisk::kTrackCount), static_cast<int>(programdisk::kSectorsPerTrack),
            programdisk::kSectorSize, false};
}

namespace {

SectorId idOf(const SectorHeaderInfo& s) { return SectorId{s.c, s.h, s.r, s.n}; }

// What tells two sectors of a track apart to the layout's reader: the
// whole ID, or R alone on the program disk.
std::uint32_t readerKey(const SectorId& id, Layout layout) {
    if (layout == Layout::Program) return id.r;
    // C 1, H 0, R 3, N 2 gives 0x01000302, so different IDs never share a key.
    return static_cast<std::uint32_t>(id.c) << 24 | static_cast<std::uint32_t>(id.h) << 16 |
           static_cast<std::uint32_t>(id.r) << 8 | id.n;
}

Anomaly at(AnomalyKind kind, int disk, int track, std::optional<SectorId> id = std::nullopt, std::int64_t found = 0,
           std::int64_t expected = 0) {
    return Anomaly{kind, disk, track, id, found, expected};
}

}  // namespace

// Returns true if the offset was new. A slot holds the offset + 1, which leaves 0 to mean empty
// and lets offset 0 be stored. The table's size is a power of two, as the mask needs, and at most
// half of it is filled, so a probe always comes to an empty slot.
bool OffsetSet::insert(std::uint64_t offset) {
    // The 33rd offset turns a table of 64 into one of 128. The offsets held are inserted anew
    // because their places depend on the mask, and count starts from 0 because those inserts count
    // them again.
    if (2 * (count + 1) > slots.size()) {
        std::vector<std::uint64_t> old = std::move(slots);
        slots.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
        count = 0;
        for (const std::uint64_t held : old)
            if (held != 0) insert(held - 1);
    }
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

// Sets first[i] to the index of the earliest header with the same reader's key as header i, which
// is i itself for a first copy. On the program disk, sectors of R 1, 2, 1 give 0, 1, 0.
void firstOfIds(const std::vector<SectorHeaderInfo>& sectors, Layout layout, std::vector<std::uint32_t>& first) {
    first.resize(sectors.size());
    // Open addressing over a table of twice the headers at least: the key
    // above, the index of its first header + 1 below (0: empty). The
    // tracks listed in full fit the table on the stack.
    std::array<std::uint64_t, 2 * kMaxListedSectors> small;
    std::vector<std::uint64_t> large;
    std::size_t size = 16;
    while (size < 2 * sectors.size()) size *= 2;
    std::uint64_t* table = small.data();
    if (size > small.size()) {
        large.resize(size);
        table = large.data();
    }
    // The array on the stack starts with undefined contents, so the part in use is cleared here.
    std::fill(table, table + size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const std::uint32_t key = readerKey(idOf(sectors[i]), layout);
        for (std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;; at = (at + 1) & mask) {
            if (table[at] == 0) {
                // The index + 1 keeps the entry from being 0 even for key 0 at index 0, which
                // would read as empty.
                table[at] = std::uint64_t{key} << 32 | (i + 1);
                first[i] = static_cast<std::uint32_t>(i);
                break;
            }
            if (table[at] >> 32 == key) {
                first[i] = static_cast<std::uint32_t>((table[at] & 0xFFFFFFFF) - 1);
                break;
            }
        }
    }
}

// Must start and step through the slots exactly as insert does, or offsets held would not be
// found.
bool OffsetSet::contains(std::uint64_t offset) const {
    // With no slots the mask would wrap round to all ones and the probe would read outside the
    // table.
    if (slots.empty()) return false;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>((offset * 0x9E3779B97F4A7C15ull) >> 20) & mask;; i = (i + 1) & mask) {
        if (slots[i] == offset + 1) return true;
        if (slots[i] == 0) return false;
    }
}

// Tells whether an anomaly's `found` carries a number. For the kinds listed it is only the default
// 0 and means nothing. A kind added later counts as having one unless it is listed here.
bool hasFound(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::MoreSectorsThanListed:
        case AnomalyKind::LayoutTrackMissing:
        case AnomalyKind::LayoutSectorMissing:
        case AnomalyKind::RawGeometryUnlikeLayout: return false;
        default: return true;
    }
}

bool hasExpected(AnomalyKind kind, std::int64_t expected) {
    switch (kind) {
        case AnomalyKind::DataSizeUnlikeSizeCode: return expected >= 0;
        case AnomalyKind::TrackPastFileEnd: return expected > 0;  // 0: no header whole, no count
        case AnomalyKind::DuplicateId:
        case AnomalyKind::TrackCountZero:
        case AnomalyKind::IdUnlikeTrack: return false;
        // It has no number found, but its expected value is the limit on listed sectors, so it
        // must not fall through to hasFound.
        case AnomalyKind::MoreSectorsThanListed: return true;
        default: return hasFound(kind);
    }
}

namespace {

// What follows from the walks of tracks that start at one place, on any
// disk: the IDs there more than once, by start, in the order their second
// copies come (each ID and how often); the IDs of another cylinder or head
// than the track's, by start and index (how many, the first).
struct SectorMemo {
    std::unordered_map<std::int64_t, std::vector<std::pair<SectorId, std::int64_t>>> repeatsAt;
    // The key is the start shifted left by 8, with the track's index in the low byte: the same
    // sectors may suit one track and not another. Repeats do not depend on the index, so their key
    // is the start alone.
    std::unordered_map<std::uint64_t, std::pair<std::int64_t, SectorId>> unlikeAt;
};

// Track 5 should hold cylinder 2, head 1. The ID returned has a meaning only when the count is
// above 0.
std::pair<std::int64_t, SectorId> unlikeIds(const TrackInfo& track) {
    std::int64_t unlike = 0;
    SectorId first;
    for (const SectorHeaderInfo& s : track.headers())
        if (s.c != track.index / 2 || s.h != track.index % 2) {
            if (unlike++ == 0) first = idOf(s);
        }
    return {unlike, first};
}

std::vector<Anomaly> sectorAnomaliesOf(const DiskInfo& disk, Layout layout, std::uint64_t fileSize, OffsetSet& seen,
                                       SectorMemo& memo) {
    std::vector<Anomaly> anomalies;
    auto& repeatsAt = memo.repeatsAt;
    std::vector<std::pair<SectorId, std::int64_t>> own;
    std::vector<std::uint32_t> times, first;
    for (const TrackInfo& track : disk.tracks) {
        // A walk from a start met before holds the sectors told there.
        const auto known = !track.sharesWalk() ? repeatsAt.end() : repeatsAt.find(track.start);
        const bool walkedBefore = known != repeatsAt.end();
        if (!walkedBefore)
            for (const SectorHeaderInfo& s : track.headers()) {
                // Tracks with different starts can still run into the same sectors; the data of
                // each is judged only where it is first met.
                if (!seen.insert(s.dataOffset)) continue;
                // N 2 stands for 512 bytes. N 9 would be 65536, more than 0xFFFF, so it is told
                // whatever the data size, with -1 for no expected size, as are larger codes.
                const std::int64_t nominal = s.n <= 9 ? (std::int64_t{128} << s.n) : -1;
                if (nominal > 0xFFFF || s.dataSize != nominal)
                    anomalies.push_back(at(AnomalyKind::DataSizeUnlikeSizeCode, disk.index, track.index, idOf(s),
                                           s.dataSize, nominal > 0xFFFF ? -1 : nominal));
                if (const std::int64_t held = heldBytes(s, fileSize); held < s.dataSize)
                    anomalies.push_back(
                        at(AnomalyKind::SectorDataPastFileEnd, disk.index, track.index, idOf(s), held, s.dataSize));
            }
        std::pair<std::int64_t, SectorId> unlikeOwn;
        const std::pair<std::int64_t, SectorId>* found = &unlikeOwn;
        // An index outside one byte would spill into the start's bits of the memo key, so such a
        // track is worked out by itself.
        if (!track.sharesWalk() || track.index < 0 || track.index > 0xFF) {
            unlikeOwn = unlikeIds(track);
        } else {
            const auto [place, added] =
                memo.unlikeAt.try_emplace(static_cast<std::uint64_t>(track.start) << 8 | static_cast<std::uint64_t>(track.index));
            if (added) place->second = unlikeIds(track);
            found = &place->second;
        }
        const auto& [unlike, firstUnlike] = *found;
        if (unlike > 0) anomalies.push_back(at(AnomalyKind::IdUnlikeTrack, disk.index, track.index, firstUnlike, unlike));
        // Points into the memo or at `own`, and is used only within this turn of the loop. Entries
        // of an unordered_map stay in place when it grows.
        const std::vector<std::pair<SectorId, std::int64_t>>* repeated = walkedBefore ? &known->second : &own;
        if (!walkedBefore) {
            firstOfIds(track.headers(), layout, first);
            times.assign(track.headers().size(), 0);
            for (const std::uint32_t f : first) ++times[f];
            own.clear();
            // For IDs A, A, A, B, first is 0, 0, 0, 3 and times is 3, 0, 0, 1. The second A
            // records A with 3 and clears its count, so the third adds nothing.
            for (std::size_t i = 0; i < first.size(); ++i)
                if (first[i] != i && times[first[i]] > 1) {
                    own.push_back({idOf(track.headers()[first[i]]), times[first[i]]});
                    times[first[i]] = 0;  // told at its second copy
                }
            // Moving leaves `own` in an unspecified state, which the clear above makes usable for
            // the next track.
            if (track.sharesWalk()) repeated = &repeatsAt.emplace(track.start, std::move(own)).first->second;
        }
        for (const auto& [id, count] : *repeated)
            anomalies.push_back(at(AnomalyKind::DuplicateId, disk.index, track.index, id, count));
        if (track.moreSectors)
            anomalies.push_back(at(AnomalyKind::MoreSectorsThanListed, disk.index, track.index, std::nullopt, 0,
                                   static_cast<std::int64_t>(kMaxListedSectors)));
        // A track whose offset is the disk's size at the file's end is empty.
        const bool emptyAtEnd = track.walked == 0 && track.offset == disk.size;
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

}  // namespace

// Repeats and unlike IDs are remembered for this disk only, but `seen` is the caller's: sector
// data already in it from an earlier call is not judged again.
std::vector<Anomaly> sectorAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize,
                                     OffsetSet& seen) {
    SectorMemo memo;
    return sectorAnomaliesOf(disk, layout, fileSize, seen, memo);
}

namespace {

// The layout's anomalies of a track, on disk 0, by where its walk starts
// and its index: tracks of one start and index, on any disk, have the same.
using LayoutMemo = std::unordered_map<std::uint64_t, std::vector<Anomaly>>;

void trackLayoutAnomalies(const TrackInfo* track, int disk, int t, const LayoutShape& shape, std::uint64_t fileSize,
                          std::vector<Anomaly>& anomalies) {
    // A track without sectors is told once as missing, not once for each sector it should hold.
    if (!track || track->headers().empty()) {
        anomalies.push_back(at(AnomalyKind::LayoutTrackMissing, disk, t));
        return;
    }
    // The first sector of each of the layout's IDs, in one pass.
    std::array<const SectorHeaderInfo*, 10> slots{};
    const auto c = static_cast<std::uint8_t>(t / 2), h = static_cast<std::uint8_t>(t % 2);
    const auto n = static_cast<std::uint8_t>(shape.byIdAlone ? 2 : 3);
    for (const SectorHeaderInfo& s : track->headers()) {
        // The range check keeps R inside slots, and a filled slot is left alone, so the first
        // matching sector counts even if a later copy is longer.
        if (s.r < 1 || s.r > shape.sectorsPerTrack || slots[s.r]) continue;
        if (!shape.byIdAlone || (s.c == c && s.h == h && s.n == n)) slots[s.r] = &s;
    }
    for (int r = 1; r <= shape.sectorsPerTrack; ++r) {
        const SectorId wanted{c, h, static_cast<std::uint8_t>(r), n};
        const SectorHeaderInfo* sector = slots[static_cast<std::size_t>(r)];
        if (!sector)
            anomalies.push_back(at(AnomalyKind::LayoutSectorMissing, disk, t, wanted));
        else if (const std::int64_t held = heldBytes(*sector, fileSize); held < shape.sectorSize)
            anomalies.push_back(at(AnomalyKind::LayoutSectorShort, disk, t, idOf(*sector), held, shape.sectorSize));
    }
}

std::vector<Anomaly> layoutAnomaliesOf(const DiskInfo& disk, Layout layout, std::uint64_t fileSize, LayoutMemo& memo) {
    const LayoutShape shape = layoutShapeOf(layout);
    std::vector<Anomaly> anomalies;
    // Places tracks by index, so that one absent from the disk's list stays null and is told as
    // missing. The layout's track count must not exceed d88::kTrackCount.
    std::array<const TrackInfo*, d88::kTrackCount> tracks{};
    for (const TrackInfo& t : disk.tracks)
        if (t.index >= 0 && t.index < d88::kTrackCount) tracks[static_cast<std::size_t>(t.index)] = &t;
    for (int t = 0; t < shape.tracks; ++t) {
        const TrackInfo* track = tracks[static_cast<std::size_t>(t)];
        if (!track || !track->sharesWalk()) {
            trackLayoutAnomalies(track, disk.index, t, shape, fileSize, anomalies);
            continue;
        }
        const auto [known, added] = memo.try_emplace(static_cast<std::uint64_t>(track->start) << 8 | static_cast<std::uint64_t>(t));
        // Worked out once as if for disk 0; the loop below changes the disk in copies, leaving the
        // memo's entries as they are for later disks.
        if (added) trackLayoutAnomalies(track, 0, t, shape, fileSize, known->second);
        for (Anomaly a : known->second) {
            a.disk = disk.index;
            anomalies.push_back(a);
        }
    }
    return anomalies;
}

}  // namespace

std::vector<Anomaly> layoutAnomalies(const DiskInfo& disk, Layout layout, std::uint64_t fileSize) {
    LayoutMemo memo;
    return layoutAnomaliesOf(disk, layout, fileSize, memo);
}

// Checks the offset table first, then how far the sectors of the listed tracks reach. An offset of
// 0 is passed over, and one equal to the disk's size is allowed.
std::vector<Anomaly> trackOffsetAnomalies(const DiskInfo& disk) {
    std::vector<Anomaly> anomalies;
    for (int t = 0; t < d88::kTrackCount; ++t) {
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
        // Data offsets count from the file's start and the disk's size from its own, hence the
        // subtraction. For a disk at 1000, 512 bytes of data at 1900 end at 1412, past the end of
        // a disk of 1300.
        for (const SectorHeaderInfo& s : track.headers()) end = std::max(end, s.dataOffset + s.dataSize - disk.offset);
        if (end > disk.size)
            anomalies.push_back(at(AnomalyKind::TrackPastDiskEnd, disk.index, track.index, std::nullopt,
                                   static_cast<std::int64_t>(end), disk.size));
    }
    return anomalies;
}

// A track of -1 marks an anomaly of a whole disk, and a disk of -1 one of the whole file.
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
    // This also catches bytes that belong to no disk: two disks of 1000 bytes in a file of 2500
    // give 2000 against 2500, though neither passes the file's end.
    if (sum != image.fileSize)
        anomalies.push_back(at(AnomalyKind::DiskSizesUnlikeFile, -1, -1, std::nullopt, static_cast<std::int64_t>(sum),
                               static_cast<std::int64_t>(image.fileSize)));
    return anomalies;
}

std::vector<Anomaly> findAnomalies(const ImageInfo& image) {
    std::vector<Anomaly> anomalies;
    const auto add = [&](const std::vector<Anomaly>& more) { anomalies.insert(anomalies.end(), more.begin(), more.end()); };
    // A raw image gets at most this one anomaly, and none of the checks of disks and tracks below.
    if (image.format == ImageFormat::Raw) {
        const RawGeometryInfo& g = image.raw;
        // Data disks: 80 cylinders of two heads of 9 sectors of 512 bytes.
        const bool layoutGeometry = image.layout == Layout::Data
                                        ? g.trackCount == 160 && g.sectorsPerTrack == 9 && g.sizeCode == 2
                                        : g.trackCount == 154 && g.sectorsPerTrack == 8 && g.sizeCode == 3;
        if (!layoutGeometry) anomalies.push_back(at(AnomalyKind::RawGeometryUnlikeLayout, -1, -1));
        return anomalies;
    }
    // These live across all the disks, so that a sector reached from several is judged once for
    // its data, while repeated and unlike IDs are still told for each track.
    OffsetSet seen;  // the data offsets of the sectors told
    SectorMemo sectorMemo;
    LayoutMemo memo;
    for (const DiskInfo& disk : image.disks) {
        add(trackOffsetAnomalies(disk));
        add(sectorAnomaliesOf(disk, image.layout, image.fileSize, seen, sectorMemo));
        // The program disk's reader sees the first disk of a file only.
        if (image.layout == Layout::Data || disk.index == 0)
            add(layoutAnomaliesOf(disk, image.layout, image.fileSize, memo));
    }
    add(diskSizeAnomalies(image));
    return anomalies;
}

}  // namespace ardane
