// The D88 container over bytes: indexes every disk of an image when it is
// opened, selects one disk at a time, finds a sector within a track by its
// whole ID (c, h, r, n) and reads runs of consecutive sectors that carry on
// from one track onto the next. It reads the image through a
// d88::ByteSource (d88source.h) and knows no file; it only reads and never
// prints.
//
// A track's headers are walked once (d88walks.h), whichever disks' tracks
// start there: every lookup on the track is then answered from that walk,
// and headers that several walks reach are read and held once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "d88format.h"
#include "d88source.h"
#include "d88walks.h"

// An indexed disk: where its header lies and what it holds.
struct D88DiskInfo {
    std::int32_t offset = 0;  // of the header in the image
    d88::DiskHeader header;
};

// Where the data of a sector lies: `dataSize` bytes from `offset` on, as
// far as the image holds them.
struct D88SectorLocation {
    std::int64_t offset = 0;
    int dataSize = 0;
    friend bool operator==(const D88SectorLocation&, const D88SectorLocation&) = default;
};

// A header that the walk of a track examines.
struct D88TrackHeader {
    d88::SectorHeader fields;
    std::int64_t dataOffset = 0;  // of its data in the image
};

// The headers a track's walk examines, in order, and why it ended.
struct D88TrackWalk {
    enum class End {
        NoTrack,      // no walk: no disk selected, or the track is out of range, absent or beyond diskSize
        ShortHeader,  // the next header is not whole in the image
        CountZero,    // the next header's sectorCount is 0 (it is not examined)
        LastOfCount,  // the last header stood at position sectorCount - 1 of its own count
        PastLimit,    // the walk examines more headers than were asked for
    };
    std::vector<D88TrackHeader> headers;
    End end = End::NoTrack;
};

class D88Container {
public:
    static constexpr int kMaxDisks = 64;

    D88Container();
    // Virtual: a reader of the image (D88Image, one over memory) is held
    // and dropped as a container.
    virtual ~D88Container();
    D88Container(const D88Container&) = delete;
    D88Container& operator=(const D88Container&) = delete;

    // Reads the image `source` holds from now on, until close() or another
    // open(); the source must outlive that. False, and nothing open, when
    // the source fails to be read; an image without a complete disk header
    // opens with 0 disks.
    bool open(d88::ByteSource& source);
    // Forgets the image: nothing is read until the next open().
    void close();
    bool isOpen() const { return source != nullptr; }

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
    // The first `limit` of them, read from the image as readSector walks
    // them and no further (PastLimit when it examines more): no walk is
    // made or kept, so this costs `limit` headers however long the walk.
    D88TrackWalk firstTrackHeaders(int track, std::size_t limit);
    // Disk `index` (counted from 0) as its header stands in the image now;
    // nothing for an index out of range or a header no longer whole.
    std::optional<D88DiskInfo> diskInfo(int index);
    // The size of the open image in bytes; nothing when none is open.
    std::optional<std::uint64_t> imageSize() const;

private:
    // Bytes of the image from `offset` on, as many as it holds.
    std::size_t readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n) {
        return source->copy(offset, {dst, n});
    }
    void clearSelection();
    // Where the headers of `track` of the selected disk begin in the image;
    // nothing for a track out of range or one the disk header gives none.
    std::optional<std::int64_t> trackStart(int track) const;
    // The walk of `track` of the selected disk, made at its first use.
    std::optional<std::uint32_t> walkOf(int track);

    d88::ByteSource* source = nullptr;
    int diskCount = 0;
    int firstSectorNumber = 1;
    int lastSectorNumber = 16;
    std::int32_t diskOffsets[kMaxDisks] = {};
    std::int32_t diskSize = 0;
    std::int32_t diskOffset = -1;
    std::int32_t trackOffsets[d88::kTrackCount] = {};

    // The walks of the selected disk; tracks that start at one position
    // share one walk.
    d88::TrackWalks walks;
    std::array<std::optional<std::uint32_t>, d88::kTrackCount> trackWalks{};
};
