// progdisk's whole job, worked out from the image's bytes in memory by the
// rules of the two sector sources and of the program, one plain step at a
// time: its exit code and the entry files it must write. The fuzz targets
// hold the program's job against it.
//
// D88 source: the first disk only; the track table's offsets are file
// positions; a track runs from its offset to the next larger offset below
// diskSize (or to diskSize), at most 16,384 bytes, and must be in the file
// whole; its headers are counted while each lies wholly inside and the
// count stays below the header's own sectorCount; a sector is found by r
// alone, the first in track order, and gives min(dataSize, size) bytes.
// Raw source: one of four exact sizes; sector s of track t at
// sectorBytes x (t x sectorsPerTrack + s - 1).
// progdisk: the directory is track 0 sector 8 in full (1024 bytes); each
// of the 33 entries is a span of 1024-byte sectors, 8 to a track, all or
// nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace fuzzing {

struct ProgDiskResult {
    int exitCode = 0;
    std::map<std::string, std::vector<std::uint8_t>> files;  // inside file2zip
};

class ReferenceSource {
public:
    virtual ~ReferenceSource() = default;
    // The bytes of the sector, at most `size`; empty when not delivered.
    virtual std::vector<std::uint8_t> read(std::uint32_t track, std::uint32_t sector, std::uint32_t size) = 0;
};

class ReferenceD88Source : public ReferenceSource {
public:
    ReferenceD88Source(const std::uint8_t* data, std::size_t size) : data(data), size(size) {
        diskSize = kit::le32(data + 0x1C);
        for (int t = 0; t < 164; ++t) offsets[t] = kit::le32(data + 0x20 + 4 * t);
    }

    std::vector<std::uint8_t> read(std::uint32_t track, std::uint32_t sector, std::uint32_t want) override {
        if (!load(track)) return {};
        const std::uint8_t r = static_cast<std::uint8_t>(sector);
        std::size_t p = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t dataSize = kit::le16(buffer.data() + p + 0x0E);
            if (buffer[p + 2] == r) {
                const std::uint32_t n = std::min(dataSize, want);
                return std::vector<std::uint8_t>(buffer.begin() + p + 16, buffer.begin() + p + 16 + n);
            }
            p += 16 + dataSize;
        }
        return {};
    }

private:
    bool load(std::uint32_t index) {
        if (index >= 164) return false;
        if (index == cached) return true;
        const std::uint32_t start = offsets[index];
        if (start == 0) return false;
        std::uint32_t end = diskSize;
        for (const std::uint32_t o : offsets)
            if (o > start && o < diskSize && o < end) end = o;
        std::uint32_t length = end - start;
        if (length > 16384) length = 16384;
        // Asking for no bytes at all (diskSize equal to the offset) reads
        // nothing and succeeds, wherever the offset points.
        if (length > 0 && std::uint64_t{start} + length > size) {
            cached = 164;
            return false;
        }
        cached = index;
        buffer.assign(data + (length > 0 ? start : 0), data + (length > 0 ? start : 0) + length);
        count = 0;
        if (length >= 16 && kit::le16(buffer.data() + 4) != 0) {
            std::size_t p = 0;
            std::uint32_t remaining = length;
            for (;;) {
                if (remaining < 16) break;
                const std::uint32_t dataSize = kit::le16(buffer.data() + p + 0x0E);
                if (remaining < 16 + dataSize) break;
                const std::uint32_t limit = kit::le16(buffer.data() + p + 4);
                ++count;
                remaining -= 16 + dataSize;
                p += 16 + dataSize;
                if (count >= limit) break;
            }
        }
        return true;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t diskSize = 0;
    std::array<std::uint32_t, 164> offsets{};
    std::uint32_t cached = 164;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> buffer;
};

class ReferenceRawSource : public ReferenceSource {
public:
    ReferenceRawSource(const std::uint8_t* data, std::uint32_t tracks, std::uint32_t spt, std::uint32_t bytes)
        : data(data), tracks(tracks), spt(spt), bytes(bytes) {}

    std::vector<std::uint8_t> read(std::uint32_t track, std::uint32_t sector, std::uint32_t want) override {
        sector &= 0xFF;
        if (track >= tracks || sector == 0 || sector > spt) return {};
        const std::uint32_t n = std::min(want, bytes);
        const std::size_t at = std::size_t{bytes} * (std::size_t{track} * spt + sector - 1);
        return std::vector<std::uint8_t>(data + at, data + at + n);
    }

private:
    const std::uint8_t* data;
    std::uint32_t tracks, spt, bytes;
};

inline constexpr std::array<int, 33> kReferenceEntries = {1,  2,  10, 11, 12, 13, 14, 15,  16,  17,  18,
                                                          19, 20, 21, 22, 23, 24, 25, 26,  27,  28,  29,
                                                          30, 31, 32, 33, 34, 35, 190, 191, 192, 193, 194};

inline ProgDiskResult referenceProgDisk(ReferenceSource& source) {
    ProgDiskResult result;
    const std::vector<std::uint8_t> directory = source.read(0, 8, 1024);
    if (directory.size() != 1024) {
        result.exitCode = 1;
        return result;
    }
    for (const int index : kReferenceEntries) {
        const std::uint8_t* e = directory.data() + 4 * index;
        const std::uint32_t start = kit::le16(e);
        if (start == 0) continue;
        const std::uint32_t count = (((e[2] - 1u) & 0xFF) + 1) * 256;
        std::uint32_t track = start >> 5;
        std::uint32_t s = (start >> 2) & 7;  // sector - 1; the offset stays inside its sector
        std::uint32_t skip = (start & 3) * 256;
        std::vector<std::uint8_t> span;
        bool whole = true;
        while (span.size() < count) {
            track += s / 8;
            s %= 8;
            const std::vector<std::uint8_t> sector = source.read(track, s + 1, 1024);
            if (sector.size() != 1024) {
                whole = false;
                break;
            }
            const std::size_t take = std::min<std::size_t>(1024 - skip, count - span.size());
            span.insert(span.end(), sector.begin() + skip, sector.begin() + skip + take);
            skip = 0;
            ++s;
        }
        if (!whole) continue;
        char name[16];
        std::snprintf(name, sizeof name, "file_%.2x.bin", static_cast<unsigned>(index));
        result.files[name] = std::move(span);
    }
    return result;
}

}  // namespace fuzzing
