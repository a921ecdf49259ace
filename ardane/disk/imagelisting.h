// The listing of an image as its reader gives it (imageplaces.h, the image
// core) with the digests: every directory entry of every disk, where its
// readable bytes lie in the file, their hashes and the files extract gives
// them, and the image's own hashes. list prints it,
// extract writes it and its files, rebuild reads a new image back with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/hashes.h"
#include "disk/fileimagebytes.h"
#include "imageplaces.h"
#include "imagereader.h"
#include "listing.h"
#include "sectorlocator.h"

namespace ardane {

// Which digests a listing computes. None leaves every digest empty: for a
// caller that wants where the entries lie and compares their bytes itself;
// Crc32 leaves MD5 and SHA-1 empty.
enum class Hashes { All, Crc32, None };

// `image` is the whole file the reader reads; `shownPath` the image's path as
// UTF-8 text, for the listing. CommandFailure when the program disk's
// directory cannot be read in full. The image is hashed while its disks
// are listed and their entries hashed; the bytes of entries that name the
// same stretches are hashed once.
// With a `bound`, the entries' bytes hashed stay within it: entries are
// taken in the listing's order, those whose stretches an entry before
// took cost nothing, and the first entry whose bytes would pass the bound
// and every entry after it are listed with their places, sizes and
// readable bytes, no digests and no pieces (counted in `unhashed`).
// The image is read from `image` as it is hashed, a piece at a time (see
// imagebytes.h); a caller that holds the image whole may give it in memory.
ImageListing listImage(ImageReader& reader, const ImageBytes& image, const std::string& shownPath,
                       Hashes hashes = Hashes::All, std::optional<std::uint64_t> bound = std::nullopt);
ImageListing listImage(ImageReader& reader, std::span<const std::uint8_t> image, const std::string& shownPath,
                       Hashes hashes = Hashes::All, std::optional<std::uint64_t> bound = std::nullopt);

// The digests of the image and of every entry of `out`, which a listing
// made with Hashes::None left empty.
void addDigests(const ImageBytes& image, ImageListing& out);
void addDigests(std::span<const std::uint8_t> image, ImageListing& out);
// Those of every entry of `out` alone, the image's left as they are.
void addEntryDigests(const ImageBytes& image, ImageListing& out);

// The digests of the whole image (or its CRC32 alone), read a piece at a
// time: MD5 on a thread of its own beside CRC32 and SHA-1.
Expected<Digests> digestsOfImage(const ImageBytes& image, Algorithms algorithms = Algorithms::All);

// Where the entries of the data disks of `disks` alone lie, in that order,
// the image's summary and the digests left empty: for a caller that reads
// an image's disks side by side, a reader for each group. A disk the
// reader lacks has no entries; the program disk is listed whatever `disks`
// holds.
ImageListing listDisks(ImageReader& reader, std::span<const int> disks);

}  // namespace ardane
