/*
 * Works out which bytes of a disk image must change to put edited files back, and changes nothing
 * itself. Planner goes through the manifest's disks, collects the writes of changed files and
 * directories and the stretches that unchanged files read, and only then, with every disk planned,
 * checks the writes against each other and against those stretches. The first problem found ends
 * the plan with its text. PatchedImage shows the image as it would be after such writes, without
 * copying it, and manifestMismatch compares a manifest with a listing made from the image and
 * tells the first difference.
 */
#include "rebuildplan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "datadirectory.h"
#include "programdirectory.h"

namespace ardane {

namespace {

// A write with the one it comes from. A write that is not real stands for
// the directory as it will be, so that a file holding directory sectors is
// held against it; it is never written.
struct OwnedWrite {
    // The owner is a file's name or the text of directoryOf, and goes into the messages as it is.
    ImageWrite write;
    std::string owner;
    bool real = true;

    // One past the last byte written, so two writes that only touch do not meet.
    std::uint64_t end() const { return write.offset + write.bytes.size(); }
};

std::string directoryOf(int disk) { return "the directory of disk " + std::to_string(disk); }

std::string dataSectorName(int logical) {
    const DataSectorId id = dataSectorId(logical);
    return "logical sector " + std::to_string(logical) + " (track " + std::to_string(id.track) + ", sector " +
           std::to_string(id.sector) + ")";
}

std::string programSectorName(const BlockPlace& place) {
    return "track " + std::to_string(place.track) + " sector " + std::to_string(place.sector);
}

// A sector longer than asked for counts as whole; the planner writes to its first `size` bytes and
// leaves the rest alone.
bool whole(const std::optional<SectorLocation>& sector, std::uint32_t size) { return sector && sector->size >= size; }

// Marks in `covered`, one flag for each logical sector, the sectors the
// directory entry `e` names.
void cover(std::vector<bool>& covered, const DataEntry& e) {
    // `covered` must hold kLogicalSectors flags. The end sector comes from the directory and can
    // lie past the disk, so the loop stops at the last flag as well.
    if (e.sectorCount() == 0) return;
    for (std::uint32_t s = e.startSector; s <= e.endSector && s < datadisk::kLogicalSectors; ++s) covered[s] = true;
}

// "X is missing or short in the image", "X, Y and Z are ...", the first few
// named and the rest counted.
std::string missingText(const std::vector<std::string>& names) {
    constexpr std::size_t kNamed = 4;
    std::string text;
    const std::size_t named = std::min(names.size(), kNamed);
    for (std::size_t k = 0; k < named; ++k) {
        // The last name gets " and " only when no count follows it: four names read "A, B, C and
        // D", six read "A, B, C, D and 2 more".
        if (k > 0) text += k + 1 == named && names.size() == named ? " and " : ", ";
        text += names[k];
    }
    if (names.size() > named) text += " and " + std::to_string(names.size() - named) + " more";
    return text + (names.size() == 1 ? " is" : " are") + " missing or short in the image";
}

// Stretches of the image file, joined where they meet or overlap.
class ByteRuns {
public:
    // Absorbs every run that the new one touches, first the one to its left, then those to its
    // right, and stores the union. With runs 0-512 and 1024-1536, adding 512-1024 takes in the
    // left run (from becomes 0), then the right one (to becomes 1536), and leaves the single run
    // 0-1536. An empty stretch adds nothing.
    void add(std::uint64_t from, std::uint64_t to) {
        if (from >= to) return;
        auto it = runs.upper_bound(from);
        if (it != runs.begin() && std::prev(it)->second >= from) {
            --it;
            from = it->first;
            to = std::max(to, it->second);
            it = runs.erase(it);
        }
        while (it != runs.end() && it->first <= to) {
            to = std::max(to, it->second);
            it = runs.erase(it);
        }
        runs[from] = to;
    }
    // Whether any byte of [from, to) lies in a run.
    bool meets(std::uint64_t from, std::uint64_t to) const {
        // As the runs lie apart, two looks are enough: the last run that starts at or before
        // `from`, and the first one after it. The comparisons are strict because ends are
        // exclusive, so a run that merely touches the stretch does not meet it.
        auto it = runs.upper_bound(from);
        if (it != runs.begin() && std::prev(it)->second > from) return true;
        return it != runs.end() && it->first < to;
    }

private:
    // The runs never touch or overlap; add keeps it so, and both methods count on it when they
    // look at just one run to the left.
    std::map<std::uint64_t, std::uint64_t> runs;  // start -> end, apart
};

// `length` bytes of `bytes` from `from` on, padded with zeros.
Bytes chunk(const Bytes& bytes, std::size_t from, std::size_t length) {
    // For 700 bytes, the chunk of 512 from 512 holds the last 188 bytes and 324 zeros. A chunk
    // that starts past the end is all zeros.
    Bytes out(length, 0);
    if (from < bytes.size()) std::copy_n(bytes.begin() + from, std::min(length, bytes.size() - from), out.begin());
    return out;
}

// The two overloads tie each kind of directory entry to the kind of fields a manifest lists for
// it; directoryMismatch takes its Fields type from them.
DataFields fieldsOf(const DataEntry& e) { return {e.nameBytes, e.startSector, e.endSector}; }
ProgramFields fieldsOf(const ProgramEntry& e) { return {e.startAddress, e.blockCount}; }

// The manifest must list a disk's directory as it is: the same entries,
// with the same fields.
template <class Entry>
std::optional<std::string> directoryMismatch(const ListedDisk& disk, const std::map<int, Entry>& entries) {
    using Fields = decltype(fieldsOf(std::declval<Entry>()));
    const std::string mismatch = "the manifest does not tell " + directoryOf(disk.index) + " as the image holds it";
    if (entries.size() != disk.entries.size()) return mismatch;
    for (const ListedEntry& listed : disk.entries) {
        // Null when the manifest lists the fields of the other layout for this entry, which counts
        // as a mismatch like any differing value.
        const auto* fields = std::get_if<Fields>(&listed.fields);
        const auto e = entries.find(listed.index);
        if (!fields || e == entries.end() || !(fieldsOf(e->second) == *fields))
            return mismatch + " (entry " + std::to_string(listed.index) + ")";
    }
    return std::nullopt;
}

// Serves one run: it keeps references to its arguments, which must outlive it, and run moves the
// writes and the plan out of it.
class Planner {
public:
    Planner(const Listing& manifest, const std::map<std::string, Bytes>& changed, const std::map<int, Bytes>& directories,
            const SectorLocator& locator, const ImageBytes& source, RebuildOptions options)
        : manifest(manifest), changed(changed), directories(directories), locator(locator), source(source),
          options(options) {}

