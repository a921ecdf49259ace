/*
 * Builds the listing of an image: each disk's directory is parsed into entries, each entry is
 * traced to the stretches of the file that hold its bytes, and those stretches are hashed. The
 * reader supplies only directories and places; the bytes hashed come from the image span in
 * memory. listImage drives the whole, spreading data disks over several readers and hashing the
 * image meanwhile. Throughout, pieces[d][k] must belong to listing.disks[d].entries[k], as digests
 * are matched to entries by these positions alone, and entries must be listed before they can be
 * hashed.
 */
#include "imagelisting.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "datadirectory.h"
#include "extractnames.h"
#include "failure.h"
#include "hashes.h"
#include "host/threads.h"
#include "programdirectory.h"

namespace ardane {

namespace {

// Orders piece lists so that they can be map keys: by offset, then length, a list that is the
// start of another coming first. Lists with the same pieces in the same order count as one key.
struct PiecesLess {
    bool operator()(const std::vector<Piece>& a, const std::vector<Piece>& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Piece& x, const Piece& y) {
            return x.offset != y.offset ? x.offset < y.offset : x.length < y.length;
        });
    }
};


void listDataDisk(ImageReader& reader, int disk, ImageListing& out) {
    // A directory that cannot be had is taken as empty, so the disk keeps its place in the listing
    // and the disks after it keep their positions.
    const std::vector<std::uint8_t> directory = reader.directory(disk).value_or(std::vector<std::uint8_t>{});
    out.directories[disk] = directory;
    const std::vector<DataEntry> entries = dataEntries(directory);
    // All names are formed before any file is named, because dataEntryFiles takes the disk's names
    // together; files[k] and formed[k] belong to entries[k].
    std::vector<std::string> formed;
    for (const DataEntry& entry : entries) formed.push_back(entry.formedName());
    const std::vector<std::string> files = dataEntryFiles(disk, formed);
    std::map<int, std::vector<int>> overlaps = dataOverlaps(entries);
    ListedDisk listed{disk, {}};
    std::vector<std::vector<Piece>> pieces;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DataEntry& entry = entries[k];
        std::vector<Piece> where = readablePieces(entry, disk, reader);
        // Two lengths are kept: the size the entry claims and the total that can be read, which is
        // smaller when sectors are missing. The empty braces are the digests, filled in later. The
        // overlaps are moved out of the map, so each index can be looked up only once.
        listed.entries.push_back({entry.index, readableName(formed[k]), entry.size(),
                                  static_cast<std::uint32_t>(totalLength(where)), {}, files[k],
                                  std::move(overlaps[entry.index]),
                                  DataFields{entry.nameBytes, entry.startSector, entry.endSector}});
        pieces.push_back(std::move(where));
    }
    // The disk and its pieces are appended together, which keeps both lists in step.
    out.listing.disks.push_back(std::move(listed));
    out.pieces.push_back(std::move(pieces));
}

void listProgramDisk(ImageReader& reader, ImageListing& out) {
    // Unlike a data disk, a program disk with a missing or short directory ends the command. The
    // size check also guards the fixed-size span below, which may only be made over exactly that
    // many bytes.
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
        // The shown name and the file are both made from the entry's index.
        listed.entries.push_back({entry.index, programEntryFileName(entry.index), entry.size(),
                                  static_cast<std::uint32_t>(totalLength(where)), {},
                                  programEntryFile(entry.index), std::move(overlaps[entry.index]),
                                  ProgramFields{entry.startAddress, entry.blockCount}});
        pieces.push_back(std::move(where));
    }
    out.listing.disks.push_back(std::move(listed));
    out.pieces.push_back(std::move(pieces));
}

// The digests of every entry, hashed side by side; entries often name the
// same sectors, and their bytes are hashed once. With `image`'s own first
// where `withImage`.
void addDigestsOf(std::span<const std::uint8_t> image, ImageListing& out, bool withImage) {
    std::map<std::vector<Piece>, std::size_t, PiecesLess> slots;  // each stream's place in `streams`
    std::vector<Stretches> streams;
    // The image, when wanted, must be stream 0, since its digests are read back from there.
    if (withImage) streams.push_back({image});
    // The stream count before the push is the new stream's index, and a list already known adds no
    // stream. With the image first and entries of pieces A, B, A, the slots are A = 1 and B = 2,
    // and the third entry takes digest 1.
    for (const auto& disk : out.pieces)
        for (const std::vector<Piece>& pieces : disk)
            if (slots.emplace(pieces, streams.size()).second) streams.push_back(stretchesOf(image, pieces));
    Expected<std::vector<Digests>> digests = digestsOfEach(streams);
    if (!digests) throw CommandFailure(digests.error());
    if (withImage) out.listing.image.digests = digests.value()[0];
    for (std::size_t d = 0; d < out.pieces.size(); ++d)
        for (std::size_t k = 0; k < out.pieces[d].size(); ++k)
            out.listing.disks[d].entries[k].digests = digests.value()[slots.at(out.pieces[d][k])];
}

// Leaves the image's own digests alone, because listImage computes them in a job running at the
// same time.
void addEntryDigests(std::span<const std::uint8_t> image, ImageListing& out) { addDigestsOf(image, out, false); }

}  // namespace

