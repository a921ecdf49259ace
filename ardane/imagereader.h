// An image file read through the kit's own readers, as d88dir and progdisk
// read it: D88Image for data disks (every disk of the file, sectors found
// by their whole ID), the SectorSource for the program disk (a D88 file's
// first disk with sectors found by R, or a raw dump). It answers where each
// sector's data lies (SectorLocator), gives each disk's directory as the
// programs read it, and the structure `info` reports.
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
    // Opens the image at `path` (the host's bytes). The layout is `forced`
    // or recognised from the image: more than one disk, or the directory's
    // first sector (sector 7 of 512 bytes) on track 0, make data disks; a
    // raw dump of 8 sectors of 1024 bytes, or a D88 file whose track 0 holds
    // sector 8 of 1024 bytes, the program disk; anything else is read as
    // data disks, as d88dir reads any file. A name ending in .d88 or .88d is
    // a D88 file, as progdisk has it; any other name a raw dump when its
    // size is one of the raw geometries, else a D88 file, as d88dir reads
    // any name. CommandFailure when the image cannot be opened.
    static std::unique_ptr<ImageReader> open(const std::string& path, std::optional<Layout> forced = std::nullopt);

    // The same, with the kind of the file given by the name `kindFrom`
    // rather than by the file's own name: for a new image written under a
    // pending name before it takes its target's name.
    static std::unique_ptr<ImageReader> open(const std::string& path, const std::string& kindFrom, Layout layout);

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
