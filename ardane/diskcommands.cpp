// info, list, extract and rebuild: the game's disk images through the kit's
// own readers, their directories listed with hashes, their files taken out
// into a folder with a manifest, and edited files written back into a new
// image that is read back and checked before it takes its name.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "extractbound.h"
#include "extractnames.h"
#include "failure.h"
#include "fileio.h"
#include "hashes.h"
#include "host/files.h"
#include "host/textconv.h"
#include "host/threads.h"
#include "imageinfo.h"
#include "imagelisting.h"
#include "imagereader.h"
#include "listing.h"
#include "rebuildplan.h"
#include "utf8.h"

namespace ardane {

namespace {

// extract writes this name, refuseStrayFiles lets it through and rebuild opens it, so all three
// have to go through the one constant.
constexpr char kManifestName[] = "manifest.json";

// The image's path as UTF-8 text, for what the commands print and keep.
std::string textOfPath(const std::string& path) {
    // A path that cannot be converted, or whose text is not valid UTF-8, gives an empty string
    // instead of an error. extract turns that into a refusal; info and list pass it on and print
    // the path as typed in their text output.
    const std::optional<std::string> text = host::utf8FromNative(path);
    return text && kit::utf8::isValid(*text) ? *text : std::string();
}

// The way back from textOfPath. It throws instead of returning an empty string, because its result
// goes straight into paths that are opened, created or compared.
std::string nativeOrFail(const std::string& text) {
    const std::optional<std::string> native = host::nativeFromUtf8(text);
    if (!native) throw CommandFailure(text + " cannot be named on this system");
    return *native;
}

// No value leaves the choice to the reader. Any text but "program" becomes Data, which holds only
// because the option's IsMember check lets no third word through.
std::optional<Layout> layoutOption(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text == "program" ? Layout::Program : Layout::Data;
}

// --- info --------------------------------------------------------------------

struct InfoOptions {
    std::string image;
    bool json = false;
};

void info(const InfoOptions& options) {
    std::unique_ptr<ImageReader> reader = ImageReader::open(options.image);
    const ImageInfo structure = reader->structure(textOfPath(options.image));
    const std::vector<Anomaly> anomalies = findAnomalies(structure);
    if (options.json) {
        // Rendering can fail, so its result is checked before the first byte goes to stdout; a
        // failure leaves no half-written JSON behind.
        Expected<std::string> text = renderInfoJson(structure, anomalies);
        if (!text) throw CommandFailure(text.error());
        std::fputs(text.value().c_str(), stdout);
    } else {
        // The structure carries the path as UTF-8 text, which may be empty. The text form shows
        // the user's own spelling, set on a copy so that `structure` stays as it was read.
        ImageInfo shown = structure;
        shown.path = options.image;
        std::fputs(renderInfoText(shown, anomalies).c_str(), stdout);
    }
}

// --- list --------------------------------------------------------------------

struct ListOptions {
    std::string image;
    bool json = false;
    std::string layout;
};

// The first number brings the words and the later ones a comma: {3, 7} gives " overlaps 3,7". With
// no overlaps the text is empty, and the leading space lets the caller append it directly after a
// hash.
std::string overlapsText(const std::vector<int>& overlaps) {
    std::string text;
    for (const int other : overlaps) text += (text.empty() ? " overlaps " : ",") + std::to_string(other);
    return text;
}

std::string placeText(const ListedEntry& entry) {
    // The longest text from 32-bit values is "address ", 8 hex digits, " blocks " and 10 digits,
    // 34 characters and the terminator, so 48 is enough. A longer format has to be counted again.
    char text[48];
    if (const auto* data = std::get_if<DataFields>(&entry.fields))
        std::snprintf(text, sizeof text, "sectors %u-%u", data->startSector, data->endSector);
    else {
        const auto& program = std::get<ProgramFields>(entry.fields);
        // A stored block count of 0 means 256 blocks, so that is the number printed; 1 and up are
        // shown as they are.
        std::snprintf(text, sizeof text, "address %04x blocks %u", program.startAddress,
                      program.blockCount == 0 ? 256u : program.blockCount);
    }
    return text;
}

// `shownPath` is the path as typed, not the one kept in the listing, which is empty when it has no
// UTF-8 form.
void printListing(const Listing& listing, const std::string& shownPath) {
    const Digests& image = listing.image.digests;
    std::printf("image %s: %llu bytes, crc32 %s md5 %s sha1 %s\n", shownPath.c_str(),
                static_cast<unsigned long long>(listing.image.size), image.crc32.c_str(), image.md5.c_str(),
                image.sha1.c_str());
    std::printf("layout %s\n", std::string(layoutName(listing.layout)).c_str());
    for (const ListedDisk& disk : listing.disks) {
        std::printf("disk %d: %zu entries\n", disk.index, disk.entries.size());
        for (const ListedEntry& entry : disk.entries) {
            // The overlaps come last with their own leading space, so an entry without any ends
            // right after its SHA-1.
            std::printf("  %3d %-12s %s size %d readable %u crc32 %s md5 %s sha1 %s%s\n", entry.index,
                        entry.name.c_str(), placeText(entry).c_str(), entry.size, entry.readable,
                        entry.digests.crc32.c_str(), entry.digests.md5.c_str(), entry.digests.sha1.c_str(),
                        overlapsText(entry.overlaps).c_str());
        }
    }
}

void list(const ListOptions& options) {
    // The file is used twice over: these bytes are what listImage works on, while the reader opens
    // the path itself and finds the entries.
    const ByteBuffer image = readInput(options.image);
    std::unique_ptr<ImageReader> reader = ImageReader::open(options.image, layoutOption(options.layout));
    const ImageListing listed = listImage(*reader, image, textOfPath(options.image));
    if (!options.json) {
        printListing(listed.listing, options.image);
        return;
    }
    // The same writer produces extract's manifest, which is what keeps `--json` in the manifest's
    // shape; a change to one changes both.
    Expected<std::string> text = writeListing(listed.listing);
    if (!text) throw CommandFailure(text.error());
    std::fputs(text.value().c_str(), stdout);
}

// --- extract -----------------------------------------------------------------

// A folder beside `target` under a name no other run takes, filled and then
// renamed to `target`; removed with what it holds when dropped before.
class PendingFolder {
public:
    // Two draws of the random device are joined into one 64-bit seed, and up to 16 names are
    // tried. `path` is set only once a folder has really been created, which also ends the loop.
    // Lying beside the target keeps the later rename within one parent folder.
    explicit PendingFolder(const std::string& target) : target(target) {
        std::random_device seed;
        std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
        for (int attempt = 0; attempt < 16 && path.empty(); ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".~kit%016llx", static_cast<unsigned long long>(random()));
            if (host::createFolder((target + suffix).c_str())) path = target + suffix;
        }
        if (path.empty()) throw CommandFailure(systemFailure("cannot create a folder beside " + target));
    }
    ~PendingFolder() {
        // An empty path means commit has handed the folder over, and nothing may be removed any
        // more.
        if (path.empty()) return;
        // Backwards, because a folder is recorded before the files in it: the files go first, and
        // the folder is empty when its turn comes. Failures are ignored, as a destructor has
        // nobody to report them to.
        for (auto name = made.rbegin(); name != made.rend(); ++name) {
            // `made` does not say which names are folders, so each is tried as a file first and as
            // a folder when that fails.
            if (!host::removeFile(name->c_str())) host::removeFolder(name->c_str());
        }
        host::removeFolder(path.c_str());
    }
    // A copy would hold the same path, and the first of the two to be dropped would delete the
    // other's folder.
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    // `name` (the host's bytes, with '/' between folders) inside it.
    std::string inside(const std::string& name) const { return path + "/" + name; }

