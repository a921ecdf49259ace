// Reader of D88 image files: indexes every disk of a file when it is
// opened, selects one disk at a time, finds a sector within a track by its
// whole ID (c, h, r, n) and reads runs of consecutive sectors that carry on
// from one track onto the next. It only reads and never prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "d88format.h"
#include "host/files.h"

class D88Image {
public:
    static constexpr int kMaxDisks = 64;

    D88Image();
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // False when the file cannot be opened (a folder, a named pipe or a
    // device is no image) or read; a file without a complete disk header
    // opens with 0 disks.
    bool open(const char* path);
    int getDiskCount() const { return diskCount; }
    bool selectDisk(int index);
    void setSectorRange(int first, int last) {
        firstSectorNumber = first;
        lastSectorNumber = last;
    }
    // Copies at most `length` data bytes of the sector with this ID on
    // `track`; returns the bytes actually copied, 0 when it is not found.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int length);
    // Reads `length` bytes from consecutive sectors of size code n; returns
    // the bytes read in whole chunks.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int length);

private:
    // Bytes of the file from `offset` on, as many as the file holds.
    std::size_t readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n);
    bool fillWindow(std::int64_t offset);
    void clearSelection();

    host::File image;            // owns the stream below
    std::FILE* file = nullptr;  // the image as a stream, unbuffered
    int diskCount = 0;
    int firstSectorNumber = 1;
    int lastSectorNumber = 16;
    std::int32_t diskOffsets[kMaxDisks] = {};
    std::int32_t diskSize = 0;
    std::int32_t diskOffset = -1;
    std::int32_t trackOffsets[d88::kTrackCount] = {};

    // Read-through cache of one stretch of the file. The file does not
    // change during a run, so every result is the one a direct read gives.
    std::vector<std::uint8_t> window;
    std::int64_t windowStart = 0;
    std::size_t windowLength = 0;
};
