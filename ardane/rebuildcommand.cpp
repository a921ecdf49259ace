// rebuild: a new image from the one DIR's manifest names, every file of DIR
// that changed written back into it, read back and checked through the
// kit's own readers before it takes its name.
//
// The run, and what goes on side by side (host::runTogether):
// 1. The manifest. Then at once: the source image read whole; DIR looked
//    over (nothing the manifest does not name, no file too large for a
//    disk); the manifest's disks, in a few groups, listed each by a reader
//    of its own.
// 2. The image's SHA-1, the manifest's or not, beside all of 3 and 4, and
//    deciding first. The source's bytes are never changed.
// 3. DIR's files, no more bytes in all than extract writes for the image,
//    held against the source group by group (a file changed where its
//    bytes are not those the reader finds for its entry); the plan.
// 4. NEW, the source with the plan's writes over it (PatchedImage), written
//    beside its target; read back and held against what was meant while
//    new readers of NEW read each group again, every entry held against
//    the bytes DIR holds for it.
// 5. NEW takes its name.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "extractbound.h"
#include "extractfolder.h"
#include "extractnames.h"
#include "failure.h"
#include "fileio.h"
#include "hashes.h"
#include "host/files.h"
#include "host/threads.h"
#include "imagelisting.h"
#include "imagereader.h"
#include "listing.h"
#include "rebuildcommand.h"
#include "rebuildplan.h"

