// The bytes of an image where list, extract and rebuild need them: read
// by offset, a piece at a time, from memory for a caller that holds the
// image (MemoryImageBytes) or from a file for one that does not (the
// shell's FileImageBytes). Every disk command reads an image this way
// rather than whole, so that its memory is the reader's index and a few
// pieces, as d88dir's is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sectorlocator.h"
#include "stretches.h"

namespace ardane {

// The most bytes of a file given to a feed at once: hashed, compared or
// copied while they are still in the processor's cache.
inline constexpr std::size_t kFeedPiece = std::size_t{256} << 10;

class ImageBytes {
public:
    virtual ~ImageBytes() = default;

    virtual std::uint64_t size() const = 0;

    // The `into.size()` bytes at `offset`, inside size(). A form over a
    // file fails as its reads do (the shell's: CommandFailure).
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;

    // The bytes of `pieces` one after another, cut where the image ends
    // (a reader's places lie inside the file it read), given to `each` in
    // pieces of at most `most` bytes; from a file, pieces that follow on
    // one another are read at once into `scratch`, a buffer of the
    // caller's (one for each thread). Fails as read.
    void feed(const std::vector<Piece>& pieces, std::vector<std::uint8_t>& scratch, const EachPiece& each,
              std::size_t most = kFeedPiece) const;
    // All of the image in the same way.
    void feedAll(std::vector<std::uint8_t>& scratch, const EachPiece& each, std::size_t most = kFeedPiece) const;

    // How many bytes of `pieces` the image holds (they are cut where it ends).
    std::uint64_t sizeOf(const std::vector<Piece>& pieces) const;
    // Those bytes, one after another.
    std::vector<std::uint8_t> gather(const std::vector<Piece>& pieces) const;

protected:
    // The whole image where it lies in memory: its pieces are then handed
    // on in place, never copied.
    virtual const std::span<const std::uint8_t>* inMemory() const { return nullptr; }

private:
    // `count` bytes from `offset`, inside size(), to `each`.
    void feedRun(std::uint64_t offset, std::uint64_t count, std::vector<std::uint8_t>& scratch, const EachPiece& each,
                 std::size_t most) const;
};

// An image in memory, which must outlive this.
class MemoryImageBytes final : public ImageBytes {
public:
    explicit MemoryImageBytes(std::span<const std::uint8_t> memory) : memory(memory) {}

    std::uint64_t size() const override { return memory.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const override;

protected:
    const std::span<const std::uint8_t>* inMemory() const override { return &memory; }

private:
    std::span<const std::uint8_t> memory;
};

}  // namespace ardane
