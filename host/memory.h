// Memory for large buffers, the whole files that the programs read.
// On Linux a buffer of 2 MiB or more is asked for in transparent huge pages
// (madvise): the system then maps it 2 MiB at a time instead of 4 KiB,
// and a read of 48 MB into fresh memory takes a fifth of the time, most of
// which went into the page faults of the small pages. Elsewhere, and for
// smaller buffers, the C heap's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace host {

struct FreeBytes {
    void operator()(std::uint8_t* bytes) const;
};
using ByteMemory = std::unique_ptr<std::uint8_t[], FreeBytes>;

// `size` bytes of no particular value (at least one byte's worth of memory
// for a size of 0); empty when there is no memory.
ByteMemory allocateBytes(std::size_t size);

// Bytes in that memory, not zero-filled first, for a file read straight
// into it: the page faults of fresh memory, not the copy, are most of the
// time of reading 48 MB from the page cache. Moved, never copied.
class ByteBuffer {
public:
    ByteBuffer() = default;
    // `size` bytes of no particular value, each to be written before it is
    // read; std::bad_alloc when there is no memory.
    explicit ByteBuffer(std::size_t size) : bytes(allocateBytes(size)), length(size) {
        if (!bytes) throw std::bad_alloc();
    }
    // The same, or nothing when there is no memory.
    static std::optional<ByteBuffer> allocate(std::size_t size) {
        ByteBuffer buffer;
        buffer.bytes = allocateBytes(size);
        if (!buffer.bytes) return std::nullopt;
        buffer.length = size;
        return buffer;
    }
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    std::uint8_t* data() { return bytes.get(); }
    const std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + length; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + length; }
    std::uint8_t& operator[](std::size_t at) { return bytes[at]; }
    std::uint8_t operator[](std::size_t at) const { return bytes[at]; }

private:
    ByteMemory bytes;
    std::size_t length = 0;
};

}  // namespace host
