// Memory for large buffers on POSIX: aligned to a huge page and marked for
// transparent huge pages where the system has them (MADV_HUGEPAGE: Linux),
// else malloc.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "host/memory.h"

namespace host {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void FreeBytes::operator()(std::uint8_t* bytes) const { std::free(bytes); }

ByteMemory allocateBytes(std::size_t size) {
    void* memory = nullptr;
#ifdef MADV_HUGEPAGE
    if (size >= kHugePage && size <= SIZE_MAX - kHugePage) {
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
        // Only a hint: where the system gives no huge pages, small ones serve.
        if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
    }
#endif
    if (!memory) memory = std::malloc(size == 0 ? 1 : size);
    return ByteMemory(static_cast<std::uint8_t*>(memory));
}

}  // namespace host
