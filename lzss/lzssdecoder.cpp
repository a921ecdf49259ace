#include "lzssdecoder.h"

#include <cstring>
#include <memory>

#include "streambytes.h"

// The decoded output serves as the window. Bytes are produced into a ring
// of 64 KiB whose index runs in step with the 12-bit write position (the
// ring's size is a multiple of 4096), so the window byte at index i is the
// ring byte at the nearest position before the write position that is
// congruent to i modulo 4096: a fixed distance of 1 to 4096 back. Ring
// bytes never written are zero, as the window starts. Produced bytes go to
// the output stream in order, in runs of up to half the ring, whenever that
// much is pending and when the call ends.

namespace {

constexpr std::uint32_t kWindowSize = 4096;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
constexpr std::uint32_t kStartPosition = kWindowSize - 18;
constexpr std::uint32_t kMinLength = 3;
constexpr std::uint32_t kMaxLength = 18;
constexpr std::uint32_t kRingSize = 16 * kWindowSize;
constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr std::uint32_t kFlushAt = kRingSize / 2;

class RingOutput {
public:
    explicit RingOutput(std::FILE* out) : ring(new std::uint8_t[kRingSize]()), out(out) {}
    ~RingOutput() { flush(); }

    void literal(std::uint8_t byte) {
        ring[position & kRingMask] = byte;
        ++position;
    }

    // Copies `length` bytes from window index `source` on, each byte stored
    // before the next is taken.
    void pair(std::uint32_t source, std::uint32_t length) {
        const std::uint32_t distance = ((position - source - 1) & kWindowMask) + 1;
        const std::uint32_t to = position & kRingMask;
        const std::uint32_t from = (position - distance) & kRingMask;
        if (distance >= kMaxLength && to + kMaxLength <= kRingSize && from + kMaxLength <= kRingSize) {
            // Source and target apart and unbroken: copy a whole longest
            // pair at once; bytes past `length` lie ahead of the write
            // position and are overwritten before they are ever taken.
            std::memcpy(&ring[to], &ring[from], kMaxLength);
        } else {
            for (std::uint32_t m = 0; m < length; ++m)
                ring[(position + m) & kRingMask] = ring[(position + m - distance) & kRingMask];
        }
        position += length;
    }

    void flushIfDue() {
        if (position - flushed >= kFlushAt) flush();
    }

private:
    void flush() {
        while (flushed != position) {
            const std::uint32_t from = flushed & kRingMask;
            const std::uint32_t pending = position - flushed;
            const std::uint32_t run = pending < kRingSize - from ? pending : kRingSize - from;
            // A short write leaves the stream's error indicator set for the
            // caller; the bytes are dropped either way.
            std::fwrite(&ring[from], 1, run, out);
            flushed += run;
        }
    }

    std::unique_ptr<std::uint8_t[]> ring;
    std::FILE* out;
    std::uint32_t position = kStartPosition;
    std::uint32_t flushed = kStartPosition;
};

// The stop rules of the two operations. `limit` is the compressed size for
// decodeToEnd and the available count for decodePiece.
enum class StopRule { AtEndOfData, AtOriginalSize };

template <StopRule rule>
std::uint32_t decode(std::FILE* in, std::uint32_t limit, std::FILE* out, std::uint32_t originalSize,
                     std::uint32_t& consumedOut) {
    RingOutput output(out);
    std::uint32_t consumed = 0;
    std::uint32_t produced = 0;
    bool stop = false;
    while (!stop && consumed < limit && produced < originalSize) {
        int flags = lzss::readByte(in);
        ++consumed;
        // A missing flag byte makes every item of its group a literal that
        // cannot be read either: nothing more is produced.
        if (flags == EOF) flags = 0xFF;
        for (int item = 0; item < 8 && !stop; ++item, flags >>= 1) {
            if (flags & 1) {
                const int byte = lzss::readByte(in);
                ++consumed;
                if (byte != EOF) {
                    output.literal(static_cast<std::uint8_t>(byte));
                    ++produced;
                }
                if constexpr (rule == StopRule::AtOriginalSize) stop = produced >= originalSize;
                stop = stop || consumed >= limit;
            } else {
                const int b0 = lzss::readByte(in);
                const int b1 = b0 == EOF ? EOF : lzss::readByte(in);
                consumed += 2;
                if (b1 != EOF) {
                    const std::uint32_t source = static_cast<std::uint32_t>(b0) | (static_cast<std::uint32_t>(b1) >> 4) << 8;
                    std::uint32_t length = (static_cast<std::uint32_t>(b1) & 0x0F) + kMinLength;
                    if constexpr (rule == StopRule::AtOriginalSize) {
                        // produced < originalSize at every item's start here.
                        if (length > originalSize - produced) length = originalSize - produced;
                    }
                    output.pair(source, length);
                    produced += length;
                }
                if constexpr (rule == StopRule::AtOriginalSize) stop = produced >= originalSize;
                stop = stop || consumed >= limit;
            }
            output.flushIfDue();
        }
    }
    consumedOut = consumed;
    return produced;
}

}  // namespace

std::uint32_t LzssDecoder::decodeToEnd(std::FILE* in, std::uint32_t compressedSize, std::FILE* out,
                                       std::uint32_t originalSize) {
    std::uint32_t consumed = 0;
    return decode<StopRule::AtEndOfData>(in, compressedSize, out, originalSize, consumed);
}

std::uint32_t LzssDecoder::decodePiece(std::FILE* in, std::uint32_t available, std::FILE* out,
                                       std::uint32_t originalSize, std::uint32_t& consumed) {
    return decode<StopRule::AtOriginalSize>(in, available, out, originalSize, consumed);
}
