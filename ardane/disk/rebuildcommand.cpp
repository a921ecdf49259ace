// rebuild: a new image from the one DIR's manifest names, every file of DIR
// that changed written back into it, read back and checked through the
// kit's own readers before it takes its name.
//
// The run:
// 0. The command line: DIR a folder extract made, NEW not inside it.
// 1. The manifest. Then the source image
//    hashed, read from its file a piece at a time as every later step reads
//    it, never whole; DIR looked over (nothing the manifest does not
//    name but hidden files and editor backups, which are passed over; no
//    file too large for a disk); the image's disks listed by one reader.
//    The listing held against every field of the manifest but the digests.
// 2. The image's digests, its SHA-1 first, then its entries' against the
//    manifest's. The source's bytes are never changed.
// 3. DIR's files, no more bytes in all than extract writes for the image,
//    held against the source one at a time (a file changed where its
//    bytes are not those the reader finds for its entry). Data disks: the
//    reader's answers that the plan needs kept (KnownSectors) and the
//    reader closed. The changed files read; the plan.
// 4. NEW, the source copied through 256 KiB at a time with the plan's
//    writes put in (PatchedSource), written beside its target, read back
//    the same way and held against what was meant, the source's CRC32 held
//    against the one it was hashed with (a source changed since is
//    refused). The changed files and the writes given up; NEW listed again
//    by a new reader, every entry read from NEW and held against the bytes
//    DIR holds for it.
// 5. NEW takes its name.
//
// One reader at a time: a reader's memory follows the headers its walks
// hold, and readers side by side over an image whose tracks share a pool
// of headers would each hold the whole pool. The steps run one after the
// other (the digests alone are computed side by side, in hashes.cpp):
// threads for the steps gained less than a fifth on the 64-disk benchmark
// image, and nothing on the game's images.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "commands.h"
#include "datadirectory.h"
#include "extractbound.h"
#include "disk/extractfolder.h"
#include "disk/hostnames.h"
#include "failure.h"
#include "shell/fileio.h"
#include "shell/hashes.h"
#include "host/files.h"
#include "host/paths.h"
#include "disk/imagelisting.h"
#include "disk/imagefile.h"
#include "listing.h"
#include "disk/rebuildcommand.h"
#include "rebuildplan.h"

