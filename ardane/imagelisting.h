// The listing of an image as its reader gives it: every directory entry of
// every disk, where its readable bytes lie in the file, their hashes and the
// files extract gives them, and the image's own hashes. list prints it,
// extract writes it and its files, rebuild reads a new image back with it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hashes.h"
#include "imagereader.h"
#include "listing.h"
#include "sectorlocator.h"

namespace ardane {

struct ImageListing {
    Listing listing;
    // The stretches of the image file holding each entry's readable bytes,
    // in the listing's order: pieces[disk][entry].
    std::vector<std::vector<std::vector<Piece>>> pieces;
    // Each disk's directory as the reader gives it, by disk index.
    std::map<int, std::vector<std::uint8_t>> directories;
};

// Hashes::None leaves every digest empty: for a caller that wants where the
// entries lie and compares their bytes itself.
enum class Hashes { All, None };

// `image` is the whole file the reader reads; `shownPath` the image's path as
// UTF-8 text, for the listing. CommandFailure when the program disk's
// directory cannot be read in full.
// `another`, where given, opens one more reader of the same image: the
// data disks are then listed in up to eight runs side by side, each by a
// reader of its own, with the same result.
ImageListing listImage(ImageReader& reader, std::span<const std::uint8_t> image, const std::string& shownPath,
                       Hashes hashes = Hashes::All,
                       const std::function<std::unique_ptr<ImageReader>()>& another = {});

// The digests of the image and of every entry of `out`, which a listing
// made with Hashes::None left empty.
void addDigests(std::span<const std::uint8_t> image, ImageListing& out);

// Where the entries of the data disks of `disks` alone lie, in that order,
// the image's summary and the digests left empty: for a caller that reads
// an image's disks side by side, a reader for each group. A disk the
// reader lacks has no entries; the program disk is listed whatever `disks`
// holds.
ImageListing listDisks(ImageReader& reader, std::span<const int> disks);

// The stretches of `image` that `pieces` name, cut where the image ends.
Stretches stretchesOf(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces);

// The bytes of `pieces`, one after another.
std::vector<std::uint8_t> gather(std::span<const std::uint8_t> image, const std::vector<Piece>& pieces);

}  // namespace ardane
