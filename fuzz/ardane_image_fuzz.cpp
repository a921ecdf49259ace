// ardane's info and list on any image, in-process on the library's units:
// each input is written into a scratch folder as "image.d88" (or, when it
// begins with 'R', the rest as the start of a raw dump of the program disk,
// padded with zeros to its 1,261,568 bytes, "image.img"; with 'D', of a
// data disk, padded to 737,280 bytes) and opened as the
// commands open it, with the layout recognised and forced both ways. The
// report is made as text and as JSON; every listing is written as JSON and
// must read back as the same listing, its entries' readable bytes within
// their sizes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "fuzzsupport.h"
#include "disk/hostnames.h"
#include "imageinfo.h"
#include "disk/imagelisting.h"
#include "disk/imagefile.h"
#include "listing.h"

namespace {

constexpr std::size_t kFileSizeLimit = 2 << 20;
constexpr std::size_t kRawSize = 1261568;
constexpr std::size_t kRawDataDiskSize = 737280;
constexpr std::size_t kMostReported = 1024;

void checkListing(ardane::ImageReader& reader, const std::vector<std::uint8_t>& image, const std::string& name) {
    std::optional<ardane::ImageListing> listed;
    try {
        listed = ardane::listImage(reader, image, name);
    } catch (const ardane::CommandFailure&) {
        return;  // the program disk's directory cannot be read: list says so
    }
    const ardane::Listing& listing = listed->listing;
    for (std::size_t d = 0; d < listing.disks.size(); ++d) {
        const auto& entries = listing.disks[d].entries;
        if (listed->pieces[d].size() != entries.size()) fuzzing::finding("pieces and entries differ in number");
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].readable > static_cast<std::uint32_t>(std::max(entries[k].size, 0)))
                fuzzing::finding("an entry reads more than its size");
            if (ardane::gather(image, listed->pieces[d][k]).size() != entries[k].readable)
                fuzzing::finding("an entry's pieces do not hold its readable bytes");
        }
    }
    const ardane::Expected<std::string> text = ardane::writeListing(listing);
    if (!text) fuzzing::finding("a listing is not written: " + text.error());
    const ardane::Expected<ardane::Listing> back = ardane::readListing(text.value());
    if (!back) fuzzing::finding("a listing written does not read back: " + back.error());
    if (!(back.value() == listing)) fuzzing::finding("a listing written reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("ardane-image");
    (void)ready;
    scratch.enter();
    std::vector<std::uint8_t> image(data, data + size);
    std::string name = "image.d88";
    if (size > 0 && (data[0] == 'R' || data[0] == 'D')) {
        image.erase(image.begin());
        image.resize(data[0] == 'R' ? kRawSize : kRawDataDiskSize, 0);
        name = "image.img";
    }
    scratch.put(name, image.data(), image.size());

    using ardane::Layout;
    for (const std::optional<Layout> forced : {std::optional<Layout>{}, std::optional{Layout::Data},
                                               std::optional{Layout::Program}}) {
        std::unique_ptr<ardane::ImageReader> reader;
        try {
            reader = ardane::openImageFile(name, forced);
        } catch (const ardane::CommandFailure&) {
            continue;
        }
        if (!forced) {
            const ardane::ImageInfo structure = reader->structure(name);
            const std::vector<ardane::Anomaly> anomalies = ardane::findAnomalies(structure);
            // The reports of a large structure (64 disks of garbage tracks
            // make hundreds of thousands of sector lines) take the fuzzer a
            // second each and exercise nothing more than a small one's.
            std::size_t sectors = 0;
            for (const ardane::DiskInfo& disk : structure.disks)
                for (const ardane::TrackInfo& track : disk.tracks) sectors += track.headers().size();
            if (sectors + anomalies.size() <= kMostReported) {
                const std::uint64_t bound = ardane::outputBound(structure.fileSize);
                for (const bool withSectors : {false, true}) {
                    const std::string text = ardane::renderInfoText(structure, anomalies, withSectors);
                    if (text.empty()) fuzzing::finding("an empty report");
                    if (text.size() > bound) fuzzing::finding("a report past its bound");
                }
                const auto json = ardane::renderInfoJson(structure, anomalies);
                if (!json) fuzzing::finding("no JSON report for a UTF-8 path");
                else if (json.value().size() > bound) fuzzing::finding("a JSON report past its bound");
            }
        }
        checkListing(*reader, image, name);
    }
    scratch.clear();
    scratch.leave();
    return 0;
}
