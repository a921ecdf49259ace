// The walks of the D88 reader over a track's sector headers, each made once.
//
// A walk starts at a file position and reads header after header, each
// 16 + dataSize bytes after the one before. It examines header i (compares
// its ID) unless the header is not whole in the file or its sectorCount is
// 0, which end the walk before it; it ends after header i when i equals that
// header's sectorCount - 1. Where two walks reach the same position they go
// on over the same headers (the next position follows from the header
// alone) and differ only in where they end, so the headers are held once,
// in chains, and a walk is a list of slices of chains.
//
// Memory: for every header that some walk examines, however many walks
// examine it, one 16-byte node and, once its chain is searched, an 8-byte
// entry in the chain's index of IDs and another in its index of ends (up to
// twice that while the vectors grow, and a merge's buffer of up to 8 bytes
// for each entry merged); a position set of one bit per byte of each
// 256-KiB stretch of the file where a header was read (32 KiB per stretch)
// and 4 bytes for each chain with a header in the stretch; per walk (at
// most one per track of each disk of the file) its slices, 12 bytes for
// each chain it passes, and a memo of 16 lookups, 256 bytes. No two headers
// held share a position and each lies whole in the file, so there are never
// more than the file has bytes: at most about 80 bytes per byte of the
// file. Where the headers do not overlap, as in every real image, there is
// at most one per 16 bytes, 4.5 bytes per byte of the file (a pool of
// 16-byte dummy headers, the densest); a real track of 9 sectors of 512
// bytes takes 216 bytes, 288 where its chain's ends are indexed too (only
// where a walk comes to headers that another read).
// Time: each header is read from the file once, and a walk takes one step
// for each header it is the first to read; over the nodes of a chain that
// other walks read it takes one search of the chain's index of ends, so a
// walk costs the headers it reads plus its slices times log^2 n (at most
// 32 sorted runs of n entries), never a step for each header it passes.
// Each index entry is sorted in once and merged O(log n) times. A walk
// that starts at, or reads its way to, a header another read finds its
// chain among the chains with a header in that stretch. A lookup is one
// search of the index of IDs per slice, or none when the memo holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace d88 {

// Why a walk ended.
enum class WalkEnd : std::uint8_t {
    ShortHeader,  // the next header is not whole in the file
    CountZero,    // the next header's sectorCount is 0; it is not examined
    LastOfCount,  // the last header examined stood at position sectorCount - 1 of its own count
};

// A header as a walk holds it.
struct WalkHeader {
    std::int64_t position;  // of the header; its data follows 16 bytes on
    std::uint32_t id;       // c, h, r and n: packId
    std::uint16_t sectorCount;
    std::uint16_t dataSize;
};

constexpr std::uint32_t packId(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n) {
    return static_cast<std::uint32_t>(c) << 24 | static_cast<std::uint32_t>(h) << 16 |
           static_cast<std::uint32_t>(r) << 8 | n;
}

class TrackWalks {
public:
    // Copies up to n bytes of the file from `offset` on into `to`; returns
    // the count, less than n only where the file ends (or cannot be read).
    using Reader = std::function<std::size_t(std::int64_t offset, std::uint8_t* to, std::size_t n)>;

    explicit TrackWalks(Reader read);
    ~TrackWalks();
    TrackWalks(const TrackWalks&) = delete;
    TrackWalks& operator=(const TrackWalks&) = delete;

    // Forgets every walk and header.
    void clear();

    // The walk from `start`, made at its first use; valid until clear().
    std::uint32_t walkFrom(std::int64_t start);

    // The first header of the walk with this ID.
    std::optional<WalkHeader> find(std::uint32_t walk, std::uint32_t id);

    // The headers the walk examines, in order, and why it ended.
    std::vector<WalkHeader> headers(std::uint32_t walk) const;
    WalkEnd end(std::uint32_t walk) const;

private:
    struct Chain;
    struct Walk;
    struct Cursor {
        std::uint32_t chain;
        std::uint32_t index;
    };
    class PositionSet;

    bool readNext(std::uint32_t chain, WalkEnd& end);
    Cursor owner(std::int64_t position) const;

    Reader read;
    std::vector<Chain> chains;
    std::vector<Walk> walks;
    std::unordered_map<std::int64_t, std::uint32_t> walkAt;
    std::unique_ptr<PositionSet> positions;
};

}  // namespace d88
