// mkd88runs FILE [DISKS]: writes a D88 image of DISKS (64 by default) data
// disks whose 256 entries each are long runs over one pool of sectors, no
// two entries of the image the same run: what a listing that hashes every
// entry's bytes pays for most, against an image of under a megabyte.
//
// The first disk is a whole data disk of 80 cylinders (1,440 logical
// sectors of random bytes, its directory in logical sectors 6 to 9). Every
// later disk is 2,800 bytes: its header, and of its own only the four
// directory sectors (track 0 R 7 to 9, track 1 R 1); the offsets of its
// tracks 2 to 159 lead back to the first disk's tracks (negative, as the
// signed offsets they are), whose sectors carry the same IDs. Entry i of
// the image (disk i / 256, slot i % 256) runs from logical sector
// 18 + i % 128 to 1439 - i / 128: about 1,300 sectors, 650 KiB each, and
// 10.9 GB for all 16,384 entries of 64 disks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytes.h"
#include "datadisk.h"
#include "files.h"

namespace {

constexpr int kTracks = 160;  // 80 cylinders, two heads
constexpr int kTrackBytes = fixtures::kDataSectorsPerTrack * (fixtures::kD88SectorHeaderSize + fixtures::kDataSectorSize);
constexpr int kFirstRunSector = 18;  // the first sector past the later disks' own tracks

std::vector<fixtures::DataDiskFile> directoryOf(int disk) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<fixtures::DataDiskFile> files;
    for (int k = 0; k < 256; ++k) {
        const int i = disk * 256 + k;
        const std::string name = {'R', kDigits[i / 36 / 36 % 36], kDigits[i / 36 % 36], kDigits[i % 36]};
        files.push_back({name, static_cast<std::uint16_t>(kFirstRunSector + i % 128),
                         static_cast<std::uint16_t>(1439 - i / 128), {}});
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkd88runs FILE [DISKS]\n");
        return 2;
    }
    const int diskCount = argc > 2 ? std::atoi(argv[2]) : 64;
    if (diskCount < 1 || diskCount > 64) {
        std::fprintf(stderr, "mkd88runs: 1 to 64 disks\n");
        return 2;
    }
    fixtures::DataDisk pool;
    pool.files = directoryOf(0);
    fixtures::D88Disk first = fixtures::makeDataDisk(pool);
    std::uint32_t seed = 1;
    for (auto& [index, track] : first.tracks)
        for (fixtures::D88Sector& sector : track.sectors) {
            const int logical = index * fixtures::kDataSectorsPerTrack + sector.r - 1;
            if (logical < fixtures::kDataDirectorySector || logical >= fixtures::kDataDirectorySector + 4)
                sector.data = fixtures::randomBytes(fixtures::kDataSectorSize, seed++);
        }
    fixtures::Bytes image = fixtures::buildD88Disk(first);

    for (int d = 1; d < diskCount; ++d) {
        const fixtures::Bytes directory = fixtures::dataDirectory(directoryOf(d));
        const auto part = [&](int k) {
            const auto at = directory.begin() + k * fixtures::kDataSectorSize;
            return fixtures::Bytes(at, at + fixtures::kDataSectorSize);
        };
        fixtures::D88Disk disk;
        disk.name = "RUNS " + std::to_string(d);
        for (int r = 7; r <= 9; ++r) disk.tracks[0].sectors.push_back(fixtures::makeSector(0, 0, r, 2, part(r - 7)));
        disk.tracks[1].sectors.push_back(fixtures::makeSector(0, 1, 1, 2, part(3)));
        const auto base = static_cast<std::uint32_t>(image.size());
        for (int t = 2; t < kTracks; ++t)
            disk.offsetOverrides[t] = static_cast<std::uint32_t>(fixtures::kD88HeaderSize + t * kTrackBytes) - base;
        const fixtures::Bytes bytes = fixtures::buildD88Disk(disk);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    fixtures::writeFile(argv[1], image);
    return 0;
}
