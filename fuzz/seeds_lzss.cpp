// Seeds for the LZSS targets: streams and archives made by the kit's packer
// and by hand, whole, cut short and damaged.
#include <cstdint>
#include <string>

#include "bytes.h"
#include "lzssfixtures.h"
#include "lzsspacker.h"
#include "seeds.h"

using namespace fixtures;

namespace fuzzseeds {

namespace {

// The worked example: 03 61 62 EE F2 decodes to "abababa".
const Bytes kExample = {0x03, 0x61, 0x62, 0xEE, 0xF2};

Bytes text(std::size_t n) {
    const std::string line = "The window starts filled with zero bytes, not spaces. ";
    // The line is 54 bytes long, so text(300) joins six copies, 324 bytes, and cuts the last one;
    // n 0 gives an empty result.
    Bytes out;
    while (out.size() < n) out.insert(out.end(), line.begin(), line.end());
    out.resize(n);
    return out;
}

// originalSize, the limit byte (0x80: the stream's own length) and the stream.
Seed decoderSeed(const std::string& name, std::uint32_t originalSize, std::uint8_t limit, const Bytes& stream) {
    Bytes bytes(4);
    kit::putLe32(bytes.data(), originalSize);
    bytes.push_back(limit);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return {name, bytes};
}

std::vector<Seed> decoderSeeds() {
    // 3000 bytes of text, 800 random ones and 600 zeros, 4400 in all: phrases that repeat, bytes
    // that hardly do, and one long run.
    const Bytes mixed = [] {
        Bytes b = text(3000);
        Bytes r = randomBytes(800, 5);
        b.insert(b.end(), r.begin(), r.end());
        b.insert(b.end(), 600, 0);
        return b;
    }();
    const Bytes packed = LzssPacker().pack(mixed);
    LzssStreamWriter wrap;  // source positions and the write position wrap
    // The pair EE F2 of kExample points at position 4078, where the first literal went. Twenty
    // literals therefore fill 4078 to 4095 and go on at 0 and 1. The first pair then reads 4095, 0
    // and 1 (values 17, 18 and 19), the second 4078 to 4095, and the last starts at 0. The seed's
    // size must equal the sum of these steps, 46.
    for (int i = 0; i < 20; ++i) wrap.literal(static_cast<std::uint8_t>(i));
    wrap.pair(4095, 3);
    wrap.pair(4078, 18);
    wrap.pair(0, 5);
    // Half the stream is kept while its seed still states 4400 bytes, so the input ends before the
    // output is complete.
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    // example-4 ends inside the pair, after two of its five bytes. zeros is flag byte 0 and the
    // pair 00 00, which copies three bytes from a part of the window not yet written.
    // group-past-size wants 3 bytes, though its first group holds eight items.
    return {
        decoderSeed("example-7", 7, 0x80, kExample),
        decoderSeed("example-4", 4, 0x80, kExample),
        decoderSeed("zeros", 3, 0x80, {0x00, 0x00, 0x00}),
        decoderSeed("size-0", 0, 0x80, kExample),
        decoderSeed("mixed", static_cast<std::uint32_t>(mixed.size()), 0x80, packed),
        decoderSeed("mixed-cut", static_cast<std::uint32_t>(mixed.size()), 0x80, cut),
        decoderSeed("mixed-limit-short", static_cast<std::uint32_t>(mixed.size()), 0x11, packed),
        decoderSeed("mixed-limit-long", static_cast<std::uint32_t>(mixed.size()), 0x93, packed),
        decoderSeed("wrap", 20 + 3 + 18 + 5, 0x80, wrap.bytes()),
        decoderSeed("group-past-size", 3, 0x80, LzssPacker().pack(text(40))),
    };
}

std::vector<Seed> lzmusicSeeds() {
    // Each piece is a little-endian size and its stream: 7 bytes from kExample's stream, then 3
    // from flag byte 07, whose three set bits mark 78 79 7A as literals.
    const Bytes example = {0x07, 0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0xEE, 0xF2,
                           0x03, 0x00, 0x00, 0x00, 0x07, 0x78, 0x79, 0x7A};
    Bytes pieces = packArchive({text(300), randomBytes(200, 7), {}, Bytes(500, 0x41), text(17)});
    Bytes tail = pieces;
    tail.insert(tail.end(), {1, 2, 3});
    Bytes damaged = pieces;
    // Six bytes off the end reach only the fifth piece; the four before it stay whole.
    damaged.resize(damaged.size() - 6);
    Bytes claims = packArchive({text(50)});
    kit::putLe32(claims.data(), 5000);  // the last piece claims more than is there
    return {
        {"example", example},
        {"five-pieces", pieces},
        {"tail", tail},
        {"damaged-last", damaged},
        {"claims-more", claims},
        {"zero-pieces", Bytes(16, 0)},
        {"short", Bytes{7, 0, 0}},
    };
}

// A mode byte (bit 0: Fast; bit 1: both modes and the classic encoder),
// then the data.
Seed packSeed(const std::string& name, std::uint8_t mode, const Bytes& data) {
    Bytes bytes = {mode};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {name, bytes};
}

std::vector<Seed> packSeeds() {
    Bytes mixed = text(3000);
    const Bytes noise = randomBytes(800, 5);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 5000, 0);
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 100);
    return {
        packSeed("empty-smallest", 0, {}),
        packSeed("empty-fast", 1, {}),
        packSeed("one-byte", 2, {0x41}),
        packSeed("zeros-both", 3, Bytes(5000, 0)),
        packSeed("text-smallest", 0, text(2000)),
        packSeed("text-fast", 1, text(2000)),
        packSeed("mixed-both", 2, mixed),
        packSeed("random-both", 3, randomBytes(3000, 8)),
    };
}

std::vector<Seed> checkSeeds() {
    const Bytes good = packFile(text(500));
    Bytes cut = good;
    cut.resize(cut.size() - 3);
    Bytes trailing = packFile(text(8 * 7));  // whole groups of literals and pairs
    trailing.insert(trailing.end(), {0x01, 0x7A});
    // overshoots states 4 bytes, but after two literals its pair adds five and leads to 7.
    // size-only states 0 and has no stream; short ends inside the size field.
    return {
        {"good", good},
        {"cut", cut},
        {"trailing", trailing},
        {"overshoots", {0x04, 0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0xEE, 0xF2}},
        {"size-only", {0x00, 0x00, 0x00, 0x00}},
        {"short", {0x07, 0x00}},
    };
}

}  // namespace

std::vector<TargetSeeds> lzssSeeds() {
    return {{"lzss_decodetoend", decoderSeeds()},
            {"lzss_decodepiece", decoderSeeds()},
            {"lzmusic", lzmusicSeeds()},
            {"lzss_pack", packSeeds()},
            {"lzss_check", checkSeeds()}};
}

}  // namespace fuzzseeds
