/*
 * Turns one block of bytes into one file.
 */
#include "archivefile.h"

#include <optional>

namespace musicsplit {

bool writeSegmentFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::optional<host::File> out = host::createReplacing(name);
    if (!out) return false;
    const bool written = out->writeAll(data, size);
    // close() stands first so that it runs even after a failed write.
    return out->close() && written;
}

}  // namespace musicsplit