namespace ardane {

namespace {


struct RebuildCommandOptions {
    std::string folder;
    std::string output;
    std::string image;  // in place of the manifest's image.path, when given
    bool relocate = false;
};

// Names in DIR that rebuild passes over: hidden files (a leading dot) and
// the backups editors leave (a trailing ~, .bak, .swp, .orig).
bool passedOver(const std::string& name) {
    if (name.empty()) return false;
    if (name.front() == '.' || name.back() == '~') return true;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const std::string suffix : {".bak", ".swp", ".orig"})
        if (lower.size() > suffix.size() && lower.ends_with(suffix)) return true;
    return false;
}

// Every name in DIR must be one the manifest gives: its disk folders, their
// files and the manifest itself, each of its own kind (a link in a file's
// place is never read through); hidden files and editor backups are passed
// over, never read, and returned.
std::vector<std::string> refuseStrayFiles(const std::string& folder, const Listing& listing) {
    std::set<std::string> expected = {kManifestName};
    std::set<std::string> folders;
    for (const ListedDisk& disk : listing.disks) {
        folders.insert(nativeOrFail(diskFolderName(disk.index)));
        for (const ListedEntry& entry : disk.entries) expected.insert(nativeOrFail(entry.file));
    }
    std::vector<std::string> skipped;
    const auto check = [&](const std::string& prefix, const std::string& at) {
        const auto entries = host::listFolder(at.c_str());
        if (!entries) throw CommandFailure(systemFailure(at));
        for (const host::FolderEntry& entry : *entries) {
            const std::string name = prefix + entry.name;
            const bool diskFolder = prefix.empty() && folders.count(name);
            if (!diskFolder && !expected.count(name)) {
                if (passedOver(entry.name)) {
                    skipped.push_back(joinPath(folder, name));
                    continue;
                }
                throw CommandFailure(joinPath(folder, name) +
                                     " is not in the manifest: rebuild writes only the manifest's files, and passes "
                                     "over hidden files and editor backups");
            }
            if (diskFolder && entry.kind != host::FolderEntry::Kind::Folder)
                throw CommandFailure(joinPath(folder, name) + " is not a folder");
            if (!diskFolder && entry.kind != host::FolderEntry::Kind::File)
                throw CommandFailure(joinPath(folder, name) + " is not a regular file");
        }
    };
    check("", folder);
    for (const std::string& disk : folders) {
        if (!nameExists(joinPath(folder, disk))) continue;
        check(disk + "/", joinPath(folder, disk));
    }
    std::sort(skipped.begin(), skipped.end());
    return skipped;
}

// DIR must be a folder holding a manifest; else the command line is wrong.
void refuseFolderNotExtracted(const std::string& folder) {
    const auto entries = host::listFolder(folder.c_str());
    bool holdsManifest = false;
    if (entries)
        for (const host::FolderEntry& entry : *entries) holdsManifest |= entry.name == kManifestName;
    if (!entries || !holdsManifest)
        throw UsageError("DIR must be a folder made by `ardane extract`: " + folder +
                         (entries ? " holds no " + std::string(kManifestName) : " is not a folder"));
}

// NEW may not lie inside DIR, at any depth and by any name: each folder
// that holds NEW, up to the root, as the file system finds it (its "..",
// through any link) is held against DIR.
void refuseOutputInsideFolder(const RebuildCommandOptions& options) {
    const std::optional<host::FileId> folder = host::identityOf(options.folder.c_str());
    const std::optional<std::string> output = host::absolutePath(options.output.c_str());
    if (!folder || !output) return;
    // The folder that holds NEW's name, then each one above it.
    const std::size_t cut = output->find_last_of(host::hostConventions().separators);
    if (cut == std::string::npos) return;
    std::string at = output->substr(0, cut + 1) + ".";
    std::optional<host::FileId> here = host::identityOf(at.c_str());
    for (int depth = 0; here && depth < 4096; ++depth) {
        if (*here == *folder)
            throw CommandFailure(options.output + " lies inside " + options.folder +
                                 ", which rebuild reads; NEW must be written elsewhere");
        at += "/..";
        const std::optional<host::FileId> up = host::identityOf(at.c_str());
        if (up == here) break;  // the root
        here = up;
    }
}

// The new image: the source, read from its file, with the plan's writes
// over it; never held whole. Writes that meet hold the same bytes where
// they meet (the planner refuses others), so their order does not count.
class PatchedSource {
public:
    PatchedSource(const ImageBytes& source, const std::vector<ImageWrite>& planned) : source(source) {
        for (const ImageWrite& w : planned)
            if (!w.bytes.empty()) writes.push_back(&w);
        std::stable_sort(writes.begin(), writes.end(),
                         [](const ImageWrite* a, const ImageWrite* b) { return a->offset < b->offset; });
        std::uint64_t reach = 0;
        for (const ImageWrite* w : writes) {
            reach = std::max<std::uint64_t>(reach, w->offset + w->bytes.size());
            reaches.push_back(reach);
        }
    }

    // All of it, 256 KiB at a time (on the sample image a mebibyte cost a
    // megabyte more, and gained nothing on the 64-disk benchmark image);
    // the source's own bytes, before the writes are put in, to
    // `sourceHash` too.
    void feed(const EachPiece& each, Hasher* sourceHash) const {
        std::vector<std::uint8_t> buffer, copied;
        std::uint64_t at = 0;
        source.feedAll(
            buffer,
            [&](std::span<const std::uint8_t> piece) {
                if (sourceHash) sourceHash->update(piece);
                // The piece lies in `buffer`, which the feed reads a file
                // into; a source in memory is copied first.
                std::span<std::uint8_t> bytes;
                if (!buffer.empty() && piece.data() >= buffer.data() && piece.data() < buffer.data() + buffer.size()) {
                    bytes = {buffer.data() + (piece.data() - buffer.data()), piece.size()};
                } else {
                    copied.assign(piece.begin(), piece.end());
                    bytes = copied;
                }
                putWrites(at, bytes);
                each(bytes);
                at += piece.size();
            },
            kCopyPiece);
    }

private:
    static constexpr std::size_t kCopyPiece = kFeedPiece;

    // The first write, by offset, of those that reach past `offset`: no
    // write before it does.
    std::size_t firstReaching(std::uint64_t offset) const {
        return static_cast<std::size_t>(std::upper_bound(reaches.begin(), reaches.end(), offset) - reaches.begin());
    }

