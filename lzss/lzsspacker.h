// The LZSS packer: turns bytes into a stream that LzssDecoder turns back
// into them, under both of its stop rules.
//
// The stream has no size field (a packed file or an archive piece puts the
// data's size in front of it) and ends with the item that produces the last
// byte: decodeToEnd, given the stream's length and the data's size, stops
// right there, and decodePiece stops there too, its consumed count being the
// stream's length. No pair reaches past the data's end. Empty data gives an
// empty stream.
//
// Memory: the data, the stream and a fixed amount (under 1 MiB) whatever
// the size. A packed file's size field holds at most 2^32 - 1, which the
// caller checks; the packer itself takes any size.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class LzssPacker {
public:
    enum class Mode {
        // The smallest stream the format allows: an exact longest-match
        // search over the whole window and a cheapest parse.
        Smallest,
        // Many times faster, for large inputs: never larger than the
        // classic 1989 encoder's stream (its greedy parse is followed, and
        // where other ways are weighed it is among them), larger than
        // Smallest's by a little.
        Fast,
    };

    // Called with the data bytes parsed so far and the data's size: once
    // more than each whole kProgressStep of bytes is parsed (a few bytes
    // past it at most), and once at the end.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;
    static constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;

    // Figures of the last pack().
    struct Stats {
        std::uint64_t literals = 0;
        std::uint64_t pairs = 0;
        // Where the cheapest parse had to settle for one of its ways before
        // they met (shortestparse.h, sparseparse.h): 0 on every input seen.
        // Smallest's stream is then no longer the least; Fast's stays within
        // the classic encoder's.
        std::uint64_t forcedCommits = 0;
    };

    explicit LzssPacker(Mode mode = Mode::Smallest, Progress progress = {})
        : mode(mode), progress(std::move(progress)) {}

    std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data);
    const Stats& lastStats() const { return stats; }

private:
    Mode mode;
    Progress progress;
    Stats stats;
};
