// Data disks: 9 sectors of 512 bytes (size code 2) per track, two heads.
// Logical sector s is on track index s / 9, sector s % 9 + 1. The directory
// is 2,048 bytes from logical sector 6 (cylinder 0 head 0 sectors 7-9, then
// cylinder 0 head 1 sector 1): 256 entries of
//   0  4  name, ended by a space; a first byte of 0 marks a free entry
//   4  2  startSector (u16), first logical sector
//   6  2  endSector (u16), last logical sector, inclusive
#include "d88dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "d88image.h"
#include "host/console.h"
#include "host/files.h"
#include "host/paths.h"

namespace d88dir {

namespace {

constexpr int kSectorSize = 512;
constexpr int kSizeCode = 2;
constexpr int kSectorsPerTrack = 9;
constexpr int kDirectorySize = 2048;
constexpr int kEntrySize = 8;
static_assert(kFileBufferSize == 80 * 2 * kSectorsPerTrack * kSectorSize, "one whole disk");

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

std::string DirectoryExtractor::entryName(const std::uint8_t* entry) const {
    std::string name;
    for (int k = 0; k < 4 && entry[k] != ' ' && entry[k] != 0; ++k) name += static_cast<char>(entry[k]);
    if (name.compare(0, 3, "COM") == 0) name[0] = '_';
    if (name == previousName) name += '_';
    return name;
}

void DirectoryExtractor::walkEntries(int entryCount) {
    for (int i = 0; i < entryCount; ++i) {
        const std::uint8_t* entry = directory.data() + kEntrySize * i;
        if (entry[0] == 0) continue;
        const std::string name = entryName(entry);
        const int startSector = kit::le16(entry + 4);
        const int endSector = kit::le16(entry + 6);
        const std::int32_t size = (endSector - startSector + 1) * kSectorSize;
        const int track = startSector / kSectorsPerTrack;
        const int sector = startSector % kSectorsPerTrack + 1;
        std::printf("%-12s  TRACK:%02x SECTOR:%02x SIZE:%04x\n", name.c_str(), track, sector,
                    static_cast<unsigned>(size));
        extractFile(name, track, track / 2, track % 2, sector, size);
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
        const int got = image.readSectors(0, 0, 0, 7, kSizeCode, directory.data(), kDirectorySize);
        walkEntries(got / kEntrySize);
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
