#include "imageplaces.h"

#include <set>
#include <utility>

#include "datadirectory.h"
#include "programdirectory.h"

namespace ardane {

namespace {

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

void listDataDisk(ImageReader& reader, int disk, ImageListing& out, HashBudget& budget, const CharacterDecoder& decode) {
    const std::vector<std::uint8_t> directory = reader.directory(disk).value_or(std::vector<std::uint8_t>{});
    out.directories[disk] = directory;
    const std::vector<DataEntry> entries = dataEntries(directory);
    std::vector<std::string> formed;
    for (const DataEntry& entry : entries) formed.push_back(entry.formedName());
    const std::vector<std::string> files = dataEntryFiles(disk, formed, decode);
    std::map<int, std::vector<int>> overlaps = dataOverlaps(entries);
    ListedDisk listed{disk, {}};
    std::vector<std::vector<Piece>> pieces;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DataEntry& entry = entries[k];
        std::vector<Piece> where = readablePieces(entry, disk, reader);
        listed.entries.push_back({entry.index, readableName(formed[k], decode), entry.size(),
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

std::optional<Failure> listProgramDisk(ImageReader& reader, ImageListing& out, HashBudget& budget) {
    const std::optional<std::vector<std::uint8_t>> directory = reader.directory(0);
    if (!directory || directory->size() != programdisk::kDirectorySize)
        return Failure{"the program disk's directory, track 0 sector 8, cannot be read in full"};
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
    return std::nullopt;
}

}  // namespace

Expected<ImageListing> listPlaces(ImageReader& reader, std::span<const int> disks,
                                  std::optional<std::uint64_t> bound, const CharacterDecoder& decode) {
    ImageListing out;
    out.listing.layout = reader.layout();
    HashBudget budget(bound);
    if (reader.layout() == Layout::Program) {
        if (std::optional<Failure> failure = listProgramDisk(reader, out, budget)) return *failure;
    } else {
        for (const int disk : disks) listDataDisk(reader, disk, out, budget, decode);
    }
    return out;
}

Expected<ImageListing> listImagePlaces(ImageReader& reader, std::uint64_t imageSize, const std::string& shownPath,
                                       const CharacterDecoder& decode, std::optional<std::uint64_t> bound) {
    std::vector<int> disks;
    if (reader.layout() == Layout::Data)
        for (int disk = 0; disk < reader.diskCount(); ++disk) disks.push_back(disk);
    Expected<ImageListing> out = listPlaces(reader, disks, bound, decode);
    if (out) out->listing.image = {shownPath, imageSize, {}};
    return out;
}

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

}  // namespace ardane