    // The writes' bytes over `bytes`, which lie at `offset` in the image.
    void putWrites(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
        const std::uint64_t end = offset + bytes.size();
        for (std::size_t k = firstReaching(offset); k < writes.size() && writes[k]->offset < end; ++k) {
            const ImageWrite& w = *writes[k];
            const std::uint64_t from = std::max(offset, w.offset);
            const std::uint64_t to = std::min<std::uint64_t>(end, w.offset + w.bytes.size());
            if (from >= to) continue;
            std::copy(w.bytes.begin() + static_cast<std::ptrdiff_t>(from - w.offset),
                      w.bytes.begin() + static_cast<std::ptrdiff_t>(to - w.offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(from - offset));
        }
    }

    const ImageBytes& source;
    std::vector<const ImageWrite*> writes;  // by offset, none empty
    std::vector<std::uint64_t> reaches;     // the furthest end of the writes up to each
};

// The answers of a data disks' reader that the planner asks for, kept so
// that the reader, and the walks of tracks it holds (on the 64-disk
// benchmark image most of rebuild's memory), is closed before DIR's changed
// files are read and the plan is made: on every disk its first ten sectors
// (the directory) and those of its entries' runs, which hold every sector
// a file written in place needs; with --relocate, every sector a reader
// can reach on each disk that holds a changed file, where the planner
// looks for free ones. A question past them is this program's fault,
// refused as such, never answered otherwise than the reader would.
class KnownSectors : public SectorLocator {
public:
    KnownSectors(const SectorLocator& reader, const Listing& manifest, const std::map<int, Bytes>& directories,
                 const std::set<std::string>& changed, bool relocate) {
        for (const ListedDisk& disk : manifest.disks) {
            std::vector<Known>& answers = known[disk.index];
            answers.resize(kReachable);
            const auto ask = [&](int s) {
                Known& answer = answers[static_cast<std::size_t>(s)];
                if (answer.state != Known::Unasked) return;
                const std::optional<SectorLocation> at = reader.dataSector(disk.index, s);
                answer = at ? Known{at->offset, at->size, Known::Found} : Known{0, 0, Known::Missing};
            };
            bool holdsChanged = false;
            for (const ListedEntry& entry : disk.entries) holdsChanged |= changed.count(entry.file) > 0;
            if (relocate && holdsChanged) {
                for (int s = 0; s < kReachable; ++s) ask(s);
                continue;
            }
            for (int s = 0; s < datadisk::kFirstFileSector; ++s) ask(s);
            const auto given = directories.find(disk.index);
            if (given == directories.end()) continue;
            for (const DataEntry& e : dataEntries(given->second)) {
                const std::uint32_t count = e.sectorCount();
                for (std::uint32_t k = 0; k < count && e.startSector + k < static_cast<std::uint32_t>(kReachable); ++k)
                    ask(static_cast<int>(e.startSector + k));
            }
        }
    }

    std::optional<SectorLocation> dataSector(int disk, int logicalSector) const override {
        // Past the 164 tracks of a D88 disk (and every raw dump's tracks)
        // no reader finds a sector.
        if (logicalSector < 0 || logicalSector >= kReachable) return std::nullopt;
        const auto answers = known.find(disk);
        if (answers == known.end()) return std::nullopt;  // a disk the manifest does not hold
        const Known& answer = answers->second[static_cast<std::size_t>(logicalSector)];
        if (answer.state == Known::Unasked)
            throw CommandFailure("rebuild asked for logical sector " + std::to_string(logicalSector) + " of disk " +
                                 std::to_string(disk) + ", which it did not keep; nothing was written");
        if (answer.state == Known::Missing) return std::nullopt;
        return SectorLocation{answer.offset, answer.size};
    }

