// Memory for large buffers, the whole images and files that ardane reads.
// On Linux a buffer of 2 MiB or more is asked for in transparent huge pages
// (madvise): the system then maps it 2 MiB at a time instead of 4 KiB,
// and a read of 48 MB into fresh memory takes a fifth of the time, most of
// which went into the page faults of the small pages. Elsewhere, and for
// smaller buffers, the C heap's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

struct FreeBytes {
    void operator()(std::uint8_t* bytes) const;
};
using ByteMemory = std::unique_ptr<std::uint8_t[], FreeBytes>;

// `size` bytes of no particular value (at least one byte's worth of memory
// for a size of 0); empty when there is no memory.
ByteMemory allocateBytes(std::size_t size);

}  // namespace host
