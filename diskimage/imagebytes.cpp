/*
 * Hands the bytes of listed pieces, or of a whole image, to a callback in runs of bounded size, in
 * the order listed. An image in memory is passed on as views into it. Otherwise the bytes are read
 * into the caller's scratch buffer, which the next read overwrites, so a callback must use or copy
 * them before it returns. Pieces lying close together share one read, and a piece alone goes
 * through feedRun. sizeOf counts what feed will deliver, and gather reserves its vector by it.
 */
#include "imagebytes.h"

#include <algorithm>

namespace ardane {

// `most` must be at least 1, or count would never fall. With most at 256 KiB, a run of 600 KiB
// goes out as 256, 256 and 88 KiB.
void ImageBytes::feedRun(std::uint64_t offset, std::uint64_t count, std::vector<std::uint8_t>& scratch,
                         const EachPiece& each, std::size_t most) const {
    const std::span<const std::uint8_t>* memory = inMemory();
    while (count > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, most));
        if (memory) {
            each(memory->subspan(static_cast<std::size_t>(offset), take));
        } else {
            // Grown at once to a usual piece, so that a series of slowly growing reads does not
            // resize it each time; it never shrinks.
            if (scratch.size() < take) scratch.resize(std::max(take, std::min(most, kFeedPiece)));
            read(offset, std::span(scratch.data(), take));
            each(std::span<const std::uint8_t>(scratch.data(), take));
        }
        offset += take;
        count -= take;
    }
}

namespace {

// Pieces closer than this are read together with what lies between them:
// a D88 file's sectors lie 16 bytes of header apart, and a read for each
// 512-byte sector took longer than hashing it.
constexpr std::uint64_t kLargestGapRead = 4096;

}  // namespace

void ImageBytes::feed(const std::vector<Piece>& pieces, std::vector<std::uint8_t>& scratch, const EachPiece& each,
                      std::size_t most) const {
    const std::uint64_t length = size();
    if (inMemory()) {
        for (const Piece& piece : pieces) {
            // A piece starting at or past the end stops the feed, and those listed after it are
            // dropped too, wherever they start.
            if (piece.offset >= length) break;
            feedRun(piece.offset, std::min<std::uint64_t>(piece.length, length - piece.offset), scratch, each, most);
        }
        return;
    }
    for (std::size_t first = 0; first < pieces.size() && pieces[first].offset < length;) {
        // The pieces from `first` up to `end` read at once, from the
        // first's start to the last's end, within `most` bytes.
        const std::uint64_t from = pieces[first].offset;
        std::uint64_t to = std::min<std::uint64_t>(from + pieces[first].length, length);
        std::size_t end = first + 1;
        while (end < pieces.size() && to - from < most) {
            const Piece& next = pieces[end];
            // Pieces of 512 bytes at 704 and 1232 leave a gap of 16, so one read takes the 1040
            // bytes from 704 to 1744. A piece that overlaps or steps back starts a new read.
            if (next.offset < to || next.offset - to > kLargestGapRead || next.offset >= length) break;
            const std::uint64_t nextEnd = std::min<std::uint64_t>(next.offset + next.length, length);
            if (nextEnd - from > most) break;
            to = nextEnd;
            ++end;
        }
        if (end == first + 1) {  // a piece alone, in parts of `most` bytes
            feedRun(from, to - from, scratch, each, most);
        } else {
            const auto span = static_cast<std::size_t>(to - from);
            if (scratch.size() < span) scratch.resize(std::max(span, std::min(most, kFeedPiece)));
            read(from, std::span(scratch.data(), span));
            for (std::size_t k = first; k < end; ++k) {
                const Piece& piece = pieces[k];
                const auto at = static_cast<std::size_t>(piece.offset - from);
                // Only the piece's own bytes are handed on, not the gap before it; in the example
                // above the second starts at 528 in scratch.
                each(std::span<const std::uint8_t>(scratch.data() + at,
                                                   static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, to - piece.offset))));
            }
        }
        first = end;
    }
}

void ImageBytes::feedAll(std::vector<std::uint8_t>& scratch, const EachPiece& each, std::size_t most) const {
    feedRun(0, size(), scratch, each, most);
}

std::uint64_t ImageBytes::sizeOf(const std::vector<Piece>& pieces) const {
    const std::uint64_t length = size();
    std::uint64_t total = 0;
    for (const Piece& piece : pieces) {
        // Stops where feed stops, so that the two agree.
        if (piece.offset >= length) break;
        total += std::min<std::uint64_t>(piece.length, length - piece.offset);
    }
    return total;
}

std::vector<std::uint8_t> ImageBytes::gather(const std::vector<Piece>& pieces) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(sizeOf(pieces)));
    std::vector<std::uint8_t> scratch;
    feed(pieces, scratch, [&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    return bytes;
}

void MemoryImageBytes::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
}

}  // namespace ardane