    std::optional<SectorLocation> programSector(std::uint32_t, std::uint32_t) const override {
        throw CommandFailure("rebuild asked a data disk for a program disk's sector; nothing was written");
    }

private:
    static constexpr int kReachable = 164 * datadisk::kSectorsPerTrack;
    struct Known {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        enum : std::uint8_t { Unasked, Found, Missing } state = Unasked;
    };
    std::map<int, std::vector<Known>> known;  // by disk index
};

// Merged stretches of the image that the plan's writes give bytes to.
class WrittenStretches {
public:
    explicit WrittenStretches(const std::vector<ImageWrite>& writes) {
        for (const ImageWrite& w : writes)
            if (!w.bytes.empty()) runs.emplace_back(w.offset, w.offset + w.bytes.size());
        std::sort(runs.begin(), runs.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (const auto& run : runs) {
            if (!merged.empty() && run.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);
        }
        runs = std::move(merged);
    }

    // Whether a write gives bytes to any of `pieces`.
    bool touches(const std::vector<Piece>& pieces) const {
        for (const Piece& piece : pieces) {
            // The first run that ends past the piece's start.
            const auto run = std::upper_bound(runs.begin(), runs.end(), piece.offset,
                                              [](std::uint64_t at, const auto& r) { return at < r.second; });
            if (run != runs.end() && run->first < piece.offset + piece.length) return true;
        }
        return false;
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;  // [from, to), by offset
};

Bytes padded(std::span<const std::uint8_t> bytes, std::size_t unit) {
    Bytes out(bytes.begin(), bytes.end());
    out.resize((bytes.size() + unit - 1) / unit * unit, 0);
    return out;
}

// Where each entry's bytes lie in an image, by disk and entry index.
std::map<std::pair<int, int>, const std::vector<Piece>*> placesOf(const ImageListing& listed) {
    std::map<std::pair<int, int>, const std::vector<Piece>*> places;
    for (std::size_t d = 0; d < listed.listing.disks.size(); ++d) {
        const ListedDisk& disk = listed.listing.disks[d];
        for (std::size_t k = 0; k < disk.entries.size(); ++k) places[{disk.index, disk.entries[k].index}] = &listed.pieces[d][k];
    }
    return places;
}

// Every disk the reader has: all the data disks, or the program disk.
ImageListing listAll(ImageReader& reader) {
    std::vector<int> disks;
    for (int disk = 0; reader.layout() == Layout::Data && disk < reader.diskCount(); ++disk) disks.push_back(disk);
    return listDisks(reader, disks);
}

// One rebuild's state, from the manifest to NEW's check.
class Rebuild {
public:
    Rebuild(const RebuildCommandOptions& options, const Listing& manifest, const std::string& manifestPath)
        : options(options), manifest(manifest), manifestPath(manifestPath),
          imagePath(options.image.empty() ? nativeOrFail(manifest.image.path) : options.image),
          notTheImage(imagePath + " is not the image " + options.folder +
                      " was extracted from: its size or SHA-1 differs from the manifest's") {
        for (const ListedDisk& disk : manifest.disks) entryCount += disk.entries.size();
    }

    // The source image read, DIR looked over and the source's disks
    // listed. Then the listing held against the manifest, every field but
    // the digests.
    void readInputs();
    // The image's SHA-1, the manifest's or not, then every digest of the
    // manifest.
    void checkImage();
    // The same where readInputs failed after the image was read whole: an
    // image that is not the manifest's is refused as such first.
    void checkSha1IfRead() const {
        if (imageRead) checkSha1();
    }
    // DIR's files held against the source, the plan, and NEW written beside
    // its target and checked.
    void makeNew();
    void commitAndReport();
    // The plan, nothing written: the source image read whole into
    // `source` (held to the CRC32 it was hashed with) and the new image.
    Bytes planInMemory(ByteBuffer& source);
    const std::string& sourcePath() const { return imagePath; }

private:
    void readImage();
    void lookOverFolder();
    void checkSha1() const;
    void refuseMismatch(const std::optional<std::string>& problem) const {
        if (problem)
            throw CommandFailure(manifestPath + ": " + *problem + "; the manifest does not tell the image as it is");
    }
    void readFilesAndPlan();
    void checkNew(const WrittenStretches& written) const;

    const RebuildCommandOptions& options;
    const Listing& manifest;
    const std::string manifestPath;
    const std::string imagePath;
    const std::string notTheImage;
    std::size_t entryCount = 0;

    std::optional<InputFile> source;  // the image file, read by offset
    std::optional<FileImageBytes> image;  // its bytes, from `source`
    bool imageRead = false;
    std::optional<Digests> imageDigests;  // once the image is read
    std::vector<std::uint64_t> sizes;  // of DIR's files, in the manifest's order
    std::vector<std::string> skipped;  // hidden files and backups passed over
    std::unique_ptr<ImageReader> reader;  // of the source, up to the plan
    int diskCount = 0;                    // the source's, as its reader indexed them
    ImageListing listed;                  // the source's disks, by its reader
    std::set<std::string> changedFiles;  // the manifest files whose bytes in DIR changed
    RebuildPlan plan;
    std::optional<OutputFile> pending;
};

void Rebuild::readImage() {
    // Its size first: an image of another size is not read at all. A
    // path from the manifest that names nothing is told as such.
    if (options.image.empty() && !nameExists(imagePath))
        throw CommandFailure(systemFailure(imagePath) + " (the path comes from " + manifestPath +
                             "; --image PATH names the image where it is now)");
    if (inputSize(imagePath) != manifest.image.size) throw CommandFailure(notTheImage);
    source.emplace(InputFile::open(imagePath));
    if (source->size() != manifest.image.size) throw CommandFailure(notTheImage);
    image.emplace(*source);
    imageRead = true;
    // Hashed before its disks are listed; its entries are hashed later.
    Expected<Digests> digests = digestsOfImage(*image);
    if (!digests) throw CommandFailure(digests.error());
    imageDigests = std::move(digests.value());
}

void Rebuild::readInputs() {
    // One after the other, in the order their failures are told: the
    // image, then DIR, then the listing. Side by side they gained 12-21%
    // on the 64-disk benchmark image (under a fifth in most series) and
    // nothing on the sample.
    readImage();
    lookOverFolder();
    reader = openImageFile(imagePath, manifest.layout);
    diskCount = reader->diskCount();
    listed = listAll(*reader);
    listed.listing.image = {manifest.image.path, image->size(), manifest.image.digests};
    refuseMismatch(manifestMismatch(manifest, listed.listing, false));
}

// DIR holds the manifest's names alone, and no file larger than a disk's
// file can be.
void Rebuild::lookOverFolder() {
    const auto source = host::identityOf(imagePath.c_str());
    if (source && host::identityOf(options.output.c_str()) == source)
        throw CommandFailure(options.output + " is the source image; rebuild writes a new one");
    skipped = refuseStrayFiles(options.folder, manifest);
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            const std::string path = pathInFolder(options.folder, entry.file);
            const std::optional<std::uint64_t> size = host::sizeOfName(path.c_str());
            if (!size) throw CommandFailure(path + " is missing");
            if (*size > largestRebuiltFile(manifest.layout))
                throw CommandFailure(path + " is larger than any file the disk can hold (" +
                                     std::to_string(largestRebuiltFile(manifest.layout)) + " bytes)");
            sizes.push_back(*size);
        }
    }
}

void Rebuild::checkSha1() const {
    if (imageDigests) {
        if (imageDigests->sha1 != manifest.image.digests.sha1) throw CommandFailure(notTheImage);
        return;
    }
    const Expected<Digests> digests = digestsOfImage(*image, Algorithms::Crc32AndSha1);
    if (!digests) throw CommandFailure(digests.error());
    if (digests.value().sha1 != manifest.image.digests.sha1) throw CommandFailure(notTheImage);
}

// The entries' bytes hashed, each run of stretches once (entries often
// name the same sectors).
void Rebuild::checkImage() {
    checkSha1();
    addEntryDigests(*image, listed);
    listed.listing.image.digests = *imageDigests;
    refuseMismatch(manifestMismatch(manifest, listed.listing));
}

// A file changed where its bytes are not those the source's reader finds
// for its entry (the image's digests, the manifest's, vouch for the
// image); only the files that changed are kept. Before any is read, all
// of them are held against what extract writes for the image at most.
// The plan's writes all fall inside the image.
void Rebuild::readFilesAndPlan() {
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) total += size;
    const std::uint64_t limit = extractLimit(diskCount, image->size());
    if (total > limit)
        throw CommandFailure("the files of " + options.folder + " hold " + std::to_string(total) +
                             " bytes, more than extract writes for its image (" + std::to_string(limit) +
                             "); nothing was written");

