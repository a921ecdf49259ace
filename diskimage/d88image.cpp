/*
 * Reads a D88 image file through one 64 KiB window kept in memory. A read the window cannot answer
 * makes fillWindow load the part around the wanted offset and pass it to hold(), from which
 * ByteSource::copy answers later requests without calling read. D88Image::open builds this source
 * and hands it to the container, which keeps reading through it.
 */
#include "d88image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kWindowSize = 64 * 1024;
// A miss loads from a little before the byte asked for, so that a track
// that straddles the end of the window is served whole after one refill.
constexpr std::int64_t kWindowLead = 8 * 1024;

}  // namespace

D88FileSource::D88FileSource(host::File file) : image(std::move(file)) {
    fileSize = image.size();
    stream = image.stream("rb");
    if (!stream) return;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    window.resize(kWindowSize);
}

bool D88FileSource::failed() const { return !stream || std::ferror(stream); }

std::size_t D88FileSource::read(std::int64_t offset, std::span<std::uint8_t> to) {
    std::uint8_t* const dst = to.data();
    const std::size_t n = to.size();
    // Most reads (a header of a walk) lie inside the window.
    if (offset >= windowStart && offset - windowStart + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(windowLength)) {
        std::memcpy(dst, window.data() + (offset - windowStart), n);
        return n;
    }
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (at < windowStart || at >= windowStart + static_cast<std::int64_t>(windowLength)) {
            // A refill that does not reach `at` ends the read short, with the count copied so far.
            if (!fillWindow(at)) break;
        }
        const std::size_t inWindow = static_cast<std::size_t>(at - windowStart);
        const std::size_t take = std::min(windowLength - inWindow, n - done);
        std::memcpy(dst + done, window.data() + inWindow, take);
        done += take;
    }
    return done;
}

bool D88FileSource::fillWindow(std::int64_t offset) {
    if (!stream || offset < 0 || offset > LONG_MAX) return false;
    // Offset 20000 less the lead is 11808, rounded down to 8192 for a 4096-byte boundary.
    std::int64_t start = std::max<std::int64_t>(0, offset - kWindowLead) & ~std::int64_t{4095};
    if (std::fseek(stream, static_cast<long>(start), SEEK_SET) != 0) return false;
    windowStart = start;
    windowLength = std::fread(window.data(), 1, window.size(), stream);
    // The fill has overwritten the buffer, so the held range must be renewed, or copy() would give
    // new bytes for old offsets.
    hold(windowStart, {window.data(), windowLength});
    return offset < windowStart + static_cast<std::int64_t>(windowLength);
}

bool D88Image::open(const char* path) {
    std::optional<host::File> opened = host::openInput(path);
    // Returns before close(), so an image opened earlier stays open.
    if (!opened) return false;
    close();  // before the source it reads goes
    file = std::make_unique<D88FileSource>(std::move(*opened));
    if (!file->ready()) return false;
    return D88Container::open(*file);
}

bool D88Image::isImageFile(const char* path) const {
    return isOpen() && file && host::denotes(path, file->file());
}
