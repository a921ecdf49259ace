// The listing of an image as its reader gives it, without digests: every
// directory entry of every disk, where its readable bytes lie in the image,
// the names and files extract gives them, and which overlap. The shell
// fills in the digests (ardane/disk/imagelisting.h: listImage, addDigests);
// a caller that only shows where entries lie (a map) or compares their
// bytes itself takes it as it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expected.h"
#include "extractnames.h"
#include "imagereader.h"
#include "listing.h"
#include "sectorlocator.h"
#include "stretches.h"

namespace ardane {

struct ImageListing {
    Listing listing;
    // The stretches of the image file holding each entry's readable bytes,
    // in the listing's order: pieces[disk][entry]; none for an entry past
    // the bound (see listPlaces).
    std::vector<std::vector<std::vector<Piece>>> pieces;
    // Each disk's directory as the reader gives it, by disk index.
    std::map<int, std::vector<std::uint8_t>> directories;
    // Where a bound was reached: the entries listed without digests, from
    // the first of them (its disk's place in `listing.disks`, its own in
    // the disk's entries) to the last entry of the listing.
    std::size_t unhashed = 0;
    std::size_t firstUnhashedDisk = 0;
    std::size_t firstUnhashedEntry = 0;
};

// Stretches ordered by what they name, for entries that name the same.
struct PiecesLess {
    bool operator()(std::span<const Piece> a, std::span<const Piece> b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Piece& x, const Piece& y) {
            return x.offset != y.offset ? x.offset < y.offset : x.length < y.length;
        });
    }
};

// Where the entries of the data disks of `disks` lie, in that order (a
// disk the reader lacks has no entries; the program disk is listed
// whatever `disks` holds), the image's summary and every digest left
// empty; data-disk names read with `decode`. With a `bound`, the entries
// whose bytes are to be hashed stay within it: entries are taken in the
// listing's order, those whose stretches an entry before took cost
// nothing, and the first entry whose bytes would pass the bound and every
// entry after it keep their places, sizes and readable bytes but no pieces
// (counted in `unhashed`). Refused when the program disk's directory
// cannot be read in full.
Expected<ImageListing> listPlaces(ImageReader& reader, std::span<const int> disks,
                                  std::optional<std::uint64_t> bound, const CharacterDecoder& decode);

// Every disk of the reader so, with the image's summary: `shownPath` the
// image's path as UTF-8 text, `imageSize` its size, the digests empty.
Expected<ImageListing> listImagePlaces(ImageReader& reader, std::uint64_t imageSize, const std::string& shownPath,
                                       const CharacterDecoder& decode,
                                       std::optional<std::uint64_t> bound = std::nullopt);

// The stretches of `image` that `pieces` name, cut where the image ends.
Stretches stretchesOf(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces);

// The bytes of `pieces`, one after another.
std::vector<std::uint8_t> gather(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces);

}  // namespace ardane