namespace ardane {

namespace {

// Readers at once, each over a run of the manifest's disks.
constexpr std::size_t kMostGroups = 8;

struct RebuildCommandOptions {
    std::string folder;
    std::string output;
    bool relocate = false;
};

// Every name in DIR must be one the manifest gives: its disk folders, their
// files and the manifest itself, each of its own kind (a link in a file's
// place is never read through).
void refuseStrayFiles(const std::string& folder, const Listing& listing) {
    std::set<std::string> expected = {kManifestName};
    std::set<std::string> folders;
    for (const ListedDisk& disk : listing.disks) {
        folders.insert(nativeOrFail(diskFolderName(disk.index)));
        for (const ListedEntry& entry : disk.entries) expected.insert(nativeOrFail(entry.file));
    }
    const auto check = [&](const std::string& prefix, const std::string& at) {
        const auto entries = host::listFolder(at.c_str());
        if (!entries) throw CommandFailure(systemFailure(at));
        for (const host::FolderEntry& entry : *entries) {
            const std::string name = prefix + entry.name;
            const bool diskFolder = prefix.empty() && folders.count(name);
            if (!diskFolder && !expected.count(name)) throw CommandFailure(joinPath(folder, name) + " is not in the manifest");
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
}

Bytes padded(const Bytes& bytes, std::size_t unit) {
    Bytes out = bytes;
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

// A run of the manifest's disks, walked by a reader of its own.
struct DiskGroup {
    std::vector<std::size_t> disks;  // places in the manifest's disks
    std::size_t firstEntry = 0;      // the place of its first entry among all the manifest's entries
};

std::vector<DiskGroup> diskGroups(const Listing& manifest) {
    const std::size_t count = manifest.disks.size();
    std::vector<DiskGroup> groups(std::min(kMostGroups, count));
    std::size_t entries = 0;
    for (std::size_t d = 0; d < count; ++d) {
        DiskGroup& group = groups[d * groups.size() / count];
        if (group.disks.empty()) group.firstEntry = entries;
        group.disks.push_back(d);
        entries += manifest.disks[d].entries.size();
    }
    return groups;
}

// The group's disks listed by `reader`.
ImageListing listGroup(ImageReader& reader, const Listing& manifest, const DiskGroup& group) {
    std::vector<int> indices;
    for (const std::size_t d : group.disks) indices.push_back(manifest.disks[d].index);
    return listDisks(reader, indices);
}

// The groups' readers as one locator for the planner: each disk's sectors
// asked of the reader that listed it, which keeps what it found.
class ReaderByDisk final : public SectorLocator {
public:
    explicit ReaderByDisk(const SectorLocator& first) : first(first) {}
    void add(int disk, const SectorLocator& reader) {
        if (disk < 0) return;
        if (byDisk.size() <= static_cast<std::size_t>(disk)) byDisk.resize(static_cast<std::size_t>(disk) + 1);
        byDisk[static_cast<std::size_t>(disk)] = &reader;
    }

    std::optional<SectorLocation> dataSector(int disk, int logicalSector) const override {
        const SectorLocator* reader =
            disk >= 0 && static_cast<std::size_t>(disk) < byDisk.size() ? byDisk[static_cast<std::size_t>(disk)] : nullptr;
        return (reader ? *reader : first).dataSector(disk, logicalSector);
    }
    std::optional<SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const override {
        return first.programSector(track, sector);
    }

private:
    const SectorLocator& first;
    std::vector<const SectorLocator*> byDisk;
};

// One rebuild's state, from the manifest to NEW's check.
class Rebuild {
public:
    Rebuild(const RebuildCommandOptions& options, const Listing& manifest)
        : options(options), manifest(manifest), imagePath(nativeOrFail(manifest.image.path)),
          notTheImage(imagePath + " is not the image " + options.folder +
                      " was extracted from: its size or SHA-1 differs from the manifest's"),
          groups(diskGroups(manifest)), readers(groups.size()) {
        for (const ListedDisk& disk : manifest.disks) entryCount += disk.entries.size();
    }

    // The source image read, DIR looked over and the source's disks listed,
    // side by side: none of them needs another's result.
    void readInputs();
    // Its SHA-1, the manifest's or not. Beside the rest up to the commit,
    // which reads the source and never changes it.
    void checkImage() const;
    // The same where readInputs failed after the image was read whole: an
    // image that is not the manifest's is refused as such first.
    void checkImageIfRead() const {
        if (image.size() == manifest.image.size && imageRead) checkImage();
    }
    // DIR's files held against the source, the plan, and NEW written beside
    // its target and checked.
    void makeNew();
    void commitAndReport();
    // The plan's new image in memory, nothing written; then the source
    // image, moved out.
    Bytes planInMemory();
    ByteBuffer takeSource() { return std::move(image); }

private:
    void lookOverFolder();
    void readFilesAndPlan();
    void checkGroup(std::size_t g, const PatchedImage& rebuilt) const;

    const RebuildCommandOptions& options;
    const Listing& manifest;
    const std::string imagePath;
    const std::string notTheImage;
    std::vector<DiskGroup> groups;
    std::size_t entryCount = 0;

    ByteBuffer image;
    bool imageRead = false;
    std::vector<std::uint64_t> sizes;  // of DIR's files, in the manifest's order
    std::vector<std::unique_ptr<ImageReader>> readers;  // one for each group
    std::vector<ImageListing> listed;                   // each group's disks, by its reader
    std::map<std::string, Bytes> changed;  // the new bytes of every file that changed, by its manifest file
    RebuildPlan plan;
    std::optional<OutputFile> pending;
};

void Rebuild::readInputs() {
    listed.resize(groups.size());
    std::vector<std::function<void()>> jobs = {
        [&] {
            // Its size first: an image of another size is not read at all.
            if (inputSize(imagePath) != manifest.image.size) throw CommandFailure(notTheImage);
            image = readInput(imagePath);
            if (image.size() != manifest.image.size) throw CommandFailure(notTheImage);
            imageRead = true;
        },
        [&] { lookOverFolder(); },
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        jobs.push_back([&, g] {
            readers[g] = ImageReader::open(imagePath, manifest.layout);
            listed[g] = listGroup(*readers[g], manifest, groups[g]);
        });
    }
    host::runTogether(jobs);
}

// DIR holds the manifest's names alone, and no file larger than a disk's
// file can be.
void Rebuild::lookOverFolder() {
    const auto source = host::identityOf(imagePath.c_str());
    if (source && host::identityOf(options.output.c_str()) == source)
        throw CommandFailure(options.output + " is the source image; rebuild writes a new one");
    refuseStrayFiles(options.folder, manifest);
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

void Rebuild::checkImage() const {
    const Expected<std::string> sha1 = sha1Of(image);
    if (!sha1) throw CommandFailure(sha1.error());
    if (sha1.value() != manifest.image.digests.sha1) throw CommandFailure(notTheImage);
}

// A file changed where its bytes are not those the source's reader finds
// for its entry (the image's SHA-1, the manifest's, vouches for the
// image); only the files that changed are kept. Before any is read, all
// of them are held against what extract writes for the image at most.
void Rebuild::readFilesAndPlan() {
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) total += size;
    if (readers.empty()) readers.push_back(ImageReader::open(imagePath, manifest.layout));  // a manifest of no disks
    const std::uint64_t limit = extractLimit(readers[0]->diskCount(), image.size());
    if (total > limit)
        throw CommandFailure("the files of " + options.folder + " hold " + std::to_string(total) +
                             " bytes, more than extract writes for its image (" + std::to_string(limit) +
                             "); nothing was written");

    std::vector<std::optional<Bytes>> edited(entryCount);  // by the entry's place among all
    std::vector<std::function<void()>> jobs;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        jobs.push_back([&, g] {
            const auto places = placesOf(listed[g]);
            std::size_t slot = groups[g].firstEntry;
            for (const std::size_t d : groups[g].disks) {
                for (const ListedEntry& entry : manifest.disks[d].entries) {
                    // Compared where it lies first; read whole only when it
                    // changed, and no more than was counted: a file that grew
                    // since is refused.
                    const std::string path = pathInFolder(options.folder, entry.file);
                    const auto at = places.find({manifest.disks[d].index, entry.index});
                    if (at == places.end() || !fileHolds(path, stretchesOf(image, *at->second))) {
                        const ByteBuffer bytes = readInput(path, sizes[slot]);
                        edited[slot] = Bytes(bytes.begin(), bytes.end());
                    }
                    ++slot;
                }
            }
        });
    }
    host::runTogether(jobs);
    std::size_t slot = 0;
    for (const ListedDisk& disk : manifest.disks)
        for (const ListedEntry& entry : disk.entries)
            if (std::optional<Bytes>& bytes = edited[slot++]) changed.emplace(entry.file, std::move(*bytes));

    // Each disk's sectors found by its group's reader, and its directory as
    // that reader gave it to the listing.
    ReaderByDisk locator(*readers[0]);
    std::map<int, Bytes> directories;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const std::size_t d : groups[g].disks) {
            const int index = manifest.disks[d].index;
            locator.add(index, *readers[g]);
            const auto directory = listed[g].directories.find(index);
            if (directory != listed[g].directories.end()) directories[index] = directory->second;
        }
    }
    ardane::RebuildOptions planOptions;
    planOptions.relocate = options.relocate;
    Expected<RebuildPlan> planned = planRebuild(manifest, changed, directories, locator, planOptions);
    if (!planned) throw CommandFailure(planned.error());
    plan = std::move(planned.value());
}

// NEW through the kit's readers, the disks of group `g`: every entry found
// where its bytes are those DIR holds for it, the edited bytes padded to
// the end of their last sector or block, an unchanged file's bytes those
// it was found equal to in the source. `rebuilt` is what was written,
// which makeNew holds against the file.
void Rebuild::checkGroup(std::size_t g, const PatchedImage& rebuilt) const {
    const DiskGroup& group = groups[g];
    const std::size_t unit = manifest.layout == Layout::Data ? 512 : 256;
    // The reader is closed again before the file is renamed: Windows
    // renames no file that is open.
    const ImageListing again = [&] {
        std::unique_ptr<ImageReader> check = ImageReader::open(pending->path(), imagePath, manifest.layout);
        return listGroup(*check, manifest, group);
    }();
    const auto places = placesOf(again);
    const auto sourcePlaces = placesOf(listed[g]);
    for (const std::size_t d : group.disks) {
        for (const ListedEntry& entry : manifest.disks[d].entries) {
            const std::pair<int, int> key{manifest.disks[d].index, entry.index};
            const auto at = places.find(key);
            const auto edited = changed.find(entry.file);
            bool same = at != places.end();
            if (same) {
                const Stretches found = rebuilt.at(*at->second);
                if (edited != changed.end()) {
                    same = sameBytes(padded(edited->second, unit), found);
                } else {
                    const auto was = sourcePlaces.find(key);
                    same = was != sourcePlaces.end() && sameStretches(stretchesOf(image, *was->second), found);
                }
            }
            if (!same)
                throw CommandFailure(entry.file + " does not read back from the new image as it should; nothing "
                                     "was written");
        }
    }
}

void Rebuild::makeNew() {
    readFilesAndPlan();
    for (const ImageWrite& write : plan.writes)
        if (write.offset > image.size() || write.bytes.size() > image.size() - write.offset)
            throw CommandFailure("a write would fall outside the image; nothing was written");
    const PatchedImage rebuilt(image, plan.writes);

    // Written beside its target, then read back and held against what was
    // meant while the readers read it again, group by group.
    pending = writeBeside(options.output, rebuilt.whole());
    std::vector<std::function<void()>> checks = {[&] { checkWritten(*pending, rebuilt.whole()); }};
    for (std::size_t g = 0; g < groups.size(); ++g) checks.push_back([&, g] { checkGroup(g, rebuilt); });
    host::runTogether(checks);
}

Bytes Rebuild::planInMemory() {
    readFilesAndPlan();
    for (const ImageWrite& write : plan.writes)
        if (write.offset > image.size() || write.bytes.size() > image.size() - write.offset)
            throw CommandFailure("a write would fall outside the image; nothing was written");
    const PatchedImage rebuilt(image, plan.writes);
    Bytes out;
    out.reserve(image.size());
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
    for (const PlannedFile& file : plan.files)
        std::printf("  %s: %u bytes%s\n", file.file.c_str(), file.size, file.relocated ? ", moved" : "");
}

Listing readManifest(const std::string& folder) {
    const std::string manifestPath = joinPath(folder, kManifestName);
    const ByteBuffer manifestText = readInput(manifestPath, kMaxListingText);
    Expected<Listing> read = readListing(std::string_view(reinterpret_cast<const char*>(manifestText.data()),
                                                          manifestText.size()));
    if (!read) throw CommandFailure(manifestPath + ": " + read.error());
    return std::move(read.value());
}

void rebuild(const RebuildCommandOptions& options) {
    const Listing manifest = readManifest(options.folder);
    Rebuild run(options, manifest);
    try {
        run.readInputs();
    } catch (const CommandFailure&) {
        run.checkImageIfRead();
        throw;
    }
    // The image's SHA-1 decides first: an image that is not the manifest's
    // is refused as such, whatever else is wrong, and NEW, made meanwhile,
    // is dropped.
    const std::function<void()> work[] = {[&] { run.checkImage(); }, [&] { run.makeNew(); }};
    host::runTogether(work);
    run.commitAndReport();
}

}  // namespace

RebuiltImage rebuildInMemory(const std::string& folder, const std::string& output, bool relocate) {
    const RebuildCommandOptions options{folder, output, relocate};
    const Listing manifest = readManifest(folder);
    Rebuild run(options, manifest);
    try {
        run.readInputs();
    } catch (const CommandFailure&) {
        run.checkImageIfRead();
        throw;
    }
    RebuiltImage out;
    out.imagePath = nativeOrFail(manifest.image.path);
    out.layout = manifest.layout;
    const std::function<void()> work[] = {[&] { run.checkImage(); }, [&] { out.rebuilt = run.planInMemory(); }};
    host::runTogether(work);
    out.source = run.takeSource();
    return out;
}

void addRebuildCommand(CLI::App& app) {
    auto rebuildOptions = std::make_shared<RebuildCommandOptions>();
    CLI::App* rebuildCommand = app.add_subcommand(
        "rebuild", "Make NEW from the image DIR's manifest names, with every changed file written back");
    rebuildCommand->add_option("DIR", rebuildOptions->folder, "a folder extract made")->required();
    rebuildCommand->add_option("-o,--output", rebuildOptions->output, "the new image")->required();
    rebuildCommand->add_flag("--relocate", rebuildOptions->relocate,
                             "move a data-disk file that outgrew its sectors to free ones");
    rebuildCommand->callback([rebuildOptions] { rebuild(*rebuildOptions); });
}

}  // namespace ardane