    Expected<RebuildPlan> run();

private:
    // The planning and checking steps return the text of the problem, or nothing when all went
    // well.
    std::optional<std::string> planDataDisk(const ListedDisk& disk);
    std::optional<std::string> planProgramDisk(const ListedDisk& disk);
    std::optional<std::string> checkWritesAgree();
    std::optional<std::string> checkUnchangedEntries();
    bool changesSource(const ImageWrite& write, const Piece& piece) const;
    ByteRuns& takenBytes();
    void unchangedPieces(const std::string& file, std::vector<Piece> pieces) {
        unchanged.push_back({&file, std::move(pieces)});
    }

    const Listing& manifest;
    const std::map<std::string, Bytes>& changed;
    const std::map<int, Bytes>& directories;
    const SectorLocator& locator;
    const ImageBytes& source;
    RebuildOptions options;

    RebuildPlan plan;
    // The bytes of the image that some disk's entries or first ten sectors
    // cover, and those relocated files take: made when a file first moves.
    std::optional<ByteRuns> taken;
    // In the order planned. The checks hold pointers into this vector and read that order from
    // them, so nothing may be added while they run.
    std::vector<OwnedWrite> writes;
    // What each entry that did not change reads, with its file (the manifest's).
    struct Unchanged {
        const std::string* file;
        std::vector<Piece> pieces;
    };
    std::vector<Unchanged> unchanged;
};

// Each listed entry either leaves the stretches it reads in `unchanged`, or gets a place for its
// new bytes, one write for each sector and an edited entry in `next`. What then differs between
// `next` and the current directory becomes the directory's writes.
std::optional<std::string> Planner::planDataDisk(const ListedDisk& disk) {
    using namespace datadisk;
    const auto given = directories.find(disk.index);
    // A directory shorter than kDirectorySize is accepted, which is why the loops over it below
    // are bounded by its own size.
    if (given == directories.end() || given->second.size() > kDirectorySize)
        return directoryOf(disk.index) + " was not given";
    const Bytes& current = given->second;
    std::map<int, DataEntry> entries;
    for (const DataEntry& e : dataEntries(current)) entries[e.index] = e;
    if (auto problem = directoryMismatch(disk, entries)) return problem;

    std::vector<bool> covered(kLogicalSectors, false);
    for (const auto& [index, e] : entries) cover(covered, e);
    // Finds the lowest run of `needed` free sectors in a row. A sector is free when no entry of
    // this disk covers it, the image holds it whole, and its bytes in the image belong to no
    // disk's files. With 40, 41 and 42 free and 3 needed, the count reaches 3 at s = 42 and the
    // result is 40. Sectors that a moved or shortened file leaves stay covered, so they are not
    // handed out within the same plan.
    const auto freeRun = [&](std::uint32_t needed) -> std::optional<std::uint32_t> {
        const ByteRuns& others = takenBytes();
        std::uint32_t run = 0;
        for (std::uint32_t s = kFirstFileSector; s < kLogicalSectors; ++s) {
            const std::optional<SectorLocation> sector = locator.dataSector(disk.index, static_cast<int>(s));
            const bool free = !covered[s] && whole(sector, kSectorSize) &&
                              !others.meets(sector->offset, sector->offset + kSectorSize);
            run = free ? run + 1 : 0;
            if (run == needed) return s + 1 - needed;
        }
        return std::nullopt;
    };
    // Sector `s`, whole in the image, taken for a file's new bytes.
    const auto claim = [&](std::uint32_t s) {
        // Marks the sector twice, by number for this disk and by its bytes for every disk, so that
        // no file planned later is given the same place under either view.
        covered[s] = true;
        const std::uint64_t at = locator.dataSector(disk.index, static_cast<int>(s))->offset;
        takenBytes().add(at, at + kSectorSize);
    };

    // The edits go into a copy, so that the comparison with `current` at the end shows which
    // entries changed.
    Bytes next = current;
    for (const ListedEntry& listed : disk.entries) {
        const auto newBytes = changed.find(listed.file);
        if (newBytes == changed.end()) {
            // The mismatch check above found every listed index in `entries`, so the lookups by
            // index in this loop add no new element.
            unchangedPieces(listed.file, readablePieces(entries[listed.index], disk.index, locator));
            continue;
        }
        const Bytes& bytes = newBytes->second;
        DataEntry entry = entries[listed.index];
        // Rounded up to whole sectors: with sectors of 512 bytes, 1025 bytes need 3. An empty file
        // needs 0 and so gets no write below.
        const std::uint64_t needed = (bytes.size() + kSectorSize - 1) / kSectorSize;
        const std::uint32_t held = entry.size() > 0 ? entry.sectorCount() : 0;
        bool relocated = false;
        // The empty iterator only fills the other branch; the condition below tests
        // options.startSectors first, so it is never compared.
        const auto placed = options.startSectors ? options.startSectors->find(listed.file)
                                                 : std::map<std::string, std::uint16_t>::const_iterator{};
        if (options.startSectors && placed != options.startSectors->end() && !bytes.empty()) {
            // Its own sectors, and free ones for the rest.
            const std::uint32_t from = placed->second;
            // The last sector, itself included; the file is not empty here, so `to` is at least
            // `from`. In 64 bits a length far past the disk does not wrap round, and the loop
            // below stops at the first sector that does not exist.
            const std::uint64_t to = from + needed - 1;
            const auto own = [&](std::uint64_t s) { return held > 0 && s >= entry.startSector && s <= entry.endSector; };
            const ByteRuns& others = takenBytes();
            for (std::uint64_t s = from; s <= to; ++s) {
                // Has to come before the test for free sectors: the file's own sectors are covered
                // and among the taken bytes, and would be refused there.
                if (own(s)) continue;
                const std::optional<SectorLocation> sector =
                    s < kLogicalSectors ? locator.dataSector(disk.index, static_cast<int>(s)) : std::nullopt;
                // The order of the conditions matters: the bound on s guards the index into
                // `covered`, and whole makes sure that there is a sector before its offset is
                // read.
                const bool free = s >= kFirstFileSector && s < kLogicalSectors && !covered[s] && whole(sector, kSectorSize) &&
                                  !others.meets(sector->offset, sector->offset + kSectorSize);
                if (!free)
                    return listed.file + " is to lie in logical sectors " + std::to_string(from) + "-" + std::to_string(to) +
                           " of disk " + std::to_string(disk.index) + ", and " +
                           (s < kLogicalSectors ? dataSectorName(static_cast<int>(s)) : "sector " + std::to_string(s)) +
                           " is not free";
            }
            // Runs only after the whole range has passed, so each sector claimed here is known to
            // be in the image, as claim requires.
            for (std::uint64_t s = from; s <= to && s < kLogicalSectors; ++s)
                if (!own(s)) claim(static_cast<std::uint32_t>(s));
            // A file that keeps its start counts as staying in place even when it grows, and its
            // old sectors are then checked below like those of any other file in place.
            relocated = from != entry.startSector;
            entry.startSector = static_cast<std::uint16_t>(from);
            entry.endSector = static_cast<std::uint16_t>(to);
        } else if (bytes.empty()) {
            // An empty file is stored with its end one before its start, for example start 40 and
            // end 39. A start of 0 leaves no number for that end.
            if (entry.startSector == 0)
                return listed.file + " is empty, and its entry cannot say so: it starts at logical sector 0";
            entry.endSector = static_cast<std::uint16_t>(entry.startSector - 1);
        } else if (needed <= held) {
            // The start stays and the end moves down: a file that starts at 40 and now needs 3
            // sectors ends at 42, whatever it held before.
            entry.endSector = static_cast<std::uint16_t>(entry.startSector + needed - 1);
        } else {
            const std::string sectors = std::to_string(needed) + (needed == 1 ? " sector" : " sectors");
            const std::string longer = listed.file + " needs " + sectors + ", and its entry holds " + std::to_string(held);
            if (!options.relocate)
                return longer + ": --relocate moves it to free sectors of its disk, or shorten it to " +
                       std::to_string(held * kSectorSize) + " bytes";
            // The bound comes before the cast to 32 bits, so a huge file cannot shrink to a small
            // number of sectors; no run could hold it anyway.
            const std::optional<std::uint32_t> run = needed < kLogicalSectors ? freeRun(static_cast<std::uint32_t>(needed))
                                                                              : std::nullopt;
            if (!run) return longer + "; disk " + std::to_string(disk.index) + " has no free run of " + sectors;
            entry.startSector = static_cast<std::uint16_t>(*run);
            entry.endSector = static_cast<std::uint16_t>(*run + needed - 1);
            // Claimed at once, since the next file of this disk, or of a later one, may look for
            // free sectors too.
            for (std::uint32_t s = *run; s <= entry.endSector; ++s) claim(s);
            relocated = true;
        }
        if (!relocated) {
            // Every sector of the entry, also those the new bytes leave.
            std::vector<std::string> missing;
            // `entry` is an edited copy, so the map still holds the fields as they were before
            // this change.
            const DataEntry& was = entries[listed.index];
            for (std::uint32_t k = 0; was.size() > 0 && k < was.sectorCount(); ++k) {
                const int logical = was.startSector + static_cast<int>(k);
                if (!whole(locator.dataSector(disk.index, logical), kSectorSize)) missing.push_back(dataSectorName(logical));
            }
            if (!missing.empty()) return listed.file + ": " + missingText(missing);
        }
        // Writes whole sectors, the last one filled up with zeros, so that nothing of the old
        // contents stays behind the new end inside it.
        for (std::uint64_t k = 0; k < needed; ++k) {
            const int logical = entry.startSector + static_cast<int>(k);
            const std::optional<SectorLocation> sector = locator.dataSector(disk.index, logical);
            if (!whole(sector, kSectorSize))
                return listed.file + ": " + dataSectorName(logical) + " is missing or short in the image";
            writes.push_back({{sector->offset, chunk(bytes, k * kSectorSize, kSectorSize)}, listed.file});
        }
        // Recorded with its exact length in bytes, because the entry's own fields tell the extent
        // in sectors only.
        putDataEntry(next, entry);
        plan.files.push_back({listed.file, disk.index, listed.index, static_cast<std::uint32_t>(bytes.size()), relocated,
                              fieldsOf(entry)});
    }

    // The directory as it will be, sector by sector, and the entries that change.
    const std::string owner = directoryOf(disk.index);
    // These go in even when this directory does not change, hence before the return below: a
    // file's new bytes that fall on the directory's sectors are then still compared with it in
    // checkWritesAgree.
    for (std::size_t at = 0; at < next.size(); at += kSectorSize) {
        const std::optional<SectorLocation> sector =
            locator.dataSector(disk.index, kDirectorySector + static_cast<int>(at / kSectorSize));
        const std::size_t length = std::min<std::size_t>(kSectorSize, next.size() - at);
        if (sector && sector->size >= length)
            writes.push_back({{sector->offset, Bytes(next.begin() + at, next.begin() + at + length)}, owner, false});
    }
    if (next == current) return std::nullopt;
    plan.directories[disk.index] = next;
    // Only entries that differ are written, each by itself. A missing directory sector is
    // therefore a problem only when a changed entry lies in it, and the bytes of the other entries
    // do not take part in the check of real writes.
    for (std::size_t at = 0; at + kEntrySize <= next.size(); at += kEntrySize) {
        if (std::equal(next.begin() + at, next.begin() + at + kEntrySize, current.begin() + at)) continue;
        const int logical = kDirectorySector + static_cast<int>(at / kSectorSize);
        const std::optional<SectorLocation> sector = locator.dataSector(disk.index, logical);
        if (!whole(sector, kSectorSize)) return owner + " cannot be written: " + dataSectorName(logical) + " is missing or short";
        writes.push_back({{sector->offset + at % kSectorSize, Bytes(next.begin() + at, next.begin() + at + kEntrySize)}, owner});
    }
    return std::nullopt;
}

// Follows the same course as planDataDisk, in blocks instead of sectors and without moving
// anything: a file keeps its start address, and its new bytes must fit the blocks it has now.
std::optional<std::string> Planner::planProgramDisk(const ListedDisk& disk) {
    using namespace programdisk;
    const auto given = directories.find(disk.index);
    // The size must match exactly, because spans of fixed extent are made from these bytes below,
    // and those do not check it themselves.
    if (disk.index != 0 || given == directories.end() || given->second.size() != kDirectorySize)
        return directoryOf(disk.index) + " was not given";
    const Bytes& current = given->second;
    std::map<int, ProgramEntry> entries;
    // Gives just the extracted entries that are in use, so the manifest has to list exactly as
    // many, not every entry of the sector.
    for (const ProgramEntry& e : programEntries(std::span<const std::uint8_t, kDirectorySize>(current.data(), kDirectorySize)))
        entries[e.index] = e;
    if (auto problem = directoryMismatch(disk, entries)) return problem;

    Bytes next = current;
    for (const ListedEntry& listed : disk.entries) {
        const auto newBytes = changed.find(listed.file);
        if (newBytes == changed.end()) {
            unchangedPieces(listed.file, readablePieces(entries[listed.index], locator));
            continue;
        }
        const Bytes& bytes = newBytes->second;
        ProgramEntry entry = entries[listed.index];
        // A stored count of 0 stands for 256 blocks, so the entry has no way to say that a file
        // holds none.
        if (bytes.empty()) return listed.file + " is empty, and a program-disk file holds 1 to 256 blocks";
        // Rounded up: 257 bytes need 2 blocks. Past the next test the number is 1 to 256, which
        // the cast to one byte further down depends on.
        const std::uint64_t needed = (bytes.size() + kBlockSize - 1) / kBlockSize;
        if (needed > entry.blocks())
            return listed.file + " needs " + std::to_string(needed) + " blocks of 256 bytes, and its entry holds " +
                   std::to_string(entry.blocks()) + "; the program disk's files cannot move: shorten it to " +
                   std::to_string(entry.blocks() * kBlockSize) + " bytes";
        // Every sector of the entry's blocks, also those the new bytes leave.
        std::vector<std::string> missing;
        // Up to four blocks in a row share a sector, and the key keeps it from being tested and
        // named more than once. For blocks 30 to 33 the keys are 8, 8, 9, 9 (track 0 sector 8,
        // then track 1 sector 1), so two sectors are looked up.
        for (std::uint32_t block = entry.firstBlock(), last = 0; block <= entry.lastBlock(); ++block) {
            const BlockPlace place = blockPlace(block);
            const std::uint32_t key = place.track * kSectorsPerTrack + place.sector;
            if (block != entry.firstBlock() && key == last) continue;
            last = key;
            if (!whole(locator.programSector(place.track, place.sector), kSectorSize))
                missing.push_back(programSectorName(place));
        }
        if (!missing.empty()) return listed.file + ": " + missingText(missing);
        for (std::uint32_t k = 0; k < needed; ++k) {
            const BlockPlace place = blockPlace(entry.firstBlock() + k);
            const std::optional<SectorLocation> sector = locator.programSector(place.track, place.sector);
            if (!whole(sector, kSectorSize))
                return listed.file + ": " + programSectorName(place) + " is missing or short in the image";
            // Written block by block and not as whole sectors, because the other blocks of the
            // sector can belong to another file. The rest of the last block is filled with zeros.
            writes.push_back({{sector->offset + place.offset, chunk(bytes, std::size_t{k} * kBlockSize, kBlockSize)}, listed.file});
        }
        entry.blockCount = static_cast<std::uint8_t>(needed);  // 256 blocks are stored as 0
        putProgramEntry(std::span<std::uint8_t, kDirectorySize>(next.data(), kDirectorySize), entry);
        plan.files.push_back({listed.file, disk.index, listed.index, static_cast<std::uint32_t>(bytes.size()), false,
                              fieldsOf(entry)});
    }

    const std::string owner = directoryOf(disk.index);
    const std::optional<SectorLocation> sector = locator.programSector(kDirectoryTrack, kDirectorySector);
    // Added before the return below, so that a file lying over the directory is caught even when
    // no entry changes.
    if (whole(sector, kSectorSize)) writes.push_back({{sector->offset, next}, owner, false});
    if (next == current) return std::nullopt;
    // Comes after the test for changes: a directory sector that is missing matters only when
    // something must be written to it.
    if (!whole(sector, kSectorSize))
        return owner + " cannot be written: " + programSectorName({kDirectoryTrack, kDirectorySector, 0}) + " is missing or short";
    plan.directories[disk.index] = next;
    for (std::size_t at = 0; at < next.size(); at += kEntrySize)
        if (!std::equal(next.begin() + at, next.begin() + at + kEntrySize, current.begin() + at))
            writes.push_back({{sector->offset + at, Bytes(next.begin() + at, next.begin() + at + kEntrySize)}, owner});
    return std::nullopt;
}

// Two writes to one place must agree there; a directory as it will be is
// held against every real write that meets it.
std::optional<std::string> Planner::checkWritesAgree() {
    // Sweeps over the writes by offset and compares each with those before it that still reach its
    // start. The sort is stable, so writes at one offset keep the order in which they were
    // planned.
    std::vector<const OwnedWrite*> order;
    for (const OwnedWrite& w : writes) order.push_back(&w);
    std::stable_sort(order.begin(), order.end(),
                     [](const OwnedWrite* a, const OwnedWrite* b) { return a->write.offset < b->write.offset; });
    std::vector<const OwnedWrite*> open;
    for (const OwnedWrite* w : order) {
        // Later writes start no earlier than this one, so what ends here can meet none of them and
        // may go.
        std::erase_if(open, [&](const OwnedWrite* o) { return o->end() <= w->write.offset; });
        // A write the same as an open one at its place meets nothing that
        // one does not: left out, so that files edited alike over shared
        // sectors (every disk's entries on one disk's sectors) cost no
        // more than one.
        const auto same = [&](const OwnedWrite* o) {
            return o->write.offset == w->write.offset && o->real == w->real && o->write.bytes == w->write.bytes;
        };
        if (std::any_of(open.begin(), open.end(), same)) continue;
        for (const OwnedWrite* o : open) {
            // Directories as they will be are not compared with one another, only with real
            // writes.
            if (!o->real && !w->real) continue;
            // The current write starts no earlier than the open one, so the shared stretch begins
            // at its first byte. With 1000-1512 open and a write of 1256-1768, the open one's
            // bytes from 256 on are compared with the first 256 bytes of the new one.
            const std::uint64_t from = w->write.offset;
            const std::uint64_t to = std::min(o->end(), w->end());
            if (std::equal(o->write.bytes.begin() + (from - o->write.offset), o->write.bytes.begin() + (to - o->write.offset),
                           w->write.bytes.begin()))
                continue;
            // At least one of the two is real here, so `file` is always real and only `other` can
            // stand for a directory.
            const OwnedWrite* file = o->real ? o : w;
            const OwnedWrite* other = o->real ? w : o;
            if (!other->real) return file->owner + " holds sectors of " + other->owner + ", and its new bytes there differ from it";
            if (file->owner == other->owner)
                return file->owner + ": two of its sectors lie at one place in the image, and its new bytes there differ";
            return file->owner + " and " + other->owner + " share sectors, and their new bytes there differ";
        }
        open.push_back(w);
    }
    return std::nullopt;
}

// No real write may meet what an entry that did not change reads.
std::optional<std::string> Planner::checkUnchangedEntries() {
    // Sorts the real writes by offset, drops repeated ones, then looks up for each unchanged
    // stretch the writes that reach into it. A write that meets the stretch but gives it the bytes
    // it already has is allowed.
    std::vector<const OwnedWrite*> real;
    for (const OwnedWrite& w : writes)
        if (w.real) real.push_back(&w);
    std::sort(real.begin(), real.end(), [](const OwnedWrite* a, const OwnedWrite* b) { return a->write.offset < b->write.offset; });
    // A write the same as one before it at its place changes nothing more
    // (files edited alike over shared sectors): left out, the one planned
    // first kept.
    std::vector<const OwnedWrite*> kept;
    for (std::size_t i = 0; i < real.size(); ++i) {
        bool same = false;
        // Only the kept writes at the same offset can be equal, and they stand together at the
        // end, so the search goes backwards and stops at the first other offset.
        for (std::size_t j = kept.size(); j-- > 0 && kept[j]->write.offset == real[i]->write.offset;)
            if (kept[j]->write.bytes == real[i]->write.bytes) {
                // Both pointers lead into `writes`, so the lower one was planned first. The sort
                // above does not keep that order for equal offsets. The replacement has the same
                // offset, so `kept` stays sorted.
                if (real[i] < kept[j]) kept[j] = real[i];
                same = true;
                break;
            }
        if (!same) kept.push_back(real[i]);
    }
    real = std::move(kept);
    std::vector<std::uint64_t> reach(real.size());  // the furthest end among the writes up to each
    // For writes that end at 600, 300 and 900 the values are 600, 600 and 900. They never go down,
    // which lets the search below stop early.
    for (std::size_t i = 0; i < real.size(); ++i) reach[i] = std::max(i ? reach[i - 1] : 0, real[i]->end());
    for (const Unchanged& entry : unchanged) {
        for (const Piece& piece : entry.pieces) {
            const std::uint64_t end = piece.offset + piece.length;
            // The first write that starts at or past the stretch's end; neither it nor the ones
            // after it can meet the stretch.
            auto after = std::lower_bound(real.begin(), real.end(), end,
                                          [](const OwnedWrite* w, std::uint64_t at) { return w->write.offset < at; });
            const OwnedWrite* first = nullptr;  // of the writes that change it, the one planned first
            // Goes backwards until no earlier write reaches past the stretch's start. With reaches
            // of 600, 600 and 900 and a stretch at 700, the third write is looked at and the
            // second ends the search. The comparison of bytes comes last in the condition, because
            // it reads from the source.
            for (std::size_t i = static_cast<std::size_t>(after - real.begin()); i-- > 0 && reach[i] > piece.offset;)
                if (real[i]->end() > piece.offset && (!first || real[i] < first) && changesSource(real[i]->write, piece))
                    first = real[i];
            if (first)
                return first->owner + " would change " + *entry.file + ", which shares its sectors and did not change";
        }
    }
    return std::nullopt;
}

// Whether `write` gives any byte of `piece` other bytes than the source's.
bool Planner::changesSource(const ImageWrite& write, const Piece& piece) const {
    // Only the bytes that the write and the piece have in common are compared, and where they have
    // none nothing changes.
    const std::uint64_t from = std::max(write.offset, piece.offset);
    const std::uint64_t to = std::min<std::uint64_t>(write.offset + write.bytes.size(), piece.offset + piece.length);
    if (from >= to) return false;
    // Past the source's end there are no old bytes to compare with, so such a write counts as a
    // change.
    if (to > source.size()) return true;
    Bytes there(static_cast<std::size_t>(to - from));  // read from the file where the source is one
    source.read(from, there);
    return !std::equal(write.bytes.begin() + static_cast<std::ptrdiff_t>(from - write.offset),
                       write.bytes.begin() + static_cast<std::ptrdiff_t>(to - write.offset), there.begin());
}

ByteRuns& Planner::takenBytes() {
    // Built once, from the directories as they were given and not as edited so far; claim adds to
    // the same object, so later calls see the sectors handed out since.
    if (taken) return *taken;
    using namespace datadisk;
    taken.emplace();
    for (const ListedDisk& disk : manifest.disks) {
        const auto given = directories.find(disk.index);
        // A disk without its directory is passed over here; planDataDisk reports it when its turn
        // comes.
        if (given == directories.end()) continue;
        std::vector<bool> covered(kLogicalSectors, false);
        // The sectors before the first file sector count as taken on each disk, whether an entry
        // names them or not.
        std::fill(covered.begin(), covered.begin() + kFirstFileSector, true);
        for (const DataEntry& e : dataEntries(given->second)) cover(covered, e);
        for (int s = 0; s < kLogicalSectors; ++s) {
            if (!covered[static_cast<std::size_t>(s)]) continue;
            if (const std::optional<SectorLocation> sector = locator.dataSector(disk.index, s))
                taken->add(sector->offset, sector->offset + sector->size);
        }
    }
    return *taken;
}

Expected<RebuildPlan> Planner::run() {
    std::set<std::string> files;
    for (const ListedDisk& disk : manifest.disks)
        for (const ListedEntry& e : disk.entries) files.insert(e.file);
    // Without this test a changed file with an unknown name would be dropped unnoticed, since the
    // planners look names up from the manifest's side only.
    for (const auto& [file, bytes] : changed)
        if (!files.count(file)) return Failure{file + " is not in the manifest"};
    for (const ListedDisk& disk : manifest.disks) {
        const auto problem = manifest.layout == Layout::Data ? planDataDisk(disk) : planProgramDisk(disk);
        if (problem) return Failure{*problem};
    }
    // Waits until all disks are planned, because the sectors of two disks may lie at one place in
    // the image.
    if (auto problem = checkWritesAgree()) return Failure{*problem};
    if (auto problem = checkUnchangedEntries()) return Failure{*problem};
    // Moves the bytes out of `writes`, so both checks must be over by now. The plan's writes may
    // still overlap or repeat each other; they agree wherever they meet, so the order among them
    // does not change the result.
    for (OwnedWrite& w : writes)
        if (w.real) plan.writes.push_back(std::move(w.write));
    std::stable_sort(plan.writes.begin(), plan.writes.end(),
                     [](const ImageWrite& a, const ImageWrite& b) { return a.offset < b.offset; });
    return std::move(plan);
}

}  // namespace

// Cuts the image into consecutive parts, each a view either of the source or of one write's bytes,
// with the offsets of their beginnings in `starts`. No byte is copied, so the source and the
// writes must outlive this object.
PatchedImage::PatchedImage(std::span<const std::uint8_t> source, const std::vector<ImageWrite>& writes)
    : source(source) {
    std::vector<const ImageWrite*> order;
    // Writes that are empty or begin past the image's end are left out; one that runs over the end
    // is cut there further down.
    for (const ImageWrite& w : writes)
        if (!w.bytes.empty() && w.offset < source.size()) order.push_back(&w);
    std::stable_sort(order.begin(), order.end(),
                     [](const ImageWrite* a, const ImageWrite* b) { return a->offset < b->offset; });
    const auto add = [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
        // Without empty parts the starts rise strictly, so the search in `at` finds one definite
        // part for each offset.
        if (bytes.empty()) return;
        starts.push_back(at);
        parts.push_back(bytes);
    };
    std::uint64_t done = 0;  // the image is told up to here
    for (const ImageWrite* w : order) {
        const std::uint64_t end = std::min<std::uint64_t>(w->offset + w->bytes.size(), source.size());
        // Where writes overlap, the earlier one in offset order keeps the shared bytes. After
        // 100-200, a write of 150-250 gives only 200-250, taken from its byte 50 on, and one of
        // 120-180 gives nothing.
        if (end <= done) continue;  // inside the writes before
        if (w->offset > done) add(done, source.subspan(done, w->offset - done));
        const std::uint64_t from = std::max(done, w->offset);
        add(from, std::span(w->bytes).subspan(from - w->offset, end - from));
        done = end;
    }
    // The rest of the source after the last write, or all of it when there are no writes.
    add(done, source.subspan(done));
}

Stretches PatchedImage::at(const std::vector<Piece>& pieces) const {
    Stretches out;
    for (const Piece& piece : pieces) {
        // The first piece that begins past the image's end also ends the list; pieces after it are
        // not looked at.
        if (piece.offset >= source.size()) break;
        std::uint64_t at = piece.offset;
        const std::uint64_t end = std::min<std::uint64_t>(piece.offset + piece.length, source.size());
        // The part that holds `at`: the last that starts at or before it.
        std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        // A piece may run over several parts: with parts at 0, 100 and 200, the piece of 100 bytes
        // at 150 gives 50 bytes from inside the second and 50 from the start of the third. The
        // parts cover the image without gaps up to its end, and `end` is cut to that, so k does
        // not run past them.
        for (; at < end; ++k) {
            const std::uint64_t inside = at - starts[k];
            const std::uint64_t take = std::min<std::uint64_t>(parts[k].size() - inside, end - at);
            out.push_back(parts[k].subspan(inside, take));
            at += take;
        }
    }
    return out;
}

std::uint64_t largestRebuiltFile(Layout layout) {
    // 256 blocks of 256 bytes are 65,536 bytes, the most that a block count can tell.
    if (layout == Layout::Program) return programdisk::kMaxBlocks * programdisk::kBlockSize;
    return std::uint64_t{164} * datadisk::kSectorsPerTrack * datadisk::kSectorSize;
}

Expected<RebuildPlan> planRebuild(const Listing& manifest, const std::map<std::string, Bytes>& changed,
                                  const std::map<int, Bytes>& directories, const SectorLocator& locator,
                                  const ImageBytes& source, RebuildOptions options) {
    return Planner(manifest, changed, directories, locator, source, options).run();
}

Expected<RebuildPlan> planRebuild(const Listing& manifest, const std::map<std::string, Bytes>& changed,
                                  const std::map<int, Bytes>& directories, const SectorLocator& locator,
                                  std::span<const std::uint8_t> source, RebuildOptions options) {
    // The temporary lives until the inner call has returned, and the plan holds its own copies of
    // the bytes, so nothing refers to it afterwards.
    return planRebuild(manifest, changed, directories, locator, MemoryImageBytes(source), options);
}

std::string dataSectorsText(const DataFields& fields) {
    if (fields.endSector == fields.startSector) return "logical sector " + std::to_string(fields.startSector);
    return "logical sectors " + std::to_string(fields.startSector) + "-" + std::to_string(fields.endSector);
}

}  // namespace ardane

