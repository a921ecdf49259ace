// Reader of D88 image files: indexes every disk of a file when it is
// opened, selects one disk at a time, finds a sector within a track by its
// whole ID (c, h, r, n) and reads runs of consecutive sectors that carry on
// from one track onto the next. It only reads and never prints.
//
// A track's headers are walked once (d88walks.h), whichever disks' tracks
// start there: every lookup on the track is then answered from that walk,
// and headers that several walks reach are read and held once.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "d88format.h"
#include "d88walks.h"
#include "host/files.h"

// An indexed disk: where its header lies and what it holds.
struct D88DiskInfo {
    std::int32_t offset = 0;  // of the header in the file
    d88::DiskHeader header;
};

// Where the data of a sector lies: `dataSize` bytes from `offset` on, as
// far as the file holds them.
struct D88SectorLocation {
    std::int64_t offset = 0;
    int dataSize = 0;
    friend bool operator==(const D88SectorLocation&, const D88SectorLocation&) = default;
};

// A header that the walk of a track examines.
struct D88TrackHeader {
    d88::SectorHeader fields;
    std::int64_t dataOffset = 0;  // of its data in the file
};

// The headers a track's walk examines, in order, and why it ended.
struct D88TrackWalk {
    enum class End {
        NoTrack,      // no walk: no disk selected, or the track is out of range, absent or beyond diskSize
        ShortHeader,  // the next header is not whole in the file
        CountZero,    // the next header's sectorCount is 0 (it is not examined)
        LastOfCount,  // the last header stood at position sectorCount - 1 of its own count
        PastLimit,    // the walk examines more headers than were asked for
    };
    std::vector<D88TrackHeader> headers;
    End end = End::NoTrack;
};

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

    // Where the data of the sector that readSector delivers lies; nothing
    // when readSector finds no sector.
    std::optional<D88SectorLocation> locateSector(int track, int c, int h, int r, int n);
    // The headers readSector examines on `track` of the selected disk.
    D88TrackWalk trackHeaders(int track);
    // The first `limit` of them, read from the file as readSector walks
    // them and no further (PastLimit when it examines more): no walk is
    // made or kept, so this costs `limit` headers however long the walk.
    D88TrackWalk firstTrackHeaders(int track, std::size_t limit);
    // Disk `index` (counted from 0) as its header stands in the file now;
    // nothing for an index out of range or a header no longer whole.
    std::optional<D88DiskInfo> diskInfo(int index);
    // The size of the open file in bytes; nothing when no file is open.
    std::optional<std::uint64_t> imageSize() const;
    // Whether `path` names the open image file (also through a link).
    bool isImageFile(const char* path) const;

private:
    // Bytes of the file from `offset` on, as many as the file holds.
    std::size_t readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n);
    bool fillWindow(std::int64_t offset);
    void clearSelection();
    // The walk of `track` of the selected disk, made at its first use.
    std::optional<std::uint32_t> walkOf(int track);

    host::File image;            // owns the stream below
    std::FILE* file = nullptr;  // the image as a stream, unbuffered
    int diskCount = 0;
    int firstSectorNumber = 1;
    int lastSectorNumber = 16;
    std::int32_t diskOffsets[kMaxDisks] = {};
    std::int32_t diskSize = 0;
    std::int32_t diskOffset = -1;
    std::int32_t trackOffsets[d88::kTrackCount] = {};
    std::optional<std::uint64_t> fileSize;

    // The walks of the selected disk; tracks that start at one position
    // share one walk.
    d88::TrackWalks walks;
    std::array<std::optional<std::uint32_t>, d88::kTrackCount> trackWalks{};

    // Read-through cache of one stretch of the file. The file does not
    // change during a run, so every result is the one a direct read gives.
    std::vector<std::uint8_t> window;
    std::int64_t windowStart = 0;
    std::size_t windowLength = 0;
};
