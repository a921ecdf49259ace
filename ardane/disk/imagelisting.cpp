#include "disk/imagelisting.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "disk/hostnames.h"
#include "failure.h"
#include "shell/hashes.h"
#include "host/threads.h"

namespace ardane {

namespace {

ImageListing listWithin(ImageReader& reader, std::span<const int> disks, std::optional<std::uint64_t> bound) {
    Expected<ImageListing> out = listPlaces(reader, disks, bound, hostDecoder());
    if (!out) throw CommandFailure(out.error());
    return std::move(out.value());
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

void addEntryDigests(const ImageBytes& image, ImageListing& out) { addDigestsOf(image, out, false, Algorithms::All); }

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
        Expected<ImageListing> out = listImagePlaces(reader, image.size(), shownPath, hostDecoder(), bound);
        if (!out) throw CommandFailure(out.error());
        return std::move(out.value());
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
