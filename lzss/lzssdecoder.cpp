/*
 * Decodes LZSS streams held in memory and appends the output to a vector, compares it with
 * expected bytes, or merely counts it. The public methods differ in two choices: the stop rule, a
 * template argument of the shared loop, and the output class whose write receives the decoded
 * runs. Each call ends in decodeSpan, which limits the stream to 32-bit sizes, wraps it for the
 * loop and returns both counts. Input and output objects live for one call, so calls do not affect
 * each other.
 */
#include "lzssdecoder.h"

#include <algorithm>
#include <span>
#include <vector>

#include "decodeloop.h"

// The decoder's operations over memory; those over files are lzfile's and
// lzmusic's (lzssstream.cpp), over the same loop (decodeloop.h).

namespace {

using lzss::decodeloop::decode;
using lzss::decodeloop::kLargestGroupInput;
using lzss::decodeloop::kLargestGroupOutput;
using lzss::decodeloop::StopRule;

// A stream in memory: every byte at hand, and nothing past its end.
class SpanInput {
public:
    explicit SpanInput(std::span<const std::uint8_t> bytes) : at(bytes.data()), end(bytes.data() + bytes.size()) {}
    // EOF is negative and so differs from every byte value, 0 to 255; at the end the position
    // stays put, and further calls give EOF again.
    int next() { return at == end ? EOF : *at++; }
    // Does not move the position: the caller reads through the pointer and then calls skip. Null
    // means that fewer than `count` bytes are left.
    const std::uint8_t* span(std::size_t count) { return static_cast<std::size_t>(end - at) >= count ? at : nullptr; }
    // Unchecked: `count` must be no more than a span just granted, or `at` passes `end` and the
    // subtraction in span wraps to a huge size.
    void skip(std::size_t count) { at += count; }

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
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
        // One difference settles the answer, but decoding runs on, so the counts returned are
        // still those of the whole stream.
        if (differs) return;
        // The size test comes first and keeps std::equal inside `expected`: with 8 of 10 bytes
        // matched, a run of 3 exceeds the 2 left and differs. As `at` never passes the size, the
        // subtraction cannot wrap.
        if (count > expected.size() - at || !std::equal(bytes, bytes + count, expected.data() + at)) {
            differs = true;
            return;
        }
        at += count;
    }
    // The second test catches output that agrees but stops short of `expected`.
    bool matched() const { return !differs && at == expected.size(); }

private:
    std::span<const std::uint8_t> expected;
    std::size_t at = 0;  // bytes matched so far
    bool differs = false;
};

// The most bytes that a stream of `size` bytes can produce: every group of
// eight pairs takes 17 bytes and makes 144.
std::size_t mostProducedFrom(std::size_t size) {
    // The added group covers a last one that is cut off: 20 bytes give 20 / 17 + 1 = 2 groups, so
    // 288 bytes.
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
    // The loop writes `consumed` through the reference and returns the number produced.
    result.produced = decode<rule>(input, limit, output, originalSize, result.consumed);
    return result;
}

// Chosen over the template above when given a vector, being more specialized; the VectorOutput it
// passes on fits only that one, so it does not call itself.
template <StopRule rule>
LzssDecoder::Result decodeSpan(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                               std::vector<std::uint8_t>& out) {
    // The smaller bound keeps a damaged size field from reserving gigabytes for a short stream. It
    // is no cap: output past originalSize makes the vector grow. `stream` must not view `out`,
    // whose storage can move here and on insertion.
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
    // `same` depends on the size of `expected`, not on originalSize: if a last group runs on to 12
    // bytes where 10 were expected, it is false.
    return {result, output.matched()};
}

LzssDecoder::Comparison LzssDecoder::comparePiece(std::span<const std::uint8_t> stream, std::uint32_t originalSize,
                                                  std::span<const std::uint8_t> expected) {
    ComparingOutput output(expected);
    const Result result = decodeSpan<StopRule::AtOriginalSize>(stream, originalSize, output);
    // Data after the piece does not spoil a match; `consumed` tells where it starts.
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
