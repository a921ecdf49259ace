// list: every directory entry of IMAGE with where it lies, its size and
// its hashes, as a table or as JSON in the shape of extract's manifest.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "disk/diskcommands.h"
#include "extractbound.h"
#include "disk/fileimagebytes.h"
#include "disk/imagefile.h"
#include "disk/imagelisting.h"
#include "failure.h"
#include "listing.h"
#include "shell/fileio.h"

namespace ardane {

namespace {

struct ListOptions {
    std::string image;
    bool json = false;
    bool hashes = false;
    std::string layout;
};

void list(const ListOptions& options) {
    refuseEmptyImageName(options.image);
    // Read by offset as it is hashed, never whole (see imagebytes.h).
    const InputFile file = InputFile::open(options.image);
    const FileImageBytes image(file);
    std::unique_ptr<ImageReader> reader = openImageFile(options.image, layoutOption(options.layout));
    // The bytes hashed stay within extract's bound: an image of a megabyte
    // may name thousands of times as many.
    const std::uint64_t bound = extractLimit(reader->diskCount(), image.size());
    const ImageListing listed = listImage(*reader, image, textOfPath(options.image),
                                          options.json || options.hashes ? Hashes::All : Hashes::Crc32, bound);
    if (options.json) {
        // Written as it is made: the text of 16,384 entries that overlap
        // one another is tens of megabytes.
        const auto put = [](std::string_view part) { std::fwrite(part.data(), 1, part.size(), stdout); };
        if (auto problem = writeListing(listed.listing, Unhashed::AsNull, put)) throw CommandFailure(*problem);
    } else {
        std::fputs(renderListingText(listed.listing, options.image, options.hashes).c_str(), stdout);
    }
    if (listed.unhashed == 0) return;
    const ListedDisk& disk = listed.listing.disks[listed.firstUnhashedDisk];
    std::fflush(stdout);
    std::fprintf(stderr,
                 "ardane: bound of %llu bytes hashed reached: %zu entr%s from entry %d of disk %d on listed without "
                 "hashes\n",
                 static_cast<unsigned long long>(bound), listed.unhashed, listed.unhashed == 1 ? "y" : "ies",
                 disk.entries[listed.firstUnhashedEntry].index, disk.index);
    throw BoundReached();
}

}  // namespace

void addListCommand(CLI::App& app) {
    auto listOptions = std::make_shared<ListOptions>();
    CLI::App* listCommand = app.add_subcommand(
        "list", "List every directory entry of IMAGE with where it lies, its size and its hashes");
    addImageArgument(*listCommand, listOptions->image);
    listCommand->add_flag("--json", listOptions->json, "as JSON, in the shape of extract's manifest");
    listCommand->add_flag("--hashes", listOptions->hashes, "MD5 and SHA-1 too, under each entry");
    addLayoutOption(*listCommand, listOptions->layout);
    listCommand->callback([listOptions] { list(*listOptions); });
}

}  // namespace ardane
