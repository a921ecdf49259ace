#include "lzssdecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "host/console.h"
#include "lzssformat.h"

// The decoded output serves as the window. Bytes are produced into a ring
// of 128 KiB whose index runs in step with the 12-bit write position (the
// ring's size is a multiple of 4096), so the window byte at index i is the
// ring byte at the nearest position before the write position that is
// congruent to i modulo 4096: a fixed distance of 1 to 4096 back. The 4096
// ring bytes before the start position are zero, as the window starts.
// Produced bytes go to the output stream in order, a half of the ring at a
// time as each half fills, and the rest when the call ends.

namespace {

using lzss::format::kItemsPerGroup;
using lzss::format::kMaxLength;
using lzss::format::kMinLength;
using lzss::format::kStartPosition;
using lzss::format::kWindowSize;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
// The most a group can take (its flag byte and eight pairs) and produce.
constexpr std::uint32_t kLargestGroupInput = 1 + 2 * kItemsPerGroup;
constexpr std::uint32_t kLargestGroupOutput = kMaxLength * kItemsPerGroup;
constexpr std::uint32_t kRingSize = 32 * kWindowSize;
constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr std::uint32_t kFlushAt = kRingSize / 2;
constexpr std::uint32_t kBlockSize = 1 << 16;

// Byte by byte from the stream: the input stands right behind the last
// byte taken, as decodePiece promises.
class StreamInput {
public:
    explicit StreamInput(std::FILE* in) : in(in) {}
    int next() { return host::readByteUnlocked(in); }
    // Never a run of bytes at once.
    const std::uint8_t* span(std::size_t) { return nullptr; }
    void skip(std::size_t) {}

private:
    std::FILE* in;
};

// The first `limit` bytes in blocks, and any byte past them one at a time,
// so that every byte comes as StreamInput would give it.
class BlockInput {
public:
    BlockInput(std::FILE* in, std::uint32_t limit) : in(in), unfetched(limit), block(new std::uint8_t[kBlockSize]) {}
    int next() {
        if (at == end && !refill()) return host::readByteUnlocked(in);
        return *at++;
    }
    // The next `count` bytes when they are all at hand, else null; skip()
    // then takes the ones used.
    const std::uint8_t* span(std::size_t count) { return static_cast<std::size_t>(end - at) >= count ? at : nullptr; }
    void skip(std::size_t count) { at += count; }

private:
    bool refill() {
        if (unfetched == 0) return false;
        const std::size_t got = std::fread(block.get(), 1, unfetched < kBlockSize ? unfetched : kBlockSize, in);
        unfetched = got == 0 ? 0 : unfetched - static_cast<std::uint32_t>(got);
        at = block.get();
        end = at + got;
        return got > 0;
    }