    void makeFolder(const std::string& name) {
        // The name is recorded only after the creation succeeded, so the destructor never touches
        // something this object did not make. Folders have to be made before the files inside
        // them.
        if (!host::createFolder(inside(name).c_str())) throw CommandFailure(systemFailure("cannot create " + inside(name)));
        made.push_back(inside(name));
    }

    // A new file, its bytes read back and compared.
    void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
        const std::string at = inside(name);
        std::optional<host::File> file = host::createNew(at.c_str());
        if (!file) throw CommandFailure(systemFailure("cannot create " + at));
        // Recorded before the write, so that a file cut short by a failed write is removed along
        // with the rest.
        made.push_back(at);
        // The result of close counts too, since some systems report a write error only then.
        // Closing first also means the read below sees the finished file.
        if (!file->writeAll(bytes.data(), bytes.size()) || !file->close())
            throw CommandFailure(systemFailure("cannot write " + at));
        const ByteBuffer back = readInput(at, bytes.size());
        // Comparing with both ends given also catches a file that came back shorter or longer.
        if (!std::equal(back.begin(), back.end(), bytes.begin(), bytes.end()))
            throw CommandFailure(at + ": what was read back differs from what was written");
    }

    // Gives the folder its target's name: an empty folder there is replaced.
    void commit() {
        // extract looked at the target before its long work, but something may have appeared there
        // since. Throwing here leaves `path` set, so the destructor still clears the pending
        // folder away.
        if (nameExists(target) && !host::removeFolder(target.c_str()))
            throw CommandFailure(systemFailure(target + " exists and is not an empty folder"));
        if (host::renameReplacing(path.c_str(), target.c_str()) != host::RenameResult::Renamed)
            throw CommandFailure(systemFailure("cannot rename " + path + " to " + target));
        // This disarms the destructor. `made` still lists names under the old path, but it is not
        // looked at once `path` is empty.
        path.clear();
    }

private:
    std::string target;
    // The pending folder while this object owns it, empty after commit.
    std::string path;
    // Full paths of folders and files in the order they were made; the destructor depends on that
    // order.
    std::vector<std::string> made;
};

