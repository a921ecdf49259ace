#include "archivefile.h"

#include <climits>
#include <optional>

namespace musicsplit {

long archiveSize(host::File& archive) {
    const std::optional<std::uint64_t> size = archive.size();
    if (!size || *size > static_cast<std::uint64_t>(LONG_MAX)) return -1;
    return static_cast<long>(*size);
}

std::size_t readArchive(host::File& archive, std::uint8_t* buffer, std::size_t size) {
    if (!archive.seek(0) || size == 0) return 0;
    return archive.read(buffer, size).value_or(0);
}

bool writeSegmentFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::optional<host::File> out = host::createReplacing(name);
    if (!out) return false;
    const bool written = out->writeAll(data, size);
    return out->close() && written;
}

}  // namespace musicsplit
