// An image file read through the kit's own readers, as d88dir and progdisk
// read it: D88Image for data disks (every disk of the file, sectors found
// by their whole ID), the SectorSource for the program disk (a D88 file's
// first disk with sectors found by R, or a raw dump); a raw dump of a data
// disk by its geometry. It answers where each sector's data lies
// (SectorLocator), gives each disk's directory as the programs read it,
// and the structure `info` reports.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imageinfo.h"
#include "listing.h"
#include "sectorlocator.h"

namespace ardane {

class ImageReader : public SectorLocator {
public:
    // Opens the image at `path` (the host's bytes), whatever its name. A
    // file of one of the raw dumps' sizes (progdisk's 327,680, 1,025,024,
    // 1,182,720 and 1,261,568 bytes, and a whole data disk's 737,280) is
    // a raw dump unless it reads as a D88 file whose disks add up to its
    // size; any other file is a D88 file when its first disk header fits
    // it (see imagereader.cpp). The layout is `forced` or recognised from
    // the image: more than one disk, or the directory's first sector
    // (sector 7 of 512 bytes) on track 0, make data disks; sector 8 of 1024
    // bytes on track 0 the program disk; anything else is read as data
    // disks, as d88dir reads any file. CommandFailure when the image cannot
    // be opened, or is neither a D88 file nor a raw dump.
    static std::unique_ptr<ImageReader> open(const std::string& path, std::optional<Layout> forced = std::nullopt);

    // The same, the file read as the kind of image the file `formatFrom`
    // is: for a new image written under a pending name, read as its
    // source is.
    static std::unique_ptr<ImageReader> open(const std::string& path, const std::string& formatFrom, Layout layout);

    // Whether `path` names a file that open reads as an image.
    static bool isDiskImage(const std::string& path);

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

}  // namespace ardane