    // Each file compared where it lies first, one at a time.
    const auto places = placesOf(listed);
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            const std::string path = pathInFolder(options.folder, entry.file);
            const auto at = places.find({disk.index, entry.index});
            if (at == places.end() || !fileHolds(path, {std::span<const std::uint8_t>(image->gather(*at->second))}))
                changedFiles.insert(entry.file);
        }
    }
    // The reader's answers kept and the reader closed, before the changed
    // files are read: its walks' memory is free before the plan and
    // NEW's reader make their own. The program disk's reader holds one
    // disk's and is kept up to the plan.
    std::optional<KnownSectors> known;
    if (manifest.layout == Layout::Data) {
        known.emplace(*reader, manifest, listed.directories, changedFiles, options.relocate);
        reader.reset();
    }
    std::map<std::string, Bytes> changed;  // the new bytes of every file that changed, by its manifest file
    std::size_t slot = 0;
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            // Read whole only when it changed, and no more than was
            // counted: a file that grew since is refused.
            if (changedFiles.count(entry.file)) {
                const ByteBuffer bytes = readInput(pathInFolder(options.folder, entry.file), sizes[slot]);
                changed.emplace(entry.file, Bytes(bytes.begin(), bytes.end()));
            }
            ++slot;
        }
    }

    ardane::RebuildOptions planOptions;
    planOptions.relocate = options.relocate;
    const SectorLocator& locator = known ? static_cast<const SectorLocator&>(*known) : *reader;
    Expected<RebuildPlan> planned = planRebuild(manifest, changed, listed.directories, locator, *image, planOptions);
    reader.reset();  // its walks' memory is free before NEW's reader makes its own
    if (!planned) throw CommandFailure(planned.error());
    plan = std::move(planned.value());
    for (const ImageWrite& write : plan.writes)
        if (write.offset > image->size() || write.bytes.size() > image->size() - write.offset)
            throw CommandFailure("a write would fall outside the image; nothing was written");
}