namespace ardane {

namespace {

std::string hexOf(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string listText(const std::vector<int>& values) {
    std::string text = "[";
    for (std::size_t k = 0; k < values.size(); ++k) text += (k ? ", " : "") + std::to_string(values[k]);
    return text + "]";
}

// "<field> is <told>, and the image gives <found>"
std::string differs(const std::string& field, const std::string& told, const std::string& found) {
    return field + " is " + told + ", and the image gives " + found;
}

// The fields of one entry, in the manifest's order, as text.
std::vector<std::pair<std::string, std::string>> fieldTexts(const ListedEntry& e, bool digests) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"name", "\"" + e.name + "\""},
        {"size", std::to_string(e.size)},
        {"readable", std::to_string(e.readable)},
    };
    // The digests go in between the fields or stay out on request, so two lists can be compared
    // only when both were made with the same flag.
    if (digests) fields.insert(fields.end(), {{"crc32", e.digests.crc32}, {"md5", e.digests.md5}, {"sha1", e.digests.sha1}});
    fields.push_back({"file", "\"" + e.file + "\""});
    fields.push_back({"overlaps", listText(e.overlaps)});
    // The data layout adds three fields and the program layout two, so lists of the same flag but
    // of different layouts differ in length; manifestMismatch tells them apart by that.
    if (const auto* data = std::get_if<DataFields>(&e.fields)) {
        fields.push_back({"nameBytes", hexOf(data->nameBytes)});
        fields.push_back({"startSector", std::to_string(data->startSector)});
        fields.push_back({"endSector", std::to_string(data->endSector)});
    } else if (const auto* program = std::get_if<ProgramFields>(&e.fields)) {
        fields.push_back({"startAddress", std::to_string(program->startAddress)});
        fields.push_back({"blockCount", std::to_string(program->blockCount)});
    }
    return fields;
}

}  // namespace