struct ExtractOptions {
    std::string image;
    std::string folder;
};

// All that can be refused from the image alone comes before PendingFolder is built, so a refused
// image leaves nothing on disk. A failure after that point unwinds through its destructor.
void extract(const ExtractOptions& options) {
    if (nameExists(options.folder)) {
        const auto entries = host::listFolder(options.folder.c_str());
        if (!entries) throw CommandFailure(options.folder + " exists and is not a folder");
        if (!entries->empty()) throw CommandFailure(options.folder + " exists and is not empty");
    }
    const ByteBuffer image = readInput(options.image);
    std::unique_ptr<ImageReader> reader = ImageReader::open(options.image);
    // The manifest keeps the full path because rebuild opens the image by it, perhaps from another
    // working folder.
    const std::optional<std::string> whole = host::absolutePath(options.image.c_str());
    const std::string kept = whole ? textOfPath(*whole) : std::string();
    // One test covers both cases: no absolute path was found, or it has no valid UTF-8 form.
    if (kept.empty()) throw CommandFailure(options.image + ": its full path cannot be kept in the manifest as UTF-8");
    // The bound first, before any entry is hashed: an image whose entries
    // all name a whole disk would take minutes to hash only to be refused.
    std::uint64_t content = 0;
    // Entries that share sectors are each counted in full, since each would get a file of its own.
    // Two entries naming the same 1000 bytes add 2000.
    for (const ListedDisk& disk : listImage(*reader, image, kept, Hashes::None).listing.disks)
        for (const ListedEntry& entry : disk.entries) content += entry.readable;
    const std::uint64_t limit = extractLimit(reader->diskCount(), image.size());
    if (content > limit)
        throw CommandFailure("the entries of " + options.image + " name " + std::to_string(content) +
                             " bytes, more than its disks can hold (" + std::to_string(limit) +
                             "); nothing was extracted");
    // The second pass over the same entries, now with the hashes the manifest needs; the first
    // served only the sum above.
    const ImageListing listed = listImage(*reader, image, kept);

    // Made into text before any folder exists, so a listing that cannot be written costs nothing
    // on disk.
    Expected<std::string> manifest = writeListing(listed.listing);
    if (!manifest) throw CommandFailure(manifest.error());
    PendingFolder pending(options.folder);
    std::size_t files = 0;
    // `pieces` runs parallel to the listing by position: pieces[d][k] belongs to
    // disks[d].entries[k]. The folder's name comes from disk.index instead, which need not equal
    // d.
    for (std::size_t d = 0; d < listed.listing.disks.size(); ++d) {
        const ListedDisk& disk = listed.listing.disks[d];
        pending.makeFolder(nativeOrFail(diskFolderName(disk.index)));
        for (std::size_t k = 0; k < disk.entries.size(); ++k) {
            pending.writeFile(nativeOrFail(disk.entries[k].file), gather(image, listed.pieces[d][k]));
            ++files;
        }
    }
    const std::string& text = manifest.value();
    pending.writeFile(kManifestName, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    pending.commit();
    std::printf("%s: %zu files from %zu disks of %s, and %s\n", options.folder.c_str(), files,
                listed.listing.disks.size(), options.image.c_str(), kManifestName);
}

// --- rebuild -----------------------------------------------------------------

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
        // An entry's file name already includes its disk folder, so it can be compared with the
        // prefixed names that `check` builds.
        for (const ListedEntry& entry : disk.entries) expected.insert(nativeOrFail(entry.file));
    }
    // Looks at one level only: DIR itself with an empty prefix, or one disk folder with its name
    // and '/' as prefix. A folder is accepted only at the top level, so nothing can hide deeper
    // down.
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
        // A missing disk folder passes here. If the disk has entries, readAndPlan reports the
        // first file as missing; if it has none, nothing depends on the folder.
        if (!nameExists(joinPath(folder, disk))) continue;
        check(disk + "/", joinPath(folder, disk));
    }
}

