// d88dir's whole run, worked out from the image's bytes in memory by the
// rules of the reader and the walk, one plain step at a time, with no file
// and no cache: the listing and the files (by final name) it must write.
// The fuzz target holds the program's job against it.
//
// Reader: disks indexed from offset 0 while a whole 688-byte header is
// there (at most 64; offsets add up modulo 2^32 and are taken signed); a
// sector is found by walking its track's headers from the first, comparing
// c, h, r and n, until a header's sectorCount is 0, the header at index
// sectorCount - 1 did not match, or the file ends; a found sector gives the
// smaller of dataSize and the length asked, as far as the file holds it.
// A run of sectors stops at the first sector giving less than its chunk.
// Walk: the 2,048-byte directory from track 0 sector 7 (only the entries
// read are walked); names cut at a space or a 0 after at most 4 bytes, COM
// made _OM, a name equal to the one before gets "_"; a file is written when
// its size is above 0, its name is plain, its first sector reads in full
// and the run's bound is not reached, with zeros past an early stop. Every
// file is cut to 737,280 bytes; the bound is reached by the first file that
// would take the sum of those lengths past the larger of 4 x 737,280 bytes
// per disk and 4 x the image's size (one message, exit code 2), and no file
// is written after it. What is kept of each file is cut at `fileSizeLimit`
// (at least one sector).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bytes.h"

namespace fuzzing {

struct D88DirResult {
    std::string listing;
    std::string errors;
    int exitCode = 0;
    std::map<std::string, std::vector<std::uint8_t>> files;
};

class ReferenceD88 {
public:
    ReferenceD88(const std::uint8_t* data, std::size_t size) : data(data), size(size) {
        std::uint32_t running = 0;
        while (disks.size() < 64) {
            const auto offset = static_cast<std::int32_t>(running);
            if (offset < 0 || static_cast<std::size_t>(offset) + 688 > size) break;
            disks.push_back(offset);
            running += kit::le32(data + offset + 0x1C);
        }
    }

    int diskCount() const { return static_cast<int>(disks.size()); }

    void select(int index) {
        diskOffset = disks[index];
        const std::uint8_t* h = data + diskOffset;
        diskSize = static_cast<std::int32_t>(kit::le32(h + 0x1C));
        for (int t = 0; t < 164; ++t) tracks[t] = static_cast<std::int32_t>(kit::le32(h + 0x20 + 4 * t));
    }

    // Bytes copied into out (which has room for `length`).
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* out, int length) const {
        if (track < 0 || track >= 164) return 0;
        const std::int32_t start = tracks[track];
        if (start == 0 || start > diskSize) return 0;
        std::int64_t pos = std::int64_t{diskOffset} + start;
        for (std::int64_t i = 0;; ++i) {
            if (pos < 0 || pos + 16 > static_cast<std::int64_t>(size)) return 0;
            const std::uint8_t* hd = data + pos;
            pos += 16;
            const int count = kit::le16(hd + 4);
            if (count == 0) return 0;
            const int dataSize = kit::le16(hd + 0x0E);
            if (hd[0] == c && hd[1] == h && hd[2] == r && hd[3] == n) {
                const int wanted = std::min(dataSize, length);
                if (wanted <= 0) return 0;
                const std::int64_t there = std::min<std::int64_t>(wanted, static_cast<std::int64_t>(size) - pos);
                if (there <= 0) return 0;
                std::copy_n(data + pos, there, out);
                return static_cast<int>(there);
            }
            pos += dataSize;
            if (i == count - 1) return 0;
        }
    }

    // Sector range 1 to 9, size code 2.
    int readSectors(int track, int c, int h, int r, std::uint8_t* out, int length) const {
        int count = 0;
        while (count < length) {
            const int chunk = std::min(512, length - count);
            if (readSector(track, c, h, r, 2, out + count, chunk) < chunk) return count;
            count += chunk;
            if (r == 9) {
                ++track;
                if (h == 0) {
                    h = 1;
                } else {
                    h = 0;
                    ++c;
                }
                r = 1;
            } else {
                ++r;
            }
        }
        return count;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::vector<std::int32_t> disks;
    std::int32_t diskOffset = -1;
    std::int32_t diskSize = 0;
    std::int32_t tracks[164] = {};
};

inline D88DirResult referenceD88Dir(const std::uint8_t* data, std::size_t size, std::size_t fileSizeLimit) {
    D88DirResult result;
    ReferenceD88 image(data, size);
    std::string previous;
    constexpr std::int64_t kWholeDisk = 737280;
    const std::int64_t bound = std::max<std::int64_t>(4 * kWholeDisk * image.diskCount(), 4 * std::int64_t(size));
    std::int64_t total = 0;
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        image.select(disk);
        std::vector<std::uint8_t> directory(2048, 0);
        const int got = image.readSectors(0, 0, 0, 7, directory.data(), 2048);
        for (int i = 0; i < got / 8; ++i) {
            const std::uint8_t* e = directory.data() + 8 * i;
            if (e[0] == 0) continue;
            std::string name;
            for (int k = 0; k < 4 && e[k] != ' ' && e[k] != 0; ++k) name += static_cast<char>(e[k]);
            if (name.compare(0, 3, "COM") == 0) name[0] = '_';
            if (name == previous) name += '_';
            const int start = kit::le16(e + 4);
            const int end = kit::le16(e + 6);
            const std::int32_t fileSize = (end - start + 1) * 512;
            const int track = start / 9;
            const int sector = start % 9 + 1;
            char line[96];
            std::snprintf(line, sizeof line, "%-12s  TRACK:%02x SECTOR:%02x SIZE:%04x\n", name.c_str(), track,
                          sector, static_cast<unsigned>(fileSize));
            result.listing += line;
            previous = name;
            if (fileSize <= 0 || result.exitCode != 0) continue;
            // Names that cannot be files of the current folder.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
            const std::int64_t length = std::min<std::int64_t>(fileSize, kWholeDisk);
            // Only the bytes below the limit are ever kept; the run's first
            // chunk, which decides whether a file is written, is the same.
            const int wanted = static_cast<int>(std::min<std::int64_t>(length, std::int64_t(fileSizeLimit)));
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted), 0);
            const int read = image.readSectors(track, track / 2, track % 2, sector, bytes.data(), wanted);
            if (read == 0) continue;
            if (total + length > bound) {
                result.exitCode = 2;
                result.errors =
                    "d88dir: bound of " + std::to_string(bound) + " bytes reached, no further files written\n";
                continue;
            }
            total += length;
            std::fill(bytes.begin() + read, bytes.end(), 0);
            result.files[name] = std::move(bytes);
        }
    }
    return result;
}

}  // namespace fuzzing
