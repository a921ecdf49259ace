#include "disk/imagelisting.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "datadirectory.h"
#include "disk/hostnames.h"
#include "failure.h"
#include "shell/hashes.h"
#include "host/threads.h"
#include "programdirectory.h"

namespace ardane {

namespace {

// Stretches compared by what they name, for entries that name the same.
struct PiecesLess {
    bool operator()(std::span<const Piece> a, std::span<const Piece> b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Piece& x, const Piece& y) {
            return x.offset != y.offset ? x.offset < y.offset : x.length < y.length;
        });
    }
};

// Which entries of a listing made with a bound are hashed, in the
// listing's order. The stretches of each entry taken are those kept in
// the listing; `taken` only points into them (a vector moved keeps its
// elements where they are).
class HashBudget {
public:
    explicit HashBudget(std::optional<std::uint64_t> bound) : left(bound) {}

    // Whether the entry of stretches `where` is hashed: it is where no
    // bound was given, where an entry before took the same stretches, or
    // where its bytes fit what the bound leaves, as long as no entry
    // before it was refused.
    bool take(const std::vector<Piece>& where) {
        if (!left) return true;
        if (reached) return false;
        if (taken.count(where)) return true;
        const std::uint64_t bytes = totalLength(where);
        if (bytes > *left) {
            reached = true;
            return false;
        }
        *left -= bytes;
        return true;
    }

    // Called once an entry taken keeps `where` at its place in the listing.
    void kept(const std::vector<Piece>& where) {
        if (left) taken.insert(std::span<const Piece>(where));
    }

private:
    std::optional<std::uint64_t> left;
    bool reached = false;
    std::set<std::span<const Piece>, PiecesLess> taken;
};

// An entry listed: hashed and its pieces kept, or counted among those past
// the bound.
void keepPieces(ImageListing& out, std::vector<std::vector<Piece>>& pieces, std::vector<Piece> where, bool taken) {
    if (taken) {
        pieces.push_back(std::move(where));
        return;
    }
    if (out.unhashed++ == 0) {
        out.firstUnhashedDisk = out.listing.disks.size();
        out.firstUnhashedEntry = pieces.size();
    }
    pieces.emplace_back();  // `where` and its memory dropped
}

void listDataDisk(ImageReader& reader, int disk, ImageListing& out, HashBudget& budget) {
    const std::vector<std::uint8_t> directory = reader.directory(disk).value_or(std::vector<std::uint8_t>{});
    out.directories[disk] = directory;
    const std::vector<DataEntry> entries = dataEntries(directory);
    std::vector<std::string> formed;
    for (const DataEntry& entry : entries) formed.push_back(entry.formedName());
    const std::vector<std::string> files = dataEntryFiles(disk, formed);
    std::map<int, std::vector<int>> overlaps = dataOverlaps(entries);
    ListedDisk listed{disk, {}};
    std::vector<std::vector<Piece>> pieces;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DataEntry& entry = entries[k];
        std::vector<Piece> where = readablePieces(entry, disk, reader);
        listed.entries.push_back({entry.index, readableName(formed[k]), entry.size(),
                                  static_cast<std::uint32_t>(totalLength(where)), {}, files[k],
                                  std::move(overlaps[entry.index]),
                                  DataFields{entry.nameBytes, entry.startSector, entry.endSector}});
        const bool taken = budget.take(where);
        keepPieces(out, pieces, std::move(where), taken);
        if (taken) budget.kept(pieces.back());
    }
    out.listing.disks.push_back(std::move(listed));
    out.pieces.push_back(std::move(pieces));
}

void listProgramDisk(ImageReader& reader, ImageListing& out, HashBudget& budget) {
    const std::optional<std::vector<std::uint8_t>> directory = reader.directory(0);
    if (!directory || directory->size() != programdisk::kDirectorySize)
        throw CommandFailure("the program disk's directory, track 0 sector 8, cannot be read in full");
    out.directories[0] = *directory;
    const std::vector<ProgramEntry> entries =
        programEntries(std::span<const std::uint8_t, programdisk::kDirectorySize>(directory->data(), directory->size()));
    std::map<int, std::vector<int>> overlaps = programOverlaps(entries);
    ListedDisk listed{0, {}};
    std::vector<std::vector<Piece>> pieces;
    for (const ProgramEntry& entry : entries) {
        std::vector<Piece> where = readablePieces(entry, reader);
        listed.entries.push_back({entry.index, programEntryFileName(entry.index), entry.size(),
                                  static_cast<std::uint32_t>(totalLength(where)), {},
                                  programEntryFile(entry.index), std::move(overlaps[entry.index]),
                                  ProgramFields{entry.startAddress, entry.blockCount}});
        const bool taken = budget.take(where);
        keepPieces(out, pieces, std::move(where), taken);
        if (taken) budget.kept(pieces.back());
    }
    out.listing.disks.push_back(std::move(listed));
    out.pieces.push_back(std::move(pieces));
}

ImageListing listWithin(ImageReader& reader, std::span<const int> disks, std::optional<std::uint64_t> bound) {
    ImageListing out;
    out.listing.layout = reader.layout();
    HashBudget budget(bound);
    if (reader.layout() == Layout::Program) {
        listProgramDisk(reader, out, budget);
    } else {
        for (const int disk : disks) listDataDisk(reader, disk, out, budget);
    }
    return out;
}

Algorithms algorithmsOf(Hashes hashes) { return hashes == Hashes::Crc32 ? Algorithms::Crc32 : Algorithms::All; }

