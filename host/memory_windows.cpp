// Memory for large buffers on Windows: malloc (large pages need a privilege
// that a user's console program does not hold).
#include <cstdlib>

#include "host/memory.h"

namespace host {

void FreeBytes::operator()(std::uint8_t* bytes) const { std::free(bytes); }

ByteMemory allocateBytes(std::size_t size) {
    return ByteMemory(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
}

}  // namespace host