// Rounds the length up to a multiple of `unit` and fills with zeros. With a unit of 512, 700 bytes
// become (700 + 511) / 512 = 2 units, 1024 bytes; 512 stay 512, and empty stays empty.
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

struct RebuildInputs {
    // Keyed by the manifest's UTF-8 name, not the native one. checkEntries looks names up in the
    // same form, and a missing key there means the file is unchanged.
    std::map<std::string, Bytes> changed;  // the new bytes of every file that changed, by its manifest file
    RebuildPlan plan;
};

// DIR's files against the source image and the plan of what changes. A
// file changed where its bytes are not those the image's reader finds for
// its entry (the image's SHA-1, the manifest's, vouches for the image);
// only the files that changed are kept. Before any is read, their sizes
// are held against what extract could have written for the image.
RebuildInputs readAndPlan(const RebuildCommandOptions& options, const Listing& manifest, const std::string& imagePath,
                          std::span<const std::uint8_t> image) {
    // Identity, not spelling, is compared, so another path to the same file is caught. The test on
    // `source` matters: two empty results would compare equal and refuse a harmless output.
    const auto source = host::identityOf(imagePath.c_str());
    if (source && host::identityOf(options.output.c_str()) == source)
        throw CommandFailure(options.output + " is the source image; rebuild writes a new one");
    refuseStrayFiles(options.folder, manifest);

    // Opened with the manifest's layout instead of a recognised one, so that disk and entry
    // indexes mean the same here as in the manifest.
    std::unique_ptr<ImageReader> reader = ImageReader::open(imagePath, manifest.layout);
    std::uint64_t total = 0;
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            const std::string path = joinPath(options.folder, nativeOrFail(entry.file));
            if (!nameExists(path)) throw CommandFailure(path + " is missing");
            const std::uint64_t size = inputSize(path);
            // Tested per file before the size joins the total, so the message can name the one
            // file that is too large.
            if (size > largestRebuiltFile(manifest.layout))
                throw CommandFailure(path + " is larger than any file the disk can hold (" +
                                     std::to_string(largestRebuiltFile(manifest.layout)) + " bytes)");
            total += size;
        }
    }
    // The same bound extract applied to this image, so a folder it wrote unchanged always fits.
    const std::uint64_t limit = extractLimit(reader->diskCount(), image.size());
    if (total > limit)
        throw CommandFailure("the files of " + options.folder + " hold " + std::to_string(total) +
                             " bytes, more than extract writes for its image (" + std::to_string(limit) +
                             "); nothing was written");

    RebuildInputs out;
    // No hashes are needed, as the files are compared with the image byte for byte.
    const ImageListing listed = listImage(*reader, image, manifest.image.path, Hashes::None);
    const auto places = placesOf(listed);
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            const ByteBuffer bytes = readInput(joinPath(options.folder, nativeOrFail(entry.file)));
            const auto at = places.find({disk.index, entry.index});
            // An entry the reader no longer finds counts as changed; the order of the two tests
            // also keeps the end iterator from being followed.
            if (at == places.end() || !sameBytes(bytes, stretchesOf(image, *at->second)))
                out.changed.emplace(entry.file, Bytes(bytes.begin(), bytes.end()));
        }
    }

    // Each disk's raw directory bytes go to the planner, keyed by disk index. One that cannot be
    // read stops the rebuild, even if no file on that disk changed.
    std::map<int, Bytes> directories;
    for (const ListedDisk& disk : manifest.disks) {
        std::optional<Bytes> directory = reader->directory(disk.index);
        if (!directory) throw CommandFailure("the directory of disk " + std::to_string(disk.index) + " cannot be read");
        directories[disk.index] = std::move(*directory);
    }
    ardane::RebuildOptions planOptions;
    planOptions.relocate = options.relocate;
    Expected<RebuildPlan> plan = planRebuild(manifest, out.changed, directories, *reader, planOptions);
    if (!plan) throw CommandFailure(plan.error());
    out.plan = std::move(plan.value());
    return out;
}

