// What the D88 reader reads: the bytes of an image, by offset. The reader
// (d88container.h) asks for a few bytes at a time (a 16-byte sector header,
// a sector's data) and never writes; a source answers with the bytes it
// holds there. The reader's shell gives it a file (D88FileSource,
// d88image.h); whoever holds the whole image in memory gives it a span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace d88 {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // What the reader calls: read(), but bytes that the source holds in
    // memory (hold()) are copied at once, without a call of read().
    std::size_t copy(std::int64_t offset, std::span<std::uint8_t> to) {
        if (!to.empty() && offset >= heldStart) {
            const auto at = static_cast<std::uint64_t>(offset - heldStart);
            if (at <= held.size() && to.size() <= held.size() - at) {
                std::memcpy(to.data(), held.data() + at, to.size());
                return to.size();
            }
        }
        return read(offset, to);
    }

    // Copies the bytes from `offset` on into `to`, as many as the source
    // holds there; returns the count, less than to.size() only where the
    // source ends (or cannot be read) and 0 for a negative offset.
    virtual std::size_t read(std::int64_t offset, std::span<std::uint8_t> to) = 0;
    // The size of the image in bytes; nothing where it is not known.
    virtual std::optional<std::uint64_t> size() const = 0;
    // Whether a read has failed for another reason than the end of the
    // image: an image that cannot be read is none.
    virtual bool failed() const { return false; }

protected:
    // The bytes of the image from `start` on that the source holds in
    // memory now, as read() would give them; they stay valid and unchanged
    // until the next hold().
    void hold(std::int64_t start, std::span<const std::uint8_t> bytes) {
        heldStart = start;
        held = bytes;
    }

private:
    std::int64_t heldStart = 0;
    std::span<const std::uint8_t> held;
};

// An image held in memory, read where it lies; the bytes must outlive the
// source and stay unchanged while a reader reads them.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes(bytes) { hold(0, bytes); }

    std::size_t read(std::int64_t offset, std::span<std::uint8_t> to) override;
    std::optional<std::uint64_t> size() const override { return bytes.size(); }

private:
    std::span<const std::uint8_t> bytes;
};

}  // namespace d88
