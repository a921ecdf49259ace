#include "fileaccess.h"

namespace lzss {

namespace {

bool sameFile(const host::File& a, const host::File& b) {
    const std::optional<host::FileId> x = a.id();
    const std::optional<host::FileId> y = b.id();
    return x && y && *x == *y;
}

}  // namespace

// The name is opened as it stands and only then emptied, so that a link, a
// folder, a device or the input itself is refused with its bytes untouched.
std::optional<host::File> createTempFile(const char* name, const host::File& keep) {
    std::optional<host::File> temp = host::openForRewrite(name, host::Sharing::Read);
    if (!temp || sameFile(*temp, keep) || !temp->truncate()) return std::nullopt;
    return temp;
}

std::optional<host::File> createOutputFile(const char* name, const host::File& keep) {
    if (host::denotes(name, keep)) return std::nullopt;
    return host::createReplacing(name);
}

}  // namespace lzss