// The digests of every entry listed with its pieces, hashed side by side;
// entries often name the same sectors, and their bytes are hashed once.
// With `image`'s own first where `withImage`. Each stream is read from the
// image by the listing's pieces as it is hashed, not held beside them.
void addDigestsOf(const ImageBytes& image, ImageListing& out, bool withImage, Algorithms algorithms) {
    const std::size_t unhashedFrom = out.unhashed == 0 ? SIZE_MAX : out.firstUnhashedDisk;
    const auto hashed = [&](std::size_t d, std::size_t k) {
        return d < unhashedFrom || (d == unhashedFrom && k < out.firstUnhashedEntry);
    };
    std::map<std::span<const Piece>, std::size_t, PiecesLess> slots;  // each stream's place in `streams`
    std::vector<const std::vector<Piece>*> streams;  // null for the image
    std::vector<std::uint64_t> sizes;
    if (withImage) {
        streams.push_back(nullptr);
        sizes.push_back(image.size());
    }
    for (std::size_t d = 0; d < out.pieces.size(); ++d)
        for (std::size_t k = 0; k < out.pieces[d].size() && hashed(d, k); ++k) {
            const std::vector<Piece>& pieces = out.pieces[d][k];
            if (slots.emplace(std::span<const Piece>(pieces), streams.size()).second) {
                streams.push_back(&pieces);
                sizes.push_back(image.sizeOf(pieces));
            }
        }
    Expected<std::vector<Digests>> digests = digestsOfFed(
        sizes,
        [&](std::size_t k, std::vector<std::uint8_t>& scratch, const EachPiece& each) {
            if (streams[k]) {
                image.feed(*streams[k], scratch, each);
            } else {
                image.feedAll(scratch, each);
            }
        },
        algorithms);
    if (!digests) throw CommandFailure(digests.error());
    if (withImage) out.listing.image.digests = digests.value()[0];
    for (std::size_t d = 0; d < out.pieces.size(); ++d)
        for (std::size_t k = 0; k < out.pieces[d].size() && hashed(d, k); ++k)
            out.listing.disks[d].entries[k].digests = digests.value()[slots.at(std::span<const Piece>(out.pieces[d][k]))];
}

}  // namespace

Stretches stretchesOf(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces) {
    Stretches stretches;
    for (const Piece& piece : pieces) {
        // The reader's places lie inside the file it read; a file that has
        // changed since is cut, never read past.
        if (piece.offset >= image.size()) break;
        const std::size_t length = std::min<std::uint64_t>(piece.length, image.size() - piece.offset);
        stretches.push_back(image.subspan(static_cast<std::size_t>(piece.offset), length));
    }
    return stretches;
}

std::vector<std::uint8_t> gather(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(totalLength(pieces)));
    for (const std::span<const std::uint8_t> stretch : stretchesOf(image, pieces))
        bytes.insert(bytes.end(), stretch.begin(), stretch.end());
    return bytes;
}

Expected<Digests> digestsOfImage(const ImageBytes& image, Algorithms algorithms) {
    const std::uint64_t size = image.size();
    Expected<std::vector<Digests>> digests = digestsOfFed(
        std::span(&size, 1),
        [&image](std::size_t, std::vector<std::uint8_t>& scratch, const EachPiece& each) { image.feedAll(scratch, each); },
        algorithms);
    if (!digests) return Failure{digests.error()};
    return std::move(digests.value().front());
}

void addDigests(const ImageBytes& image, ImageListing& out) { addDigestsOf(image, out, true, Algorithms::All); }

void addDigests(std::span<const std::uint8_t> image, ImageListing& out) { addDigests(MemoryImageBytes(image), out); }

ImageListing listDisks(ImageReader& reader, std::span<const int> disks) { return listWithin(reader, disks, std::nullopt); }

ImageListing listImage(ImageReader& reader, std::span<const std::uint8_t> image, const std::string& shownPath,
                       Hashes hashes, std::optional<std::uint64_t> bound) {
    return listImage(reader, MemoryImageBytes(image), shownPath, hashes, bound);
}

ImageListing listImage(ImageReader& reader, const ImageBytes& image, const std::string& shownPath,
                       Hashes hashes, std::optional<std::uint64_t> bound) {
    std::vector<int> disks;
    if (reader.layout() == Layout::Data)
        for (int disk = 0; disk < reader.diskCount(); ++disk) disks.push_back(disk);
    if (hashes == Hashes::None) {
        ImageListing out = listWithin(reader, disks, bound);
        out.listing.image = {shownPath, image.size(), {}};
        return out;
    }
    // With all three digests, the image hashed while its disks are listed
    // and their entries hashed (on the 64-disk benchmark image a quarter
    // sooner); CRC32 alone gains nothing on a thread of its own.
    const Algorithms algorithms = algorithmsOf(hashes);
    ImageListing out;
    std::optional<Expected<Digests>> whole;
    const std::function<void()> jobs[] = {
        [&] {
            out = listWithin(reader, disks, bound);
            addDigestsOf(image, out, false, algorithms);
        },
        [&] { whole = digestsOfImage(image, algorithms); },
    };
    if (algorithms == Algorithms::Crc32) {
        for (const auto& job : jobs) job();
    } else {
        host::runTogether(jobs);
    }
    if (!whole->ok()) throw CommandFailure(whole->error());
    out.listing.image = {shownPath, image.size(), whole->value()};
    return out;
}

}  // namespace ardane
