// extract: every entry's readable bytes written into DIR, a folder per
// disk, with DIR/manifest.json (rebuild, the way back, is in
// rebuildcommand.cpp).
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "disk/diskcommands.h"
#include "extractbound.h"
#include "disk/extractfolder.h"
#include "disk/fileimagebytes.h"
#include "disk/imagefile.h"
#include "disk/imagelisting.h"
#include "extractnames.h"
#include "failure.h"
#include "host/files.h"
#include "host/paths.h"
#include "listing.h"
#include "shell/fileio.h"
#include "utf8.h"

namespace ardane {

namespace {

// "1 file", "2 files".
std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A folder beside `target` under a name no other run takes, filled and then
// renamed to `target`; removed with what it holds when dropped before. Its
// name is short and its own, not `target`'s with more after it: whatever
// name `target` may have, the pending folder can have its name too.
class PendingFolder {
public:
    explicit PendingFolder(const std::string& target) : target(target) {
        std::random_device seed;
        std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
        removeLeftovers(target);
        for (int attempt = 0; attempt < 16 && path.empty(); ++attempt) {
            const std::string name = pendingFolderName(target, random());
            if (host::createFolder(name.c_str())) path = name;
        }
        if (path.empty()) throw CommandFailure(systemFailure("cannot create a folder beside " + target));
    }
    ~PendingFolder() {
        if (path.empty()) return;
        for (auto name = made.rbegin(); name != made.rend(); ++name) {
            if (!host::removeFile(name->c_str())) host::removeFolder(name->c_str());
        }
        host::removeFolder(path.c_str());
    }
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    // `name` (the host's bytes, with '/' between folders) inside it.
    std::string inside(const std::string& name) const { return path + "/" + name; }

    void makeFolder(const std::string& name) {
        if (!host::createFolder(inside(name).c_str())) throw CommandFailure(systemFailure("cannot create " + inside(name)));
        made.push_back(inside(name));
    }

    // A new file of `bytes` (the stretches one after another), read back
    // and compared.
    void writeFile(const std::string& name, const Stretches& bytes) {
        const std::string at = inside(name);
        std::optional<host::File> file = host::createNew(at.c_str());
        if (!file) throw CommandFailure(systemFailure("cannot create " + at));
        made.push_back(at);
        if (!writeStretches(*file, bytes) || !file->close()) throw CommandFailure(systemFailure("cannot write " + at));
        if (!fileHolds(at, bytes)) throw CommandFailure(at + ": what was read back differs from what was written");
    }

