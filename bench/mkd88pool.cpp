// mkd88pool FILE [DISKS [POOL_KIB]]: writes a D88 image whose 164 tracks
// all start at one pool of sector headers, POOL_KIB KiB (1024 by default)
// of 16-byte dummy headers that no lookup matches, followed by the 18 real
// sectors of tracks 0 and 1 (cylinder 0, both heads, sectors 1 to 9). The
// directory there lists 256 files of logical sectors 0 to 17 each, so that
// every sector d88dir reads is found only at the far end of the pool.
// Disks 2 to DISKS (1 by default, at most 64) are bare headers after the
// first disk whose track offsets point back at the same pool.
//
// Every header of the pool counts 1 sector but the first, which counts
// 65,535: a walk from the pool's start never reaches the header at position
// sectorCount - 1 and so goes through the whole pool.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bytes.h"
#include "datadisk.h"
#include "files.h"

namespace {

constexpr int kHeader = fixtures::kD88HeaderSize;
constexpr int kSectorHeader = fixtures::kD88SectorHeaderSize;

void putSectorHeader(fixtures::Bytes& out, int c, int h, int r, int n, int count, int dataSize) {
    std::uint8_t header[kSectorHeader] = {};
    header[0] = static_cast<std::uint8_t>(c);
    header[1] = static_cast<std::uint8_t>(h);
    header[2] = static_cast<std::uint8_t>(r);
    header[3] = static_cast<std::uint8_t>(n);
    kit::putLe16(header + 4, static_cast<std::uint16_t>(count));
    kit::putLe16(header + 0x0E, static_cast<std::uint16_t>(dataSize));
    out.insert(out.end(), header, header + kSectorHeader);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkd88pool FILE [DISKS [POOL_KIB]]\n");
        return 2;
    }
    const int diskCount = argc > 2 ? std::atoi(argv[2]) : 1;
    const long poolKib = argc > 3 ? std::atol(argv[3]) : 1024;
    if (diskCount < 1 || diskCount > 64 || poolKib < 1 || poolKib > 1 << 20) {
        std::fprintf(stderr, "mkd88pool: 1 to 64 disks, a pool of 1 KiB to 1 GiB\n");
        return 2;
    }

    std::vector<fixtures::DataDiskFile> files;
    for (int i = 0; i < 256; ++i) {
        const std::string name = {'F', static_cast<char>('A' + i / 26 / 26 % 26), static_cast<char>('A' + i / 26 % 26),
                                  static_cast<char>('A' + i % 26)};
        files.push_back({name, 0, 17, {}});
    }
    const fixtures::Bytes directory = fixtures::dataDirectory(files);

    fixtures::Bytes image(kHeader, 0);
    const long dummies = poolKib * 1024 / kSectorHeader;
    for (long i = 0; i < dummies; ++i) putSectorHeader(image, 0xFF, 0xFF, 0xFF, 0xFF, i == 0 ? 65535 : 1, 0);
    for (int s = 0; s < 18; ++s) {
        putSectorHeader(image, 0, s / 9, s % 9 + 1, 2, 1, fixtures::kDataSectorSize);
        fixtures::Bytes data = fixtures::patternFile(s, 1);
        if (s >= fixtures::kDataDirectorySector && s < fixtures::kDataDirectorySector + 4)
            std::copy_n(directory.begin() + (s - fixtures::kDataDirectorySector) * fixtures::kDataSectorSize,
                        fixtures::kDataSectorSize, data.begin());
        image.insert(image.end(), data.begin(), data.end());
    }
    const auto firstDiskSize = static_cast<std::uint32_t>(image.size());
    kit::putLe32(&image[0x1C], firstDiskSize);
    for (int t = 0; t < fixtures::kD88TrackCount; ++t) kit::putLe32(&image[0x20 + 4 * t], kHeader);

    // The later disks: a header each, whose offsets lead back to the pool
    // (negative as the signed offsets they are, so never beyond diskSize).
    for (int d = 1; d < diskCount; ++d) {
        const auto offset = static_cast<std::uint32_t>(image.size());
        fixtures::Bytes header(kHeader, 0);
        kit::putLe32(&header[0x1C], kHeader);
        for (int t = 0; t < fixtures::kD88TrackCount; ++t) kit::putLe32(&header[0x20 + 4 * t], kHeader - offset);
        image.insert(image.end(), header.begin(), header.end());
    }
    fixtures::writeFile(argv[1], image);
    return 0;
}
