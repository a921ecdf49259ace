// rebuild: a new image from the one DIR's manifest names, every file of DIR
// that changed written back into it, read back and checked through the
// kit's own readers before it takes its name.
//
// The run, and what goes on side by side (host::runTogether):
// 1. The manifest, and the source image read whole; its SHA-1, the
//    manifest's, computed beside 2 and 3, and deciding first.
// 2. DIR holds nothing the manifest does not name, and its files no more
//    bytes in all than extract writes for the image (before any is read).
// 3. The manifest's disks in a few groups, each walked by a reader of its
//    own: every file held against the bytes the reader finds for its entry
//    (changed where they differ), then the plan of what changes.
// 4. NEW made in the source's buffer and written beside its target.
// 5. NEW read back and held against what was meant; the groups' disks read
//    again through new readers of NEW, every entry held against the
//    bytes DIR holds for it. Then NEW takes its name.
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
#include "rebuildplan.h"

namespace ardane {

namespace {

// Readers at once, each over a run of the manifest's disks.
constexpr std::size_t kMostGroups = 4;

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
ImageListing listGroup(ImageReader& reader, const Listing& manifest, const DiskGroup& group,
                       std::span<const std::uint8_t> image) {
    std::vector<int> indices;
    for (const std::size_t d : group.disks) indices.push_back(manifest.disks[d].index);
    return listDisks(reader, image, manifest.image.path, indices);
}

// Runs `work` for each group side by side; `work` is given the group, and
// the first failure in the manifest's order is the one thrown.
void forEachGroup(const std::vector<DiskGroup>& groups, const std::function<void(const DiskGroup&)>& work) {
    std::vector<std::function<void()>> jobs;
    for (const DiskGroup& group : groups) jobs.push_back([&work, &group] { work(group); });
    host::runTogether(jobs);
}

// The groups' readers as one locator for the planner: each disk's sectors
// asked of the reader that listed it, which keeps what it found.
class ReaderByDisk final : public SectorLocator {
public:
    explicit ReaderByDisk(const SectorLocator& first) : first(first) {}
    void add(int disk, const SectorLocator& reader) { byDisk.emplace(disk, &reader); }

    std::optional<SectorLocation> dataSector(int disk, int logicalSector) const override {
        const auto found = byDisk.find(disk);
        return (found == byDisk.end() ? first : *found->second).dataSector(disk, logicalSector);
    }
    std::optional<SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const override {
        return first.programSector(track, sector);
    }

private:
    const SectorLocator& first;
    std::map<int, const SectorLocator*> byDisk;
};

struct RebuildInputs {
    std::vector<DiskGroup> groups;
    std::map<std::string, Bytes> changed;  // the new bytes of every file that changed, by its manifest file
    RebuildPlan plan;
};

// DIR's files against the source image, and the plan of what changes. A
// file changed where its bytes are not those the image's reader finds for
// its entry (the image's SHA-1, the manifest's, vouches for the image);
// only the files that changed are kept.
RebuildInputs readAndPlan(const RebuildCommandOptions& options, const Listing& manifest, const std::string& imagePath,
                          std::span<const std::uint8_t> image) {
    const auto source = host::identityOf(imagePath.c_str());
    if (source && host::identityOf(options.output.c_str()) == source)
        throw CommandFailure(options.output + " is the source image; rebuild writes a new one");
    refuseStrayFiles(options.folder, manifest);

    // Before any file is read: each no larger than a disk's file can be,
    // all of them no more than extract writes for the image.
    std::unique_ptr<ImageReader> opened = ImageReader::open(imagePath, manifest.layout);
    std::vector<std::uint64_t> sizes;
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
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) total += size;
    const std::uint64_t limit = extractLimit(opened->diskCount(), image.size());
    if (total > limit)
        throw CommandFailure("the files of " + options.folder + " hold " + std::to_string(total) +
                             " bytes, more than extract writes for its image (" + std::to_string(limit) +
                             "); nothing was written");

    RebuildInputs out;
    out.groups = diskGroups(manifest);
    std::vector<std::unique_ptr<ImageReader>> readers(out.groups.size());
    if (!readers.empty()) readers[0] = std::move(opened);
    std::vector<std::optional<Bytes>> edited(sizes.size());  // by the entry's place among all
    forEachGroup(out.groups, [&](const DiskGroup& group) {
        std::unique_ptr<ImageReader>& reader = readers[static_cast<std::size_t>(&group - out.groups.data())];
        if (!reader) reader = ImageReader::open(imagePath, manifest.layout);
        const ImageListing listed = listGroup(*reader, manifest, group, image);
        const auto places = placesOf(listed);
        std::size_t slot = group.firstEntry;
        for (const std::size_t d : group.disks) {
            for (const ListedEntry& entry : manifest.disks[d].entries) {
                // Read no more than was counted: a file that grew since is refused.
                const ByteBuffer bytes = readInput(pathInFolder(options.folder, entry.file), sizes[slot]);
                const auto at = places.find({manifest.disks[d].index, entry.index});
                if (at == places.end() || !sameBytes(bytes, stretchesOf(image, *at->second)))
                    edited[slot] = Bytes(bytes.begin(), bytes.end());
                ++slot;
            }
        }
    });
    std::size_t slot = 0;
    for (const ListedDisk& disk : manifest.disks)
        for (const ListedEntry& entry : disk.entries)
            if (std::optional<Bytes>& bytes = edited[slot++]) out.changed.emplace(entry.file, std::move(*bytes));