// NEW through the kit's readers: every entry found where its bytes are
// those DIR holds for it, the edited bytes padded to the end of their last
// sector or block, an unchanged file's bytes those it was found equal to
// in the source. The bytes are read from NEW, which makeNew held against
// what was meant, and an edited file from DIR again: neither the files
// nor the plan's writes are held while NEW's reader lists it.
void Rebuild::checkNew(const WrittenStretches& written) const {
    const std::size_t unit = manifest.layout == Layout::Data ? 512 : 256;
    // The reader and the file are closed again before the file is
    // renamed: Windows renames no file that is open.
    const ImageListing again = [&] {
        std::unique_ptr<ImageReader> check = openImageFile(pending->path(), imagePath, manifest.layout);
        return listAll(*check);
    }();
    const InputFile file = InputFile::open(pending->path());
    const FileImageBytes rebuilt(file);
    const auto places = placesOf(again);
    const auto sourcePlaces = placesOf(listed);
    std::size_t slot = 0;
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            const std::pair<int, int> key{disk.index, entry.index};
            const auto at = places.find(key);
            bool same = at != places.end();
            if (same) {
                if (changedFiles.count(entry.file)) {
                    const ByteBuffer bytes = readInput(pathInFolder(options.folder, entry.file), sizes[slot]);
                    same = padded(std::span<const std::uint8_t>(bytes.data(), bytes.size()), unit) == rebuilt.gather(*at->second);
                } else {
                    // Found where it was and written over by nothing: its
                    // bytes are the source's without reading them again.
                    const auto was = sourcePlaces.find(key);
                    same = was != sourcePlaces.end() &&
                           ((*was->second == *at->second && !written.touches(*at->second)) ||
                            image->gather(*was->second) == rebuilt.gather(*at->second));
                }
            }
            if (!same)
                throw CommandFailure(entry.file + " does not read back from the new image as it should; nothing "
                                     "was written");
            ++slot;
        }
    }
}

void Rebuild::makeNew() {
    readFilesAndPlan();
    {
        const PatchedSource rebuilt(*image, plan.writes);
        // Written beside its target, the source's CRC32 taken as it is
        // copied (the source must still be the image hashed: it was not
        // held in memory); then read back and held against what was meant.
        Expected<Hasher> crc = Hasher::create(Algorithms::Crc32);
        if (!crc) throw CommandFailure(crc.error());
        pending = writeFedBeside(options.output, [&](const EachPiece& each) { rebuilt.feed(each, &crc.value()); });
        if (crc.value().finish().crc32 != imageDigests->crc32)
            throw CommandFailure(imagePath + ": changed while rebuild ran; nothing was written");
        checkFedWritten(*pending, [&](const EachPiece& each) { rebuilt.feed(each, nullptr); });
    }
    // Then read again by a reader, the writes' bytes given up first.
    const WrittenStretches written(plan.writes);
    std::vector<ImageWrite>().swap(plan.writes);
    checkNew(written);
}