// NEW, written under `pending`, through the kit's readers: every entry
// found where its bytes are those DIR holds for it, the edited bytes
// padded to the end of their last sector or block. `rebuilt` are NEW's
// bytes, which the caller holds against the file.
void checkEntries(const RebuildCommandOptions& options, const Listing& manifest, const std::string& imagePath,
                  const std::string& pending, std::span<const std::uint8_t> rebuilt,
                  const std::map<std::string, Bytes>& changed) {
    // Data disks are filled by sectors of 512 bytes, program disks by blocks of 256; the edited
    // bytes below are padded to this unit.
    const std::size_t unit = manifest.layout == Layout::Data ? 512 : 256;
    // The readers are closed again before the caller renames the file:
    // Windows renames no file that is open.
    const ImageListing again = [&] {
        std::unique_ptr<ImageReader> check = ImageReader::open(pending, imagePath, manifest.layout);
        return listImage(*check, rebuilt, manifest.image.path, Hashes::None);
    }();
    const auto places = placesOf(again);
    for (const ListedDisk& disk : manifest.disks) {
        for (const ListedEntry& entry : disk.entries) {
            const auto at = places.find({disk.index, entry.index});
            const auto edited = changed.find(entry.file);
            // An entry that has vanished from the new image is a mismatch, and its iterator is not
            // followed.
            bool same = at != places.end();
            if (same) {
                const Stretches found = stretchesOf(rebuilt, *at->second);
                // Edited files are compared from memory, padded because the image holds whole
                // units: 700 edited bytes must read back as 1024 on a data disk. Unchanged ones
                // are held against DIR's file as it is, since extract wrote exactly those pieces.
                same = edited != changed.end() ? sameBytes(padded(edited->second, unit), found)
                                               : fileHolds(joinPath(options.folder, nativeOrFail(entry.file)), found);
            }
            if (!same)
                throw CommandFailure(entry.file + " does not read back from the new image as it should; nothing "
                                     "was written");
        }
    }
}

void rebuild(const RebuildCommandOptions& options) {
    const std::string manifestPath = joinPath(options.folder, kManifestName);
    // The manifest is read under a size limit, since DIR may hold something quite different by
    // that name.
    const ByteBuffer manifestText = readInput(manifestPath, kMaxListingText);
    Expected<Listing> read = readListing(std::string_view(reinterpret_cast<const char*>(manifestText.data()),
                                                          manifestText.size()));
    if (!read) throw CommandFailure(manifestPath + ": " + read.error());
    const Listing& manifest = read.value();
    const std::string imagePath = nativeOrFail(manifest.image.path);

    // Not const, because the planned writes are later made in this same buffer instead of a second
    // copy.
    ByteBuffer image = readInput(imagePath);
    const std::string notTheImage = imagePath + " is not the image " + options.folder +
                                    " was extracted from: its size or SHA-1 differs from the manifest's";
    // The size costs nothing to compare, so it goes before the hash and before any work on DIR.
    if (image.size() != manifest.image.size) throw CommandFailure(notTheImage);
    // The image's SHA-1 is computed beside the rest of the work up to the
    // plan, and decides first: an image that is not the manifest's is
    // refused as such, whatever else is wrong.
    RebuildInputs inputs;
    // Both tasks only read `image`, and only the second assigns `inputs`, so they need no lock. A
    // change that writes to either from both would. The image may be altered only after
    // runTogether has returned.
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
        // The offset is tested first, so the subtraction cannot wrap, whereas adding offset and
        // length could. In an image of 1000 bytes, a write at 900 may hold 100 bytes; 101 are
        // refused.
        if (write.offset > image.size() || write.bytes.size() > image.size() - write.offset)
            throw CommandFailure("a write would fall outside the image; nothing was written");
        // Writes replace bytes in place and never lengthen the buffer, so NEW has exactly the
        // source's size.
        std::copy(write.bytes.begin(), write.bytes.end(), image.begin() + write.offset);
    }
    // A view of `image`, not a copy: the buffer must not be resized or altered while the file is
    // written and checked.
    const std::span<const std::uint8_t> rebuilt(image.data(), image.size());

    // Written beside its target, read back and held against what was
    // meant, read again through the readers and held entry by entry against
    // DIR, both at once, and only then given its name.
    std::optional<host::PendingOutput> pending = host::PendingOutput::create(options.output.c_str());
    if (!pending) throw CommandFailure(systemFailure("cannot create a new file beside " + options.output));
    // Closed before the checks, which open the file again by its path and must see all of it.
    if (!writePieces(pending->file(), rebuilt) || !pending->file().close())
        throw CommandFailure(systemFailure("cannot write " + pending->path()));
    // The first check ties the file to the bytes in memory, the second ties those bytes to DIR.
    // Neither alone would show that the file on disk holds what DIR does.
    const std::function<void()> checks[] = {
        [&] {
            if (!fileHolds(pending->path(), {rebuilt}))
                throw CommandFailure(pending->path() + ": what was read back differs from what was written");
        },
        [&] { checkEntries(options, manifest, imagePath, pending->path(), rebuilt, inputs.changed); },
    };
    host::runTogether(checks);
    // Reached only when both checks returned without throwing; until here the output's name has
    // not been touched.
    if (!pending->commit()) throw CommandFailure(systemFailure("cannot replace " + options.output));

    const RebuildPlan& plan = inputs.plan;
    std::size_t moved = 0;
    for (const PlannedFile& file : plan.files) moved += file.relocated ? 1 : 0;
    // The first number is the planned files, the second every entry in the manifest, as in "2 of
    // 14 files written back". An untouched folder gives 0 and still produces NEW.
    std::printf("%s: %zu of %zu files written back", options.output.c_str(), plan.files.size(),
                [&] {
                    std::size_t all = 0;
                    for (const ListedDisk& disk : manifest.disks) all += disk.entries.size();
                    return all;
                }());
    if (moved > 0) std::printf(", %zu moved", moved);
    std::printf("\n");
    for (const PlannedFile& file : plan.files)
        std::printf("  %s: %u bytes%s\n", file.file.c_str(), file.size, file.relocated ? ", moved" : "");
}

}  // namespace