    // Gives the folder its target's name: an empty folder there is replaced,
    // in one step where the system replaces folders (POSIX), else removed
    // first, and its protection kept.
    void commit() {
        if (const std::optional<host::Protection> kept = host::protectionOf(target.c_str()))
            if (!host::giveProtection(path.c_str(), *kept))
                throw CommandFailure(systemFailure("cannot give " + path + " the permissions of " + target));
        if (host::renameReplacing(path.c_str(), target.c_str()) != host::RenameResult::Renamed) {
            if (nameExists(target) && !host::removeFolder(target.c_str()))
                throw CommandFailure(systemFailure(target + " exists and is not an empty folder"));
            if (host::renameReplacing(path.c_str(), target.c_str()) != host::RenameResult::Renamed)
                throw CommandFailure(systemFailure("cannot rename " + path + " to " + target));
        }
        path.clear();
    }

private:
    std::string target;
    std::string path;
    std::vector<std::string> made;
};

struct ExtractOptions {
    std::string image;
    std::string folder;
    std::string layout;
};

// DIR as the name of a folder to make: separators at its end dropped
// ("out/" is "out"). "." and ".." name no folder that extract could make.
std::string folderToMake(std::string folder) {
    const host::PathConventions& conv = host::hostConventions();
    while (folder.size() > 1 && host::fileNamePart(conv, folder.c_str()) == folder.c_str() + folder.size())
        folder.pop_back();
    const std::string_view last = host::fileNamePart(conv, folder.c_str());
    if (last == "." || last == "..")
        throw CommandFailure(folder + " names no folder that extract can make; give the new folder's name");
    return folder;
}

// Whether the name `path` is a link, as its folder lists it: so it is told
// also when it leads nowhere, where looking the name up finds nothing.
bool isLink(const std::string& path) {
    const std::string folder = folderPartOf(path);
    const std::string name = path.substr(folder.size());
    const auto entries = host::listFolder(folder.empty() ? "." : folder.c_str());
    if (!entries) return false;
    for (const host::FolderEntry& entry : *entries)
        if (entry.name == name) return entry.kind == host::FolderEntry::Kind::Link;
    return false;
}

// What is at DIR, checked before any work: nothing, or an empty folder
// that is no link.
void checkFolder(const ExtractOptions& options, bool exists) {
    if (isLink(options.folder))
        throw CommandFailure(options.folder + " is a link; give the name of a new or empty folder");
    if (!exists) return;
    const auto entries = host::listFolder(options.folder.c_str());
    if (!entries) {
        // `ardane extract out disk.d88`: the usage line rather than the
        // folder's fault.
        if (isDiskImageFile(options.folder) && !isDiskImageFile(options.image))
            throw UsageError(options.folder + " is a disk image and " + options.image +
                             " is not: IMAGE comes first");
        throw CommandFailure(options.folder + " exists and is not a folder");
    }
    if (!entries->empty()) throw CommandFailure(options.folder + " exists and is not empty");
}

void extract(ExtractOptions options) {
    refuseEmptyImageName(options.image);
    if (options.folder.empty()) throw UsageError("DIR is empty; give the new folder's name");
    options.folder = folderToMake(options.folder);
    const bool exists = nameExists(options.folder);
    checkFolder(options, exists);
    PendingFolder pending(options.folder);
    if (!exists) {
        // A name the system cannot give a folder (one too long, say) is
        // refused now, not once every file has been written.
        if (!host::createFolder(options.folder.c_str()))
            throw CommandFailure(systemFailure("cannot create " + options.folder));
        host::removeFolder(options.folder.c_str());
    }
    std::unique_ptr<ImageReader> reader = openImageFile(options.image, layoutOption(options.layout));
    const InputFile file = InputFile::open(options.image);
    const FileImageBytes image(file);
    const std::optional<std::string> whole = host::absolutePath(options.image.c_str());
    const std::string kept = whole ? textOfPath(*whole) : std::string();
    if (kept.empty() || !kit::utf8::isValid(kept)) throw CommandFailure(options.image + ": its full path cannot be kept in the manifest as UTF-8");
    // The bound first, before any entry is hashed: an image whose entries
    // all name a whole disk would take minutes to hash only to be refused.
    // Listed within it, such an image keeps no pieces past it either.
    const std::uint64_t limit = extractLimit(reader->diskCount(), image.size());
    ImageListing listed = listImage(*reader, image, kept, Hashes::None, limit);
    std::uint64_t content = 0;
    for (const ListedDisk& disk : listed.listing.disks)
        for (const ListedEntry& entry : disk.entries) content += entry.readable;
    if (content > limit)
        throw CommandFailure("the entries of " + options.image + " name " + std::to_string(content) +
                             " bytes, more than its disks can hold (" + std::to_string(limit) +
                             "); nothing was extracted");
    addDigests(image, listed);

    Expected<std::string> manifest = writeListing(listed.listing);
    if (!manifest) throw CommandFailure(manifest.error());
    std::size_t files = 0;
    for (std::size_t d = 0; d < listed.listing.disks.size(); ++d) {
        const ListedDisk& disk = listed.listing.disks[d];
        pending.makeFolder(nativeOrFail(diskFolderName(disk.index)));
        for (std::size_t k = 0; k < disk.entries.size(); ++k) {
            // One entry's bytes at a time: at most a disk's.
            const std::vector<std::uint8_t> bytes = image.gather(listed.pieces[d][k]);
            pending.writeFile(nativeOrFail(disk.entries[k].file), {std::span(bytes)});
            ++files;
        }
    }
    const std::string& text = manifest.value();
    pending.writeFile(kManifestName, {std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
    pending.commit();
    std::printf("%s: %s from %s of %s, and %s\n", options.folder.c_str(), counted(files, "file").c_str(),
                counted(listed.listing.disks.size(), "disk").c_str(), options.image.c_str(), kManifestName);
}

}  // namespace

void addExtractCommand(CLI::App& app) {
    auto extractOptions = std::make_shared<ExtractOptions>();
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Write every entry's readable bytes into DIR, a folder per disk, with DIR/manifest.json");
    addImageArgument(*extractCommand, extractOptions->image);
    extractCommand->add_option("DIR", extractOptions->folder, "a new or empty folder")->required();
    addLayoutOption(*extractCommand, extractOptions->layout);
    extractCommand->callback([extractOptions] { extract(*extractOptions); });
}

}  // namespace ardane