// The stretches are views, not copies, so the image must outlive them. The first piece that starts
// at or past the end stops the walk, and later pieces are dropped with it.
Stretches stretchesOf(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces) {
    Stretches stretches;
    for (const Piece& piece : pieces) {
        // The reader's places lie inside the file it read; a file that has
        // changed since is cut, never read past.
        if (piece.offset >= image.size()) break;
        // The subtraction cannot wrap, as the offset was just found to be below the size. In an
        // image of 1000 bytes, a piece of 512 at offset 900 is cut to 100.
        const std::size_t length = std::min<std::uint64_t>(piece.length, image.size() - piece.offset);
        stretches.push_back(image.subspan(static_cast<std::size_t>(piece.offset), length));
    }
    return stretches;
}

std::vector<std::uint8_t> gather(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces) {
    std::vector<std::uint8_t> bytes;
    // This is an upper bound: the result is shorter when the image ends before the pieces do.
    bytes.reserve(static_cast<std::size_t>(totalLength(pieces)));
    for (const std::span<const std::uint8_t> stretch : stretchesOf(image, pieces))
        bytes.insert(bytes.end(), stretch.begin(), stretch.end());
    return bytes;
}


void addDigests(std::span<const std::uint8_t> image, ImageListing& out) { addDigestsOf(image, out, true); }

ImageListing listDisks(ImageReader& reader, std::span<const int> disks) {
    ImageListing out;
    out.listing.layout = reader.layout();
    if (reader.layout() == Layout::Program) {
        listProgramDisk(reader, out);
    } else {
        for (const int disk : disks) listDataDisk(reader, disk, out);
    }
    return out;
}

namespace {

constexpr std::size_t kMostReaders = 8;

// The data disks `disks` listed in runs side by side, the first run by
// `reader` and each other by a reader `another` opens; the runs' listings
// joined in order.
ImageListing listTogether(ImageReader& reader, const std::vector<int>& disks,
                          const std::function<std::unique_ptr<ImageReader>()>& another) {
    // An empty list of disks gives 0 runs and so goes to listDisks, which is how a program disk,
    // for which listImage passes no disks, gets listed.
    const std::size_t runs = another ? std::min(kMostReaders, disks.size()) : 1;
    if (runs <= 1) return listDisks(reader, disks);
    // Sized before the jobs start, so each job writes only its own slot and needs no lock.
    std::vector<ImageListing> parts(runs);
    std::vector<std::unique_ptr<ImageReader>> readers(runs);
    std::vector<std::function<void()>> jobs;
    for (std::size_t r = 0; r < runs; ++r) {
        jobs.push_back([&, r] {
            // The cuts differ by at most one disk and leave no run empty. Ten disks in 8 runs
            // start at 0, 1, 2, 3, 5, 6, 7 and 8, so runs 3 and 7 hold two disks.
            const std::size_t from = disks.size() * r / runs;
            const std::size_t to = disks.size() * (r + 1) / runs;
            const std::vector<int> run(disks.begin() + static_cast<std::ptrdiff_t>(from),
                                       disks.begin() + static_cast<std::ptrdiff_t>(to));
            // Readers cannot be shared between runs: the D88 reader changes its selected disk and
            // its kept answers even in const calls. The reader that another returns is used at
            // once, so it must not be null.
            if (r > 0) readers[r] = another();
            parts[r] = listDisks(r == 0 ? reader : *readers[r], run);
        });
    }
    host::runTogether(jobs);
    // Joining in run order restores disk order for entries and pieces alike. The directories merge
    // without clashes because no disk is in two runs.
    ImageListing out = std::move(parts[0]);
    for (std::size_t r = 1; r < runs; ++r) {
        for (ListedDisk& disk : parts[r].listing.disks) out.listing.disks.push_back(std::move(disk));
        for (auto& pieces : parts[r].pieces) out.pieces.push_back(std::move(pieces));
        out.directories.merge(parts[r].directories);
    }
    return out;
}

}  // namespace

ImageListing listImage(ImageReader& reader, std::span<const std::uint8_t> image, const std::string& shownPath,
                       Hashes hashes, const std::function<std::unique_ptr<ImageReader>()>& another) {
    std::vector<int> disks;
    if (reader.layout() == Layout::Data)
        for (int disk = 0; disk < reader.diskCount(); ++disk) disks.push_back(disk);
    if (hashes == Hashes::None) {
        ImageListing out = listTogether(reader, disks, another);
        out.listing.image = {shownPath, image.size(), {}};
        return out;
    }
    // The image hashed while its disks are listed and their entries hashed.
    ImageListing out;
    // Optional, so that it can be declared here and filled by the second job.
    std::optional<Expected<Digests>> whole;
    const std::function<void()> jobs[] = {
        [&] {
            // Listing and entry hashing share one job because the hashes need the pieces. The
            // other job writes only whole, so the two never touch the same object.
            out = listTogether(reader, disks, another);
            addEntryDigests(image, out);
        },
        [&] { whole = digestsOf(image); },
    };
    host::runTogether(jobs);
    if (!whole->ok()) throw CommandFailure(whole->error());
    // Set only after the jobs, since the first one replaces out as a whole.
    out.listing.image = {shownPath, image.size(), whole->value()};
    return out;
}

}  // namespace ardane
