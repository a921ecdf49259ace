// d88dir walks the data disks' directory of datadirectory.h on every disk
// of the image and writes each file's run of logical sectors.
#include "d88dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "d88image.h"
#include "datadirectory.h"
#include "host/console.h"
#include "host/files.h"
#include "host/paths.h"

namespace d88dir {

namespace {

using namespace diskcore::datadisk;
static_assert(kFileBufferSize == 737280, "one whole disk");

// "The file cannot be opened", in Shift-JIS.
constexpr char kCannotOpenMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1\n";

// Said once, when the first file past the bound is not written.
constexpr char kBoundMessage[] = "d88dir: bound of %s bytes reached, no further files written\n";

}  // namespace

std::int64_t outputBound(int diskCount, std::uint64_t imageSize) {
    const std::int64_t disks = kBoundFactor * kFileBufferSize * std::max(diskCount, 0);
    // Images of 2 GiB and more are not provided for; the product stays far
    // inside 64 bits.
    const std::int64_t size = kBoundFactor * static_cast<std::int64_t>(std::min<std::uint64_t>(imageSize, INT32_MAX));
    return std::max(disks, size);
}

DirectoryExtractor::DirectoryExtractor(D88Image& image, std::FILE* errors)
    : image(image), errors(errors), fileBuffer(kFileBufferSize) {}

// Whether a file of `length` bytes may still be created.
bool DirectoryExtractor::withinBound(std::int32_t length) {
    if (boundHit) return false;
    if (!bound) bound = outputBound(image.getDiskCount(), image.imageSize().value_or(0));
    if (written + length <= *bound) return true;
    boundHit = true;
    std::fprintf(errors, kBoundMessage, std::to_string(*bound).c_str());
    return false;
}

// An entry larger than one disk is cut to the file buffer, one whole disk:
// its listing line still shows the directory's size.
bool DirectoryExtractor::extractFile(const std::string& name, int track, int c, int h, int r, std::int32_t size) {
    if (size <= 0 || boundHit) return false;
    if (!host::isPlainFileName(host::hostConventions(), name.c_str())) return false;
    // The image itself, also through a link, is never replaced.
    if (image.isImageFile(name.c_str())) return false;
    const std::int32_t length = std::min(size, kFileBufferSize);
    // The first sector decides whether there is a file at all; it is read
    // again with the rest.
    const int first = std::min(length, kSectorSize);
    if (image.readSector(track, c, h, r, kSizeCode, fileBuffer.data(), first) < first) return false;
    if (!withinBound(length)) return false;

    // A new file in the name's place: a link there is replaced, never
    // written through.
    std::optional<host::File> out = host::createReplacing(name.c_str());
    if (!out) return false;
    written += length;
    const int got = image.readSectors(track, c, h, r, kSizeCode, fileBuffer.data(), length);
    // Past an early stop the file holds zeros, never an earlier file's bytes.
    std::fill(fileBuffer.begin() + got, fileBuffer.begin() + length, 0);
    // One write of the whole file; a file cut short by a failed write stays.
    const bool whole = out->writeAll(fileBuffer.data(), static_cast<std::size_t>(length));
    return out->close() && whole;
}

std::string DirectoryExtractor::entryName(const diskcore::DataEntry& entry) const {
    std::string name = entry.formedName();
    if (name.compare(0, 3, "COM") == 0) name[0] = '_';
    if (name == previousName) name += '_';
    return name;
}

void DirectoryExtractor::walkEntries(std::span<const std::uint8_t> read) {
    for (const diskcore::DataEntry& entry : diskcore::dataEntries(read)) {
        const std::string name = entryName(entry);
        const std::int32_t size = entry.size();
        const diskcore::DataSectorId first = diskcore::dataSectorId(entry.startSector);
        std::printf("%-12s  TRACK:%02x SECTOR:%02x SIZE:%04x\n", name.c_str(), first.track, first.sector,
                    static_cast<unsigned>(size));
        extractFile(name, first.track, first.cylinder, first.head, first.sector, size);
        previousName = name;
    }
}

int DirectoryExtractor::run(const char* imagePath) {
    if (!image.open(imagePath)) {
        std::fputs(kCannotOpenMessage, errors);
        return kExitFailed;
    }
    for (int disk = 0; disk < image.getDiskCount(); ++disk) {
        image.selectDisk(disk);
        image.setSectorRange(1, kSectorsPerTrack);
        // Only the entries actually read are walked: a directory cut short
        // never shows an earlier disk's entries again.
        directory.fill(0);
        const diskcore::DataSectorId at = diskcore::dataSectorId(kDirectorySector);
        const int got =
            image.readSectors(at.track, at.cylinder, at.head, at.sector, kSizeCode, directory.data(), kDirectorySize);
        walkEntries(std::span<const std::uint8_t>(directory.data(), static_cast<std::size_t>(std::max(got, 0))));
    }
    return boundHit ? kExitBoundHit : kExitWalked;
}

int run(int argc, char** argv) {
    host::prepareConsole();
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s [d88file]\n", argc > 0 && argv[0] ? argv[0] : "d88dir");
        return kExitFailed;
    }
    // The program-wide reader; its file is closed when the program ends.
    static D88Image image;
    static DirectoryExtractor extractor(image);
    return extractor.run(argv[1]);
}

}  // namespace d88dir