// Each command's options live in a shared_ptr that its callback captures by value. The parser
// fills them and runs the callback after this function has returned, so locals captured by
// reference would be gone by then.
void addDiskCommands(CLI::App& app) {
    auto infoOptions = std::make_shared<InfoOptions>();
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Show IMAGE's structure: disks, tracks, sectors and every anomaly found");
    infoCommand->add_option("IMAGE", infoOptions->image, "a D88 image or a raw sector dump")->required();
    infoCommand->add_flag("--json", infoOptions->json, "as JSON");
    infoCommand->callback([infoOptions] { info(*infoOptions); });

    auto listOptions = std::make_shared<ListOptions>();
    CLI::App* listCommand = app.add_subcommand(
        "list", "List every directory entry of IMAGE with where it lies, its size and its hashes");
    listCommand->add_option("IMAGE", listOptions->image, "a D88 image or a raw sector dump")->required();
    listCommand->add_flag("--json", listOptions->json, "as JSON, in the shape of extract's manifest");
    // layoutOption relies on this check. A new layout needs its word added in both places, or it
    // would be taken for Data.
    listCommand->add_option("--layout", listOptions->layout, "data or program (default: recognised from IMAGE)")
        ->check(CLI::IsMember({"data", "program"}));
    listCommand->callback([listOptions] { list(*listOptions); });

    auto extractOptions = std::make_shared<ExtractOptions>();
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Write every entry's readable bytes into DIR, a folder per disk, with DIR/manifest.json");
    extractCommand->add_option("IMAGE", extractOptions->image, "a D88 image or a raw sector dump")->required();
    extractCommand->add_option("DIR", extractOptions->folder, "a new or empty folder")->required();
    extractCommand->callback([extractOptions] { extract(*extractOptions); });

    auto rebuildOptions = std::make_shared<RebuildCommandOptions>();
    CLI::App* rebuildCommand = app.add_subcommand(
        "rebuild", "Make NEW from the image DIR's manifest names, with every changed file written back");
    rebuildCommand->add_option("DIR", rebuildOptions->folder, "a folder extract made")->required();
    rebuildCommand->add_option("-o,--output", rebuildOptions->output, "the new image")->required();
    rebuildCommand->add_flag("--relocate", rebuildOptions->relocate,
                             "move a data-disk file that outgrew its sectors to free ones");
    // The callback runs after parsing, so DIR and the output are known to be given; a failure
    // leaves rebuild as a CommandFailure for the caller of the parser.
    rebuildCommand->callback([rebuildOptions] { rebuild(*rebuildOptions); });
}

}  // namespace ardane