    if (readers.empty()) readers.push_back(ImageReader::open(imagePath, manifest.layout));  // a manifest of no disks
    ReaderByDisk locator(*readers[0]);
    std::map<int, Bytes> directories;
    for (std::size_t g = 0; g < out.groups.size(); ++g) {
        for (const std::size_t d : out.groups[g].disks) {
            const int index = manifest.disks[d].index;
            locator.add(index, *readers[g]);
            std::optional<Bytes> directory = readers[g]->directory(index);
            if (!directory) throw CommandFailure("the directory of disk " + std::to_string(index) + " cannot be read");
            directories[index] = std::move(*directory);
        }
    }
    ardane::RebuildOptions planOptions;
    planOptions.relocate = options.relocate;
    Expected<RebuildPlan> plan = planRebuild(manifest, out.changed, directories, locator, planOptions);
    if (!plan) throw CommandFailure(plan.error());
    out.plan = std::move(plan.value());
    return out;
}

// NEW, written under `pending`, through the kit's readers, a group of disks
// at a time: every entry found where its bytes are those DIR holds for it,
// the edited bytes padded to the end of their last sector or block.
// `rebuilt` are NEW's bytes, which the caller holds against the file.
void checkEntries(const RebuildCommandOptions& options, const Listing& manifest, const std::string& imagePath,
                  const std::string& pending, std::span<const std::uint8_t> rebuilt, const DiskGroup& group,
                  const std::map<std::string, Bytes>& changed) {
    const std::size_t unit = manifest.layout == Layout::Data ? 512 : 256;
    // The reader is closed again before the file is renamed: Windows
    // renames no file that is open.
    const ImageListing again = [&] {
        std::unique_ptr<ImageReader> check = ImageReader::open(pending, imagePath, manifest.layout);
        return listGroup(*check, manifest, group, rebuilt);
    }();
    const auto places = placesOf(again);
    for (const std::size_t d : group.disks) {
        for (const ListedEntry& entry : manifest.disks[d].entries) {
            const auto at = places.find({manifest.disks[d].index, entry.index});
            const auto edited = changed.find(entry.file);
            bool same = at != places.end();
            if (same) {
                const Stretches found = stretchesOf(rebuilt, *at->second);
                same = edited != changed.end() ? sameBytes(padded(edited->second, unit), found)
                                               : fileHolds(pathInFolder(options.folder, entry.file), found);
            }
            if (!same)
                throw CommandFailure(entry.file + " does not read back from the new image as it should; nothing "
                                     "was written");
        }
    }
}

void rebuild(const RebuildCommandOptions& options) {
    const std::string manifestPath = joinPath(options.folder, kManifestName);
    const ByteBuffer manifestText = readInput(manifestPath, kMaxListingText);
    Expected<Listing> read = readListing(std::string_view(reinterpret_cast<const char*>(manifestText.data()),
                                                          manifestText.size()));
    if (!read) throw CommandFailure(manifestPath + ": " + read.error());
    const Listing& manifest = read.value();
    const std::string imagePath = nativeOrFail(manifest.image.path);

    ByteBuffer image = readInput(imagePath);
    const std::string notTheImage = imagePath + " is not the image " + options.folder +
                                    " was extracted from: its size or SHA-1 differs from the manifest's";
    if (image.size() != manifest.image.size) throw CommandFailure(notTheImage);
    RebuildInputs inputs;
    const std::function<void()> work[] = {
        [&] {
            const Expected<std::string> sha1 = sha1Of(image);
            if (!sha1) throw CommandFailure(sha1.error());
            if (sha1.value() != manifest.image.digests.sha1) throw CommandFailure(notTheImage);
        },
        [&] { inputs = readAndPlan(options, manifest, imagePath, image); },
    };
    host::runTogether(work);

    // The source's bytes, no longer needed, become NEW's.
    for (const ImageWrite& write : inputs.plan.writes) {
        if (write.offset > image.size() || write.bytes.size() > image.size() - write.offset)
            throw CommandFailure("a write would fall outside the image; nothing was written");
        std::copy(write.bytes.begin(), write.bytes.end(), image.begin() + write.offset);
    }
    const std::span<const std::uint8_t> rebuilt(image.data(), image.size());

    std::optional<host::PendingOutput> pending = host::PendingOutput::create(options.output.c_str());
    if (!pending) throw CommandFailure(systemFailure("cannot create a new file beside " + options.output));
    if (!writePieces(pending->file(), rebuilt) || !pending->file().close())
        throw CommandFailure(systemFailure("cannot write " + pending->path()));
    std::vector<std::function<void()>> checks = {[&] {
        if (!fileHolds(pending->path(), {rebuilt}))
            throw CommandFailure(pending->path() + ": what was read back differs from what was written");
    }};
    for (const DiskGroup& group : inputs.groups)
        checks.push_back(
            [&] { checkEntries(options, manifest, imagePath, pending->path(), rebuilt, group, inputs.changed); });
    host::runTogether(checks);
    if (!pending->commit()) throw CommandFailure(systemFailure("cannot replace " + options.output));

    const RebuildPlan& plan = inputs.plan;
    std::size_t moved = 0;
    for (const PlannedFile& file : plan.files) moved += file.relocated ? 1 : 0;
    std::size_t all = 0;
    for (const ListedDisk& disk : manifest.disks) all += disk.entries.size();
    std::printf("%s: %zu of %zu files written back", options.output.c_str(), plan.files.size(), all);
    if (moved > 0) std::printf(", %zu moved", moved);
    std::printf("\n");
    for (const PlannedFile& file : plan.files)
        std::printf("  %s: %u bytes%s\n", file.file.c_str(), file.size, file.relocated ? ", moved" : "");
}

}  // namespace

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
