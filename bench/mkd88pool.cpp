// mkd88pool [--distinct] FILE [DISKS [POOL_KIB]]: writes a D88 image whose 164 tracks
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
//
// With --distinct every track of every disk starts at a header of its own,
// and every header counts 65,535, so that each walk examines 65,535
// headers, most of them headers that other walks examine too. Disk d's
// track 0 starts at header d of a prelude of DISKS dummy headers, which
// the 9 real sectors of track 0 follow (the directory in sectors 7 to 9:
// one entry for each of tracks 1 to 163, at its sector 1, which no header
// holds); tracks 1 to 163 start at headers of the pool spread evenly over
// it, disk after disk. The pool holds POOL_KIB KiB of headers, or more
// where the walks need it to stay inside it: d88dir walks all 164 tracks
// of every disk and finds no file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The later disks: a header each, whose offsets lead back to `starts`
// (negative as the signed offsets they are, so never beyond diskSize).
void addDisks(fixtures::Bytes& image, int diskCount, const std::vector<std::uint32_t>& starts) {
    for (int d = 1; d < diskCount; ++d) {
        const auto offset = static_cast<std::uint32_t>(image.size());
        fixtures::Bytes header(kHeader, 0);
        kit::putLe32(&header[0x1C], kHeader);
        for (int t = 0; t < fixtures::kD88TrackCount; ++t)
            kit::putLe32(&header[0x20 + 4 * t], starts[static_cast<std::size_t>(d * fixtures::kD88TrackCount + t)] - offset);
        image.insert(image.end(), header.begin(), header.end());
    }
}

fixtures::Bytes distinctStarts(int diskCount, long poolKib) {
    constexpr int kTracks = fixtures::kD88TrackCount;
    constexpr long kWalk = 65535;
    std::vector<fixtures::DataDiskFile> files;
    for (int t = 1; t < kTracks; ++t) {
        const std::string name = {'T', static_cast<char>('0' + t / 100), static_cast<char>('0' + t / 10 % 10),
                                  static_cast<char>('0' + t % 10)};
        const auto sector = static_cast<std::uint16_t>(t * fixtures::kDataSectorsPerTrack);
        files.push_back({name, sector, sector, {}});
    }
    const fixtures::Bytes directory = fixtures::dataDirectory(files);

    fixtures::Bytes image(kHeader, 0);
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(diskCount * kTracks));
    const auto here = [&image] { return static_cast<std::uint32_t>(image.size()); };
    for (int d = 0; d < diskCount; ++d) {
        starts[static_cast<std::size_t>(d * kTracks)] = here();
        putSectorHeader(image, 0xFF, 0xFF, 0xFF, 0xFF, 65535, 0);
    }
    for (int r = 1; r <= fixtures::kDataSectorsPerTrack; ++r) {
        putSectorHeader(image, 0, 0, r, 2, 65535, fixtures::kDataSectorSize);
        fixtures::Bytes data = fixtures::patternFile(r - 1, 1);
        if (r >= 7) std::copy_n(directory.begin() + (r - 7) * fixtures::kDataSectorSize, fixtures::kDataSectorSize, data.begin());
        image.insert(image.end(), data.begin(), data.end());
    }
    const long walks = static_cast<long>(diskCount) * (kTracks - 1);
    const long dummies = std::max(poolKib * 1024 / kSectorHeader, walks + kWalk);
    const long stride = (dummies - kWalk) / walks;
    const std::uint32_t pool = here();
    for (int d = 0; d < diskCount; ++d)
        for (int t = 1; t < kTracks; ++t)
            starts[static_cast<std::size_t>(d * kTracks + t)] =
                pool + static_cast<std::uint32_t>((d * (kTracks - 1) + t - 1) * stride * kSectorHeader);
    for (long i = 0; i < dummies; ++i) putSectorHeader(image, 0xFF, 0xFF, 0xFF, 0xFF, 65535, 0);
    kit::putLe32(&image[0x1C], here());
    for (int t = 0; t < kTracks; ++t) kit::putLe32(&image[0x20 + 4 * t], starts[static_cast<std::size_t>(t)]);
    addDisks(image, diskCount, starts);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    const bool distinct = argc > 1 && std::string(argv[1]) == "--distinct";
    if (distinct) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkd88pool [--distinct] FILE [DISKS [POOL_KIB]]\n");
        return 2;
    }
    const int diskCount = argc > 2 ? std::atoi(argv[2]) : 1;
    const long poolKib = argc > 3 ? std::atol(argv[3]) : 1024;
    if (diskCount < 1 || diskCount > 64 || poolKib < 1 || poolKib > 1 << 20) {
        std::fprintf(stderr, "mkd88pool: 1 to 64 disks, a pool of 1 KiB to 1 GiB\n");
        return 2;
    }
    if (distinct) {
        fixtures::writeFile(argv[1], distinctStarts(diskCount, poolKib));
        return 0;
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

    addDisks(image, diskCount,
             std::vector<std::uint32_t>(static_cast<std::size_t>(diskCount * fixtures::kD88TrackCount), kHeader));
    fixtures::writeFile(argv[1], image);
    return 0;
}