Bytes Rebuild::planInMemory(ByteBuffer& source) {
    readFilesAndPlan();
    source = this->source->readWhole();  // the image file, whole
    const Expected<Digests> crc = digestsOf(std::span<const std::uint8_t>(source.data(), source.size()), Algorithms::Crc32);
    if (!crc) throw CommandFailure(crc.error());
    if (crc.value().crc32 != imageDigests->crc32) throw CommandFailure(imagePath + ": changed while ardane ran; nothing was written");
    const PatchedImage rebuilt(std::span<const std::uint8_t>(source.data(), source.size()), plan.writes);
    Bytes out;
    out.reserve(source.size());
    for (const auto& part : rebuilt.whole()) out.insert(out.end(), part.begin(), part.end());
    return out;
}

void Rebuild::commitAndReport() {
    pending->commit();
    std::size_t moved = 0;
    for (const PlannedFile& file : plan.files) moved += file.relocated ? 1 : 0;
    std::printf("%s: %zu of %zu files written back", options.output.c_str(), plan.files.size(), entryCount);
    if (moved > 0) std::printf(", %zu moved", moved);
    std::printf("\n");
    for (const PlannedFile& file : plan.files) {
        std::string moves;
        if (file.relocated) moves = ", moved to " + dataSectorsText(std::get<DataFields>(file.fields));
        std::printf("  %s: %u bytes%s\n", file.file.c_str(), file.size, moves.c_str());
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& name : skipped) names += (names.empty() ? "" : ", ") + name;
        std::printf("passed over, as hidden files or editor backups: %s\n", names.c_str());
    }
}

// DIR looked at and its manifest read, as rebuild takes them.
Listing readManifest(const RebuildCommandOptions& options, const std::string& manifestPath) {
    refuseFolderNotExtracted(options.folder);
    refuseOutputInsideFolder(options);
    const ByteBuffer manifestText = readInput(manifestPath, kMaxListingText);
    Expected<Listing> read = readListing(std::string_view(reinterpret_cast<const char*>(manifestText.data()),
                                                          manifestText.size()));
    if (!read) throw CommandFailure(manifestPath + ": " + read.error());
    if (read.value().image.path.find('\0') != std::string::npos)
        throw CommandFailure(manifestPath + ": image.path holds a NUL byte, which no file's name holds");
    return std::move(read.value());
}

// The run's inputs read and the image held to the manifest. The image's
// digests decide first: an image that is not the manifest's is refused as
// such, whatever else is wrong.
void readAndCheck(Rebuild& run) {
    try {
        run.readInputs();
    } catch (const CommandFailure&) {
        run.checkSha1IfRead();
        throw;
    }
    run.checkImage();
}

void rebuild(const RebuildCommandOptions& options) {
    const std::string manifestPath = joinPath(options.folder, kManifestName);
    const Listing manifest = readManifest(options, manifestPath);
    Rebuild run(options, manifest, manifestPath);
    readAndCheck(run);
    run.makeNew();
    run.commitAndReport();
}

}  // namespace

RebuiltImage rebuildInMemory(const std::string& folder, const std::string& output, bool relocate,
                             const std::string& image) {
    RebuildCommandOptions options;
    options.folder = folder;
    options.output = output;
    options.relocate = relocate;
    options.image = image;
    const std::string manifestPath = joinPath(folder, kManifestName);
    const Listing manifest = readManifest(options, manifestPath);
    Rebuild run(options, manifest, manifestPath);
    readAndCheck(run);
    RebuiltImage out;
    out.imagePath = run.sourcePath();
    out.layout = manifest.layout;
    out.rebuilt = run.planInMemory(out.source);
    return out;
}

void addRebuildCommand(CLI::App& app) {
    auto rebuildOptions = std::make_shared<RebuildCommandOptions>();
    CLI::App* rebuildCommand = app.add_subcommand(
        "rebuild", "Make NEW from the image DIR's manifest names, with every changed file written back");
    rebuildCommand->add_option("DIR", rebuildOptions->folder, "a folder extract made")->required();
    rebuildCommand->add_option("-o,--output", rebuildOptions->output, "the new image")->required();
    rebuildCommand->add_option("--image", rebuildOptions->image,
                               "the source image, where the manifest's path no longer names it")
        ->type_name("PATH");
    rebuildCommand->add_flag("--relocate", rebuildOptions->relocate,
                             "move a data-disk file that outgrew its sectors to free ones");
    rebuildCommand->callback([rebuildOptions] { rebuild(*rebuildOptions); });
}

}  // namespace ardane
