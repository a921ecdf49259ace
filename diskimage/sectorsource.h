// An open disk image file from which one sector at a time is read by track
// index and sector number, as the image core's SectorReader reads it
// (sectorreader.h: a D88 image's first disk or a raw sector dump of one of
// four known sizes), through the file operations chosen at link time
// (fileops.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/paths.h"
#include "sectorreader.h"

// Four characters, the first in the most significant byte.
enum class ImageKind : std::uint32_t {
    None = 0,            // taken from the file name
    D88 = 0x2E443838,    // ".D88"
    Beta = 0x42455441,   // "BETA": a raw sector dump
};

// The image core's reader (sectorreader.h) over the file.
class SectorSource : public SectorReader {
public:
    // Whether `path` names the image file this source reads (also through
    // a link); false once it is closed.
    virtual bool isImageFile(const char* path) const = 0;

    // Closes the image file; the source is released when its owner drops it
    // (also when close was not called).
    virtual void close() = 0;
};

// Opens path as the given kind (None: as detectImageKind says); nothing for
// an unknown kind, a file that cannot be opened, a D88 file shorter than its
// header, a raw file of no known size, or no memory.
std::unique_ptr<SectorSource> openSectorSource(const char* path, ImageKind kind);

// D88 for an extension "d88" or "88d" in any case, Beta for any other.
ImageKind detectImageKind(const char* path,
                          const host::PathConventions& conv = host::hostConventions());