    std::FILE* in;
    std::uint32_t unfetched;
    std::unique_ptr<std::uint8_t[]> block;
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;
};

// A stream in memory: every byte at hand, and nothing past its end.
class SpanInput {
public:
    explicit SpanInput(std::span<const std::uint8_t> bytes) : at(bytes.data()), end(bytes.data() + bytes.size()) {}
    int next() { return at == end ? EOF : *at++; }
    const std::uint8_t* span(std::size_t count) { return static_cast<std::size_t>(end - at) >= count ? at : nullptr; }
    void skip(std::size_t count) { at += count; }

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
};

// Where the produced bytes go, a run at a time.
class FileOutput {
public:
    explicit FileOutput(std::FILE* out) : out(out) {}
    // A short write leaves the stream's error indicator set for the caller.
    void write(const std::uint8_t* bytes, std::size_t count) { std::fwrite(bytes, 1, count, out); }

private:
    std::FILE* out;
};

class NoOutput {
public:
    void write(const std::uint8_t*, std::size_t) {}
};

class VectorOutput {
public:
    explicit VectorOutput(std::vector<std::uint8_t>& out) : out(out) {}
    void write(const std::uint8_t* bytes, std::size_t count) { out.insert(out.end(), bytes, bytes + count); }

private:
    std::vector<std::uint8_t>& out;
};

// What is produced, held against what it should be.
class ComparingOutput {
public:
    explicit ComparingOutput(std::span<const std::uint8_t> expected) : expected(expected) {}
    void write(const std::uint8_t* bytes, std::size_t count) {
        if (differs) return;
        if (count > expected.size() - at || !std::equal(bytes, bytes + count, expected.data() + at)) {
            differs = true;
            return;
        }
        at += count;
    }
    bool matched() const { return !differs && at == expected.size(); }

private:
    std::span<const std::uint8_t> expected;
    std::size_t at = 0;  // bytes matched so far
    bool differs = false;
};

// The stop rules of the two operations. `limit` is the compressed size for
// decodeToEnd and the available count for decodePiece.
enum class StopRule { AtEndOfData, AtOriginalSize };

template <StopRule rule, class Input, class Output>
std::uint32_t decode(Input& input, std::uint32_t limit, Output& out, std::uint32_t originalSize,
                     std::uint32_t& consumedOut) {
    consumedOut = 0;
    if (limit == 0 || originalSize == 0) return 0;  // nothing is read or written

    const std::unique_ptr<std::uint8_t[]> ringStore(new std::uint8_t[kRingSize]);
    std::uint8_t* const ring = ringStore.get();
    // The window's 4096 zeros: the ring bytes just before the start
    // position. Every other ring byte is written before it is ever read.
    std::memset(ring, 0, kStartPosition);
    std::memset(ring + kRingSize - (kWindowSize - kStartPosition), 0, kWindowSize - kStartPosition);
    std::uint32_t position = kStartPosition;  // counts every byte produced
    std::uint32_t flushed = kStartPosition;
    auto produced = [&] { return position - kStartPosition; };
    // Hands the bytes before `upTo` to the output stream.
    auto flush = [&](std::uint32_t upTo) {
        while (flushed != upTo) {
            const std::uint32_t from = flushed & kRingMask;
            const std::uint32_t pending = upTo - flushed;
            const std::uint32_t run = pending < kRingSize - from ? pending : kRingSize - from;
            out.write(ring + from, run);
            flushed += run;
        }
    };

    std::uint32_t consumed = 0;
    while (consumed < limit && produced() < originalSize) {
        // Whole halves of the ring at a time, each in one write.
        if (position - flushed >= kFlushAt) flush(position & ~(kFlushAt - 1));
        int flags = input.next();
        ++consumed;
        // A missing flag byte makes every item of its group a literal that
        // cannot be read either: nothing more is produced.
        if (flags == EOF) flags = 0xFF;
        // Where no stop rule can apply inside this group, the item-end
        // checks are left out.
        const bool checked = limit - consumed < kLargestGroupInput ||
                             (rule == StopRule::AtOriginalSize && originalSize - produced() <= kLargestGroupOutput);
        auto copyPair = [&](int b0, int b1, std::uint32_t length) {
            const auto source = static_cast<std::uint32_t>(b0 | (b1 >> 4) << 8);
            const std::uint32_t distance = ((position - source - 1) & kWindowMask) + 1;
            const std::uint32_t to = position & kRingMask;
            const std::uint32_t from = (position - distance) & kRingMask;
            if (distance >= kMaxLength && to + kMaxLength <= kRingSize && from + kMaxLength <= kRingSize) {
                // Source and target apart and unbroken: copy a whole longest
                // pair at once. Bytes past `length` land ahead of the write
                // position, in bytes already written out, and are
                // overwritten before they are ever taken.
                std::memcpy(ring + to, ring + from, kMaxLength);
            } else {
                // Each byte is stored before the next is taken, so a source
                // reaching the write position repeats itself.
                for (std::uint32_t m = 0; m < length; ++m)
                    ring[(position + m) & kRingMask] = ring[(position + m - distance) & kRingMask];
            }
            position += length;
        };
        // The same items straight from the input's block, when the whole
        // group is at hand and no stop rule can apply inside it.
        if (const std::uint8_t* const group = checked ? nullptr : input.span(kLargestGroupInput - 1)) {
            const std::uint8_t* p = group;
            for (std::uint32_t item = 0; item < kItemsPerGroup; ++item, flags >>= 1) {
                if (flags & 1) {
                    ring[position++ & kRingMask] = *p++;
                } else {
                    copyPair(p[0], p[1], static_cast<std::uint32_t>(p[1] & 0x0F) + kMinLength);
                    p += 2;
                }
            }
            input.skip(static_cast<std::size_t>(p - group));
            consumed += static_cast<std::uint32_t>(p - group);
            continue;
        }
        for (std::uint32_t item = 0; item < kItemsPerGroup; ++item, flags >>= 1) {
            if (flags & 1) {
                const int byte = input.next();
                ++consumed;
                if (byte != EOF) ring[position++ & kRingMask] = static_cast<std::uint8_t>(byte);
                if (checked) {
                    if (rule == StopRule::AtOriginalSize && produced() >= originalSize) break;
                    if (consumed >= limit) break;
                }
                continue;
            }
            const int b0 = input.next();
            const int b1 = b0 == EOF ? EOF : input.next();
            consumed += 2;
            if (b1 != EOF) {
                std::uint32_t length = static_cast<std::uint32_t>(b1 & 0x0F) + kMinLength;
                // In decodePiece the output is below originalSize at every
                // item's start; a pair that would run past it is cut there.
                if (rule == StopRule::AtOriginalSize && length > originalSize - produced())
                    length = originalSize - produced();
                copyPair(b0, b1, length);
            }
            if (checked) {
                if (rule == StopRule::AtOriginalSize && produced() >= originalSize) break;
                if (consumed >= limit) break;
            }
        }
    }
    flush(position);
    consumedOut = consumed;
    return produced();
}

}  // namespace

