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
// Where the data allows, the stream's last group holds all eight items
// (Ending::WholeGroup): decodeToEnd, having produced the data's size at the
// start of the next group, stops there whatever follows, so that a packed
// file that comes back from a disk in whole sectors, padded, still unpacks
// to exactly its data. A multiple of eight items takes a pair split or
// literals traded for a pair, which inputs too short or too poor in
// matches may not allow; lastStats() tells.
//
// Memory: the data, the stream and a fixed amount (under 1 MiB), and for
// Smallest 8 bytes a position over each stretch where the cheapest ways
// stay apart (shortestparse.h): a few thousand positions on text, up to
// the whole data where ways of some counts of items never meet again (a
// disk image of zeros and files: 12 MB over its 1.5 MB). A packed file's size
// field holds at most 2^32 - 1, which the caller checks; the packer itself
// takes any size.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class LzssPacker {
public:
    enum class Mode {
        // The smallest stream the format allows (among those of whole
        // groups where the ending asks for them): an exact longest-match
        // search over the whole window and an exact cheapest parse.
        Smallest,
        // Many times faster, for large inputs: the classic 1989 encoder's
        // greedy parse is followed, and where other ways are weighed it is
        // among them, so that the stream is never larger than the classic
        // encoder's, and larger than Smallest's by a little; to end on a
        // whole group, pairs near its end are then cut short into literals
        // (9 bits an item, or 5 for a pair of 3 made 3 literals, so at most
        // 8 bytes more). Where that cannot make a whole group, Smallest's
        // parse is run instead.
        Fast,
    };

    enum class Ending {
        // The last group holds all eight items wherever the data allows:
        // for a packed file, which lzfile reads to its end.
        WholeGroup,
        // The smallest stream, whatever its last group holds (of as many
        // bytes, one of whole groups): for a piece of a music archive,
        // which lzmusic ends at its size.
        AnyGroup,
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
        // Where Fast's cheapest parse had to settle for one of its ways
        // before they met (sparseparse.h): 0 on every input seen. The stream
        // stays within the classic encoder's. Smallest's never does.
        std::uint64_t forcedCommits = 0;
        // The most data positions over which Smallest's ways stayed apart.
        std::uint64_t longestStretch = 0;
        // Whether the last group holds all eight items (empty data: true).
        bool wholeLastGroup = true;
    };

    explicit LzssPacker(Mode mode = Mode::Smallest, Progress progress = {}, Ending ending = Ending::WholeGroup)
        : mode(mode), ending(ending), progress(std::move(progress)) {}

    std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data);
    const Stats& lastStats() const { return stats; }

private:
    Mode mode;
    Ending ending;
    Progress progress;
    Stats stats;
};