std::optional<std::string> manifestMismatch(const Listing& manifest, const Listing& found, bool digests) {
    // The checks run from the whole image down to single fields, so that a manifest made for
    // another image is told by its size or digests and not by some entry that happens to differ.
    if (manifest.image.size != found.image.size)
        return differs("image.size", std::to_string(manifest.image.size), std::to_string(found.image.size));
    const std::pair<const char*, std::string Digests::*> imageDigests[] = {
        {"crc32", &Digests::crc32}, {"md5", &Digests::md5}, {"sha1", &Digests::sha1}};
    for (const auto& [name, member] : imageDigests)
        if (digests && manifest.image.digests.*member != found.image.digests.*member)
            return differs(std::string("image.") + name, manifest.image.digests.*member, found.image.digests.*member);
    if (manifest.layout != found.layout)
        return differs("layout", std::string(layoutName(manifest.layout)), std::string(layoutName(found.layout)));

    // The disks: the image's, each once, in its order.
    std::map<int, const ListedDisk*> foundDisks;
    for (const ListedDisk& disk : found.disks) foundDisks[disk.index] = &disk;
    std::set<int> told;
    // Looks both ways before comparing by position: first for disks the image does not hold, then
    // for disks the manifest lacks. A missing disk is thus named as such and does not show up as a
    // shifted index.
    for (std::size_t d = 0; d < manifest.disks.size(); ++d) {
        const int index = manifest.disks[d].index;
        told.insert(index);
        if (!foundDisks.count(index))
            return "disks[" + std::to_string(d) + "] is disk " + std::to_string(index) + ", which the image does not hold";
    }
    for (const ListedDisk& disk : found.disks)
        if (!told.count(disk.index))
            return manifest.disks.empty() ? "disks is empty, and the image holds " + std::to_string(found.disks.size()) +
                                                (found.disks.size() == 1 ? " disk" : " disks")
                                          : "disks lacks disk " + std::to_string(disk.index) + ", which the image holds";
    for (std::size_t d = 0; d < manifest.disks.size(); ++d) {
        const ListedDisk& disk = manifest.disks[d];
        if (disk.index != found.disks[d].index)
            return differs("disks[" + std::to_string(d) + "].index", std::to_string(disk.index),
                           std::to_string(found.disks[d].index));
        const ListedDisk& image = found.disks[d];
        const std::string at = "disks[" + std::to_string(d) + "].entries";
        std::map<int, const ListedEntry*> foundEntries;
        for (const ListedEntry& e : image.entries) foundEntries[e.index] = &e;
        std::set<int> toldEntries;
        for (std::size_t k = 0; k < disk.entries.size(); ++k) {
            toldEntries.insert(disk.entries[k].index);
            if (!foundEntries.count(disk.entries[k].index))
                return at + "[" + std::to_string(k) + "] is entry " + std::to_string(disk.entries[k].index) +
                       ", which the image's directory of disk " + std::to_string(disk.index) + " does not hold";
        }
        // The same second look for entries, so that a left-out entry is named by its index.
        for (const ListedEntry& e : image.entries)
            if (!toldEntries.count(e.index))
                return at + " lacks entry " + std::to_string(e.index) + ", which the image's directory of disk " +
                       std::to_string(disk.index) + " holds";
        for (std::size_t k = 0; k < disk.entries.size(); ++k) {
            const ListedEntry& e = disk.entries[k];
            const ListedEntry& f = image.entries[k];
            const std::string place = at + "[" + std::to_string(k) + "]";
            if (e.index != f.index) return differs(place + ".index", std::to_string(e.index), std::to_string(f.index));
            const auto toldFields = fieldTexts(e, digests);
            const auto foundFields = fieldTexts(f, digests);
            if (toldFields.size() != foundFields.size())
                return place + " holds the fields of another layout than the image's";
            // Both lists have the same fields in the same order, so they are compared place by
            // place. The first difference reads, for example, "disks[0].entries[3].size is 512,
            // and the image gives 1024".
            for (std::size_t i = 0; i < toldFields.size(); ++i)
                if (toldFields[i] != foundFields[i])
                    return differs(place + "." + toldFields[i].first, toldFields[i].second, foundFields[i].second);
        }
    }
    return std::nullopt;
}

}  // namespace ardane
