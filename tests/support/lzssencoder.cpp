/*
 * Compresses bytes greedily and writes them through LzssStreamWriter, which packs the items into
 * flagged groups. lzssEncode finds matches with hash chains: head holds the newest position for
 * each hash of three bytes, previous links it to older ones. The packing functions then put the
 * original size before the stream. For "aaaa" the stream is 01 61 EE F0: a literal, then a pair of
 * length 3 that reads from window position 4078 and overlaps its own output.
 */
#include "lzssencoder.h"

#include <stdexcept>

#include "bytes.h"

namespace fixtures {

namespace {

constexpr std::size_t kWindowSize = 4096;
constexpr std::size_t kStartPosition = kWindowSize - 18;
constexpr std::size_t kMinLength = 3;
constexpr std::size_t kMaxLength = 18;
constexpr std::size_t kHashSize = 1 << 16;
// Bounds the search on repetitive data, at the price of sometimes missing a longer match further
// back.
constexpr int kMaxCandidates = 128;
constexpr std::int64_t kNone = -1;

std::size_t hashAt(const Bytes& v, std::size_t at) {
    // Reads three bytes, so at + 2 must lie inside v.
    const std::uint32_t key = v[at] | v[at + 1] << 8 | v[at + 2] << 16;
    return (key * 2654435761u) >> 16 & (kHashSize - 1);
}

}  // namespace

void LzssStreamWriter::literal(std::uint8_t byte) {
    // The count starts at 8, so the first item opens a group. flagAt is an index because push_back
    // may move the buffer.
    if (itemsInGroup == 8) {
        flagAt = out.size();
        out.push_back(0);
        itemsInGroup = 0;
    }
    out[flagAt] |= static_cast<std::uint8_t>(1 << itemsInGroup++);
    out.push_back(byte);
}

void LzssStreamWriter::pair(std::uint16_t position, int length) {
    if (position >= kWindowSize || length < 3 || length > 18) throw std::invalid_argument("no such pair");
    if (itemsInGroup == 8) {
        flagAt = out.size();
        out.push_back(0);
        itemsInGroup = 0;
    }
    // The flag bit is already 0, which marks a pair; only the count moves on.
    ++itemsInGroup;
    out.push_back(static_cast<std::uint8_t>(position));
    // Position 4078 (0xFEE) with length 3 gives EE F0.
    out.push_back(static_cast<std::uint8_t>((position >> 8) << 4 | (length - 3)));
}

Bytes lzssEncode(const Bytes& data) {
    // The window's initial zeros, then the data: the byte produced n-th sits
    // at kWindowSize + n, and a match d back reads what the decoder reads.
    Bytes v(kWindowSize, 0);
    v.insert(v.end(), data.begin(), data.end());
    std::vector<std::int64_t> head(kHashSize, kNone);
    // A ring: a slot is reused 4096 positions later, when its old position is leaving the window.
    std::vector<std::int64_t> previous(kWindowSize, kNone);
    std::size_t inserted = 0;
    auto insertUpTo = [&](std::size_t end) {
        for (; inserted < end && inserted + 2 < v.size(); ++inserted) {
            const std::size_t h = hashAt(v, inserted);
            previous[inserted % kWindowSize] = head[h];
            head[h] = static_cast<std::int64_t>(inserted);
        }
    };

    LzssStreamWriter writer;
    std::size_t at = kWindowSize;
    while (at < v.size()) {
        // Indexes everything before at, including bytes that the last match skipped, but not at
        // itself, which would match itself.
        insertUpTo(at);
        const std::size_t longest = std::min(kMaxLength, v.size() - at);
        std::size_t bestLength = 0;
        std::size_t bestFrom = 0;
        if (longest >= kMinLength) {
            std::int64_t candidate = head[hashAt(v, at)];
            for (int tries = 0; tries < kMaxCandidates && candidate != kNone &&
                                candidate + static_cast<std::int64_t>(kWindowSize) >= static_cast<std::int64_t>(at);
                 ++tries) {
                const auto from = static_cast<std::size_t>(candidate);
                // Different bytes can share a hash, so the comparison starts from the first byte.
                // It may run past at, since the decoder will have produced those bytes by then.
                std::size_t length = 0;
                while (length < longest && v[from + length] == v[at + length]) ++length;
                // Candidates come newest first, so among equal lengths the nearest wins.
                if (length > bestLength) {
                    bestLength = length;
                    bestFrom = from;
                    if (length == longest) break;
                }
                candidate = previous[from % kWindowSize];
            }
        }
        if (bestLength >= kMinLength) {
            // Window index of V position p: the write position at p's turn.
            const std::size_t position = (bestFrom + kStartPosition) % kWindowSize;
            writer.pair(static_cast<std::uint16_t>(position), static_cast<int>(bestLength));
            at += bestLength;
        } else {
            writer.literal(v[at]);
            ++at;
        }
    }
    return writer.bytes();
}

Bytes withSizeField(std::uint32_t originalSize, const Bytes& stream) {
    Bytes out(4);
    kit::putLe32(out.data(), originalSize);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// An empty input packs to four zero bytes, with no flag byte after them.
Bytes packFile(const Bytes& data) {
    return withSizeField(static_cast<std::uint32_t>(data.size()), lzssEncode(data));
}

Bytes packArchive(const std::vector<Bytes>& pieces) {
    Bytes out;
    for (const auto& piece : pieces) {
        const Bytes packed = packFile(piece);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace fixtures
