// The bytes of an image file where list, extract and rebuild need them:
// read from the file by offset, a piece at a time, or straight from memory
// for a caller that holds the image. Every disk command reads an image
// this way rather than whole, so that its memory is the reader's index
// and a few pieces, as d88dir's is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/fileio.h"
#include "sectorlocator.h"

namespace ardane {

// The most bytes of a file given to a feed at once: hashed, compared or
// copied while they are still in the processor's cache.
inline constexpr std::size_t kFeedPiece = std::size_t{256} << 10;

class ImageBytes {
public:
    // An image in memory, which must outlive this.
    explicit ImageBytes(std::span<const std::uint8_t> memory) : memory(memory), length(memory.size()) {}
    // An image read from `file`, which must outlive this.
    explicit ImageBytes(const InputFile& file) : file(&file), length(file.size()) {}

    std::uint64_t size() const { return length; }

    // The bytes of `pieces` one after another, cut where the image ends
    // (a reader's places lie inside the file it read), given to `each` in
    // pieces of at most `most` bytes; from the file, pieces that follow on
    // one another are read at once into `scratch`, a buffer of the
    // caller's (one for each thread). CommandFailure as InputFile::read.
    void feed(const std::vector<Piece>& pieces, std::vector<std::uint8_t>& scratch, const EachPiece& each,
              std::size_t most = kFeedPiece) const;
    // All of the image in the same way.
    void feedAll(std::vector<std::uint8_t>& scratch, const EachPiece& each, std::size_t most = kFeedPiece) const;

    // How many bytes of `pieces` the image holds (they are cut where it ends).
    std::uint64_t sizeOf(const std::vector<Piece>& pieces) const;
    // Those bytes, one after another.
    std::vector<std::uint8_t> gather(const std::vector<Piece>& pieces) const;
    // The `into.size()` bytes at `offset`, inside size().
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    // `count` bytes from `offset`, inside size(), to `each`.
    void feedRun(std::uint64_t offset, std::uint64_t count, std::vector<std::uint8_t>& scratch, const EachPiece& each,
                 std::size_t most) const;

    std::span<const std::uint8_t> memory;
    const InputFile* file = nullptr;
    std::uint64_t length = 0;
};

}  // namespace ardane
