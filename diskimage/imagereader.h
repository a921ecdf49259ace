// An image read through the kit's own readers, as d88dir and progdisk
// read it: the D88 container for data disks (every disk of the file,
// sectors found by their whole ID), progdisk's SectorReader for the program
// disk (a D88 file's first disk with sectors found by R, or a raw dump); a
// raw dump of a data disk by its geometry. It answers where each sector's
// data lies (SectorLocator), gives each disk's directory as the programs
// read it, and the structure `info` reports.
//
// What is read as what: a file of one of the raw dumps' sizes (progdisk's
// 327,680, 1,025,024, 1,182,720 and 1,261,568 bytes, and a whole data
// disk's 737,280) is a raw dump unless it reads as a D88 file whose disks
// add up to its size; any other file is a D88 file when its first disk
// header fits it (see imagereader.cpp). The layout is forced or recognised
// from the image: more than one disk, or the directory's first sector
// (sector 7 of 512 bytes) on track 0, make data disks; sector 8 of 1024
// bytes on track 0 the program disk; anything else is read as data disks,
// as d88dir reads any file.
//
// The programs open an image file (ardane/disk/imagefile.h); one who holds
// the image in memory opens it with openImage over its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "d88container.h"
#include "d88source.h"
#include "expected.h"
#include "imageinfo.h"
#include "listing.h"
#include "sectorlocator.h"
#include "sectorreader.h"

namespace ardane {

class ImageReader : public SectorLocator {
public:
    virtual Layout layout() const = 0;
    // Data disks: the disks the D88 reader indexed; the program disk: 1.
    virtual int diskCount() const = 0;
    // The directory of `disk` as the program reads it: data disks, the
    // whole 512-byte sectors of logical sectors 6 to 9 up to the first
    // that cannot be read; the program disk, the 1024 bytes of track 0
    // sector 8, or nothing when the sector does not give them all.
    virtual std::optional<std::vector<std::uint8_t>> directory(int disk) = 0;
    // The structure `info` reports.
    virtual ImageInfo structure(const std::string& shownPath) = 0;
};

// What an image reader is opened over: the parts of one image, each opened
// when it is asked for. A part that cannot be opened is the opener's to
// tell (the programs' throw CommandFailure with the system's reason).
class ImageOpener {
public:
    virtual ~ImageOpener() = default;
    virtual std::uint64_t size() = 0;
    // The D88 container over the image, open (with 0 disks where the image
    // holds no whole disk header).
    virtual std::unique_ptr<D88Container> container() = 0;
    // The image's bytes by offset, for a raw dump's data disk.
    virtual std::unique_ptr<d88::ByteSource> bytes() = 0;
    // progdisk's reader of the image as a D88 file (`d88`) or a raw dump;
    // nothing where it does not read the image (a D88 file shorter than
    // its header).
    virtual std::unique_ptr<SectorReader> sectors(bool d88) = 0;
};

// What the image is read as: a raw dump or a D88 file by the rules above,
// the container open over it and `size` its size; nothing for neither.
std::optional<ImageFormat> imageFormatOf(D88Container& image, std::uint64_t size);
// The same for the image `opener` opens; refused as openImage refuses an
// image of neither kind.
Expected<ImageFormat> imageFormat(ImageOpener& opener, const std::string& name);

// The reader of the image `opener` opens, read as `format` (nothing: as the
// image itself tells) in the layout `forced` or the one it tells. Refused,
// with `name` the image's as the message shows it, where the image is
// neither a D88 file nor a raw dump, or the program disk of a D88 file
// shorter than its disk header.
Expected<std::unique_ptr<ImageReader>> openImage(ImageOpener& opener, std::optional<ImageFormat> format,
                                                 std::optional<Layout> forced, const std::string& name);

// The reader of an image held in memory, which must outlive it; as above.
Expected<std::unique_ptr<ImageReader>> openImage(std::span<const std::uint8_t> image, const std::string& name,
                                                 std::optional<Layout> forced = std::nullopt,
                                                 std::optional<ImageFormat> format = std::nullopt);

// Whether openImage reads the image in memory as an image, and as what.
bool isDiskImage(std::span<const std::uint8_t> image);
std::optional<ImageFormat> imageFormatOf(std::span<const std::uint8_t> image);

}  // namespace ardane