std::uint32_t LzssDecoder::decodeToEnd(std::FILE* in, std::uint32_t compressedSize, std::FILE* out,
                                       std::uint32_t originalSize) {
    BlockInput input(in, compressedSize);
    FileOutput output(out);
    std::uint32_t consumed = 0;
    return decode<StopRule::AtEndOfData>(input, compressedSize, output, originalSize, consumed);
}

std::uint32_t LzssDecoder::decodePiece(std::FILE* in, std::uint32_t available, std::FILE* out,
                                       std::uint32_t originalSize, std::uint32_t& consumed) {
    StreamInput input(in);
    FileOutput output(out);
    return decode<StopRule::AtOriginalSize>(input, available, output, originalSize, consumed);
}

namespace {

// The most bytes that a stream of `size` bytes can produce: every group of
// eight pairs takes 17 bytes and makes 144.
std::size_t mostProducedFrom(std::size_t size) {
    return (size / kLargestGroupInput + 1) * kLargestGroupOutput;
}

// Larger spans are cut to the sizes' 32-bit range.
std::uint32_t limitOf(std::span<const std::uint8_t> stream) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(stream.size(), UINT32_MAX));
}

template <StopRule rule, class Output>
LzssDecoder::Result decodeSpan(std::span<const std::uint8_t> stream, std::uint32_t originalSize, Output& output) {
    const std::uint32_t limit = limitOf(stream);
    SpanInput input(stream.first(limit));
    LzssDecoder::Result result;
    result.produced = decode<rule>(input, limit, output, originalSize, result.consumed);
    return result;
}

template <StopRule rule>
LzssDecoder::Result decodeSpan(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                               std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + std::min<std::size_t>(originalSize, mostProducedFrom(limitOf(stream))));
    VectorOutput output(out);
    return decodeSpan<rule>(stream, originalSize, output);
}

}  // namespace

LzssDecoder::Result LzssDecoder::decodeToEnd(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                                             std::vector<std::uint8_t>& out) {
    return decodeSpan<StopRule::AtEndOfData>(stream, originalSize, out);
}

LzssDecoder::Result LzssDecoder::decodePiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                                             std::vector<std::uint8_t>& out) {
    return decodeSpan<StopRule::AtOriginalSize>(stream, originalSize, out);
}

LzssDecoder::Comparison LzssDecoder::compareToEnd(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                                                  std::span<const std::uint8_t> expected) {
    ComparingOutput output(expected);
    const Result result = decodeSpan<StopRule::AtEndOfData>(stream, originalSize, output);
    return {result, output.matched()};
}

LzssDecoder::Comparison LzssDecoder::comparePiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                                                  std::span<const std::uint8_t> expected) {
    ComparingOutput output(expected);
    const Result result = decodeSpan<StopRule::AtOriginalSize>(stream, originalSize, output);
    return {result, output.matched()};
}

LzssDecoder::Result LzssDecoder::countToEnd(std::span<const std::uint8_t> stream, std::uint32_t originalSize) {
    NoOutput output;
    return decodeSpan<StopRule::AtEndOfData>(stream, originalSize, output);
}

LzssDecoder::Result LzssDecoder::countPiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize) {
    NoOutput output;
    return decodeSpan<StopRule::AtOriginalSize>(stream, originalSize, output);
}
