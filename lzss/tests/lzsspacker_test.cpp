// Unit tests of the LZSS packer: what both modes write decodes back under
// both of the decoder's stop rules, and ends on a whole group where the
// data allows, so that padding behind it changes nothing; Smallest's stream
// is as short as the format allows, held against a direct search; Fast's
// is never longer than the classic encoder's but for the items that make
// its last group whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "classicencoder.h"
#include "files.h"
#include "lzssdecoder.h"
#include "lzssstream.h"
#include "chainfinder.h"
#include "lzsspacker.h"
#include "packmodes.h"

using namespace fixtures;

namespace {

using Mode = LzssPacker::Mode;

using Ending = LzssPacker::Ending;

Bytes pack(const Bytes& data, Mode mode, Ending ending = Ending::WholeGroup) {
    LzssPacker packer(mode, {}, ending);
    return packer.pack(data);
}

// The stream's items, counted from its flag bits as far as its bytes go.
std::size_t itemsOf(const Bytes& stream) {
    std::size_t at = 0;
    std::size_t items = 0;
    while (at < stream.size()) {
        const std::uint8_t flags = stream[at++];
        for (int item = 0; item < 8 && at < stream.size(); ++item, ++items) at += (flags >> item & 1) ? 1 : 2;
    }
    return items;
}

Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(const std::string& unit, std::size_t size) {
    Bytes out;
    while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(size);
    return out;
}

struct Random {
    std::uint32_t x;
    std::uint32_t next(std::uint32_t n) {
        x = x * 1103515245 + 12345;
        return (x >> 8) % n;
    }
};

// Words in lines, as a text file holds them.
Bytes text(std::size_t size, std::uint32_t seed) {
    static const char* words[] = {"the", "window", "starts", "filled", "with", "zero", "bytes", "and", "a",
                                  "pair", "copies", "from", "it", "of", "three", "to", "eighteen", "game",
                                  "music", "piece", "archive", "is", "packed", "in", "place", "when"};
    Random r{seed};
    Bytes out;
    std::size_t line = 0;
    while (out.size() < size) {
        const std::string w = words[std::min(r.next(26), r.next(26))];
        out.insert(out.end(), w.begin(), w.end());
        line += w.size() + 1;
        if (line > 60 + r.next(20)) {
            out.push_back('\r');
            out.push_back('\n');
            line = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

// Fixed-size binary records with counters, as game data tables hold them.
Bytes records(std::size_t size, std::uint32_t seed) {
    Random r{seed};
    Bytes out;
    for (std::uint32_t n = 0; out.size() < size; ++n) {
        std::uint8_t rec[24] = {};
        rec[0] = static_cast<std::uint8_t>(n);
        rec[1] = static_cast<std::uint8_t>(n >> 8);
        rec[3] = static_cast<std::uint8_t>(n % 5);
        rec[6] = static_cast<std::uint8_t>(r.next(3));
        for (int i = 10; i < 16; ++i) rec[i] = static_cast<std::uint8_t>(0x30 + (n / 8) % 4);
        rec[20] = 0xFF;
        out.insert(out.end(), rec, rec + sizeof rec);
    }
    out.resize(size);
    return out;
}

// Runs, repeats at every distance, text and noise, in turn.
Bytes mixed(std::size_t size, std::uint32_t seed) {
    Random r{seed};
    const Bytes noise = randomBytes(size, seed);
    const Bytes words = text(size, seed);
    Bytes out;
    for (std::size_t k = 0; out.size() < size; ++k) {
        const std::size_t stretch = 50 + r.next(600);
        switch (r.next(5)) {
            case 0: out.insert(out.end(), stretch, static_cast<std::uint8_t>(r.next(3) == 0 ? 0 : r.next(256))); break;
            case 1: {
                const std::size_t back = 1 + r.next(4200);
                for (std::size_t i = 0; i < stretch && out.size() >= back; ++i) out.push_back(out[out.size() - back]);
                break;
            }
            case 2: {
                const auto from = words.begin() + static_cast<std::ptrdiff_t>(k % (size / 2));
                out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(stretch));
                break;
            }
            case 3: {
                const auto from = noise.begin() + static_cast<std::ptrdiff_t>(k % (size / 2));
                out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(stretch));
                break;
            }
            default: {
                const Bytes rec = records(stretch, static_cast<std::uint32_t>(k));
                out.insert(out.end(), rec.begin(), rec.end());
            }
        }
    }
    out.resize(size);
    return out;
}

Bytes everyByteValue() {
    Bytes out;
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<std::uint8_t>(b));
    for (int b = 255; b >= 0; --b) out.push_back(static_cast<std::uint8_t>(b));
    for (int b = 0; b < 256; ++b) out.insert(out.end(), 3, static_cast<std::uint8_t>(b));
    return out;
}

// The bytes that text-mode streams would change: NUL, LF, EOF (Ctrl-Z), CR.
Bytes controlBytes() {
    Bytes out;
    Random r{26};
    const std::uint8_t bytes[] = {0x00, 0x0A, 0x1A, 0x0D};
    for (int i = 0; i < 3000; ++i) out.push_back(bytes[r.next(4)]);
    return out;
}

struct Input {
    std::string name;
    Bytes data;
};

std::vector<Input> inputs() {
    const Bytes block = randomBytes(4096, 11);
    return {
        {"Empty", {}},
        {"OneByte", {0x41}},
        {"OneZero", {0x00}},
        {"TwoBytes", {0x00, 0x01}},
        {"ThreeZeros", Bytes(3, 0)},
        // Zeros at the start match the window's zero fill.
        {"ZerosAtTheStart", plus(Bytes(100, 0), text(2000, 1))},
        {"ZerosAsLongAsTheFill", plus(Bytes(4078, 0), toBytes("end"))},
        {"ZerosPastTheFill", Bytes(5000, 0)},
        {"RunLongerThanTheWindow", Bytes(10000, 'A')},
        {"RunAfterText", plus(text(300, 2), Bytes(9000, 0x20))},
        {"OverlappingRepeatOfTwo", repeated("ab", 3001)},
        {"OverlappingRepeatOfSeven", repeated("abcdefg", 2500)},
        {"OverlappingRepeatOfSeventeen", repeated("the packer's text", 2500)},
        {"RepeatAtTheWholeWindow", plus(block, Bytes(block.begin(), block.begin() + 100))},
        {"RepeatJustPastTheWindow", plus(plus(block, {0x55}), Bytes(block.begin(), block.begin() + 100))},
        {"Random", randomBytes(20000, 3)},
        {"Text", text(30000, 4)},
        {"Records", records(30000, 5)},
        {"EveryByteValue", everyByteValue()},
        {"ControlBytes", controlBytes()},
        {"Mixed", mixed(300000, 6)},
    };
}

// Whether the flag bits of the items that the stream's last group lacks are
// all 0 (and the stream splits into whole items).
bool missingFlagBitsAreZero(const Bytes& stream) {
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::uint8_t flags = stream[at++];
        for (int item = 0; item < 8; ++item) {
            if (at == stream.size()) return (flags >> item) == 0;
            at += (flags >> item & 1) ? 1 : 2;
            if (at > stream.size()) return false;
        }
    }
    return true;
}

// Both stop rules end the stream where it ends: decodeToEnd, given the
// stream's length, produces exactly the data, and decodePiece, with more
// bytes behind the stream, takes exactly the stream's bytes; in memory and
// through files as the programs run them.
void expectBothStopRulesHold(const Bytes& data, const Bytes& stream) {
    const auto size = static_cast<std::uint32_t>(data.size());
    LzssDecoder decoder;
    Bytes out;
    LzssDecoder::Result r = decoder.decodeToEnd(stream, size, out);
    EXPECT_EQ(out, data);
    EXPECT_EQ(r.produced, size);
    EXPECT_EQ(r.consumed, stream.size());

    const Bytes behind = plus(stream, {0x00, 0xFF, 0x5A, 0x01});
    out.clear();
    r = decoder.decodePiece(behind, size, out);
    EXPECT_EQ(out, data);
    EXPECT_EQ(r.consumed, stream.size());

    std::FILE* in = temporaryStream();
    std::FILE* file = temporaryStream();
    ASSERT_TRUE(in && file);
    std::fwrite(behind.data(), 1, behind.size(), in);
    std::rewind(in);
    std::uint32_t consumed = 0;
    LzssStreamDecoder fileDecoder;
    EXPECT_EQ(fileDecoder.decodePiece(in, static_cast<std::uint32_t>(behind.size()), file, size, consumed), size);
    EXPECT_EQ(consumed, stream.size());
    EXPECT_EQ(std::ftell(in), static_cast<long>(stream.size()));  // the next byte stays unread
    std::rewind(in);
    std::rewind(file);
    EXPECT_EQ(fileDecoder.decodeToEnd(in, static_cast<std::uint32_t>(stream.size()), file, size), size);
    std::fclose(in);
    std::fclose(file);

    EXPECT_TRUE(missingFlagBitsAreZero(stream));

    // A stream of whole groups, padded as a disk gives a file back: the
    // decoder stops at the group start after the data, whatever follows.
    if (itemsOf(stream) % 8 == 0) {
        Bytes padded = stream;
        padded.resize((stream.size() / 512 + 1) * 512, 0);
        out.clear();
        r = decoder.decodeToEnd(padded, size, out);
        EXPECT_EQ(out, data);
        EXPECT_EQ(r.consumed, stream.size());
    }
}

constexpr std::uint64_t kNone = UINT64_MAX;

// The fewest bits of the ways to the end for each count of items modulo 8,
// as the least stream: of whole groups where one exists and they are asked
// for, else the fewest bytes (b bits take ceil(b / 8)), of whole groups
// where as few.
struct Least {
    std::size_t bytes = 0;
    bool whole = false;
};
Least leastOf(const std::array<std::uint64_t, 8>& bits, bool wholeGroup) {
    if (wholeGroup && bits[0] != kNone) return {static_cast<std::size_t>((bits[0] + 7) / 8), true};
    std::size_t best = SIZE_MAX;
    for (const std::uint64_t b : bits)
        if (b != kNone) best = std::min<std::size_t>(best, static_cast<std::size_t>((b + 7) / 8));
    return {best, bits[0] != kNone && (bits[0] + 7) / 8 == best};
}

// The longest match at every position by direct comparison over all 4096
// distances (the history being the window's 4096 zeros and then the data,
// a copy running on into what it produces).
std::vector<std::size_t> longestMatches(const Bytes& data) {
    const std::size_t n = data.size();
    const Bytes history = plus(Bytes(4096, 0), data);
    std::vector<std::size_t> longest(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t limit = std::min<std::size_t>(18, n - i);
        const std::size_t at = 4096 + i;
        for (std::size_t d = 1; d <= 4096 && longest[i] < limit; ++d) {
            std::size_t length = 0;
            while (length < limit && history[at + length - d] == history[at + length]) ++length;
            longest[i] = std::max(longest[i], length);
        }
    }
    return longest;
}

// The least stream, found without the packer: the cheapest parse over all
// positions and counts of items modulo 8 at once.
Least leastStream(const Bytes& data, bool wholeGroup, const std::vector<std::size_t>& longest) {
    const std::size_t n = data.size();
    std::vector<std::array<std::uint64_t, 8>> bits(n + 1);
    for (auto& b : bits) b.fill(kNone);
    bits[0][0] = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 8; ++c) {
            if (bits[i][c] == kNone) continue;
            const std::size_t to = (c + 1) % 8;
            bits[i + 1][to] = std::min(bits[i + 1][to], bits[i][c] + 9);
            for (std::size_t length = 3; length <= longest[i]; ++length)
                bits[i + length][to] = std::min(bits[i + length][to], bits[i][c] + 17);
        }
    return leastOf(bits[n], wholeGroup);
}

Least leastStream(const Bytes& data, bool wholeGroup) { return leastStream(data, wholeGroup, longestMatches(data)); }

class PackerInput : public testing::TestWithParam<Input> {};

TEST_P(PackerInput, BothModesDecodeBackUnderBothStopRules) {
    const Bytes& data = GetParam().data;
    for (const Mode mode : {Mode::Smallest, Mode::Fast}) {
        SCOPED_TRACE(mode == Mode::Smallest ? "Smallest" : "Fast");
        for (const Ending ending : {Ending::WholeGroup, Ending::AnyGroup}) {
            LzssPacker packer(mode, {}, ending);
            const Bytes stream = packer.pack(data);
            expectBothStopRulesHold(data, stream);
            const LzssPacker::Stats& stats = packer.lastStats();
            EXPECT_EQ(stats.forcedCommits, 0u);
            EXPECT_EQ(stats.literals + stats.pairs > 0, !data.empty());
            EXPECT_EQ(stats.literals + stats.pairs, itemsOf(stream));
            EXPECT_EQ(stats.wholeLastGroup, itemsOf(stream) % 8 == 0);
            // As the direct search finds, or on the larger inputs, which
            // have matches enough.
            if (ending == Ending::WholeGroup) {
                EXPECT_EQ(stats.wholeLastGroup, data.size() > 6000 || data.empty() || leastStream(data, true).whole);
            }
        }
    }
}

TEST_P(PackerInput, SmallestIsNoLargerThanFastAndFastNoLargerThanClassic) {
    const Bytes& data = GetParam().data;
    const std::size_t classic = classicEncode(data).size();
    for (const Ending ending : {Ending::WholeGroup, Ending::AnyGroup}) {
        const std::size_t smallest = pack(data, Mode::Smallest, ending).size();
        const std::size_t fast = pack(data, Mode::Fast, ending).size();
        EXPECT_LE(smallest, fast);
        // A whole last group costs Fast at most 7 items more, 63 bits.
        EXPECT_LE(fast, classic + (ending == Ending::WholeGroup ? 8 : 0));
    }
    EXPECT_LE(pack(data, Mode::Smallest, Ending::AnyGroup).size(), pack(data, Mode::Smallest).size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, PackerInput, testing::ValuesIn(inputs()),
                         [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

TEST(Packer, EmptyDataGivesAnEmptyStream) {
    EXPECT_TRUE(pack({}, Mode::Smallest).empty());
    EXPECT_TRUE(pack({}, Mode::Fast).empty());
}

TEST(Packer, AZeroRunFromTheStartIsOnePairPer18Bytes) {
    // 36 zeros come from the window's zero fill: one flag byte (both items
    // pairs) and two pairs of 18.
    for (const Mode mode : {Mode::Smallest, Mode::Fast}) {
        const Bytes stream = pack(Bytes(36, 0), mode, Ending::AnyGroup);
        ASSERT_EQ(stream.size(), 5u);
        EXPECT_EQ(stream[0], 0x00);
        EXPECT_EQ(stream[2] & 0x0F, 15);
        EXPECT_EQ(stream[4] & 0x0F, 15);
    }
}

TEST(Packer, AWholeLastGroupTakesTheCheapestItems) {
    // Eight items for 36 zeros: two pairs and six literals (88 bits), the
    // pairs covering 30 bytes; fewer literals take more pairs, 17 bits each.
    for (const Mode mode : {Mode::Smallest, Mode::Fast}) {
        LzssPacker packer(mode);
        const Bytes stream = packer.pack(Bytes(36, 0));
        EXPECT_EQ(stream.size(), 11u);
        EXPECT_EQ(packer.lastStats().pairs, 2u);
        EXPECT_EQ(packer.lastStats().literals, 6u);
        EXPECT_TRUE(packer.lastStats().wholeLastGroup);
    }
    // Five bytes without a match have five items, whatever the parse.
    LzssPacker packer;
    EXPECT_EQ(packer.pack(toBytes("hello")).size(), 6u);
    EXPECT_FALSE(packer.lastStats().wholeLastGroup);
}

}  // namespace

namespace {



// Whether a pair can produce data[at, at + length) after data[0, at): tried
// as the decoder does it, from every one of the 4096 window positions.
bool pairFits(const Bytes& data, std::size_t at, std::size_t length) {
    std::uint8_t window[4096] = {};
    std::size_t write = 4078;
    for (std::size_t i = 0; i < at; ++i) window[write++ & 4095] = data[i];
    for (std::size_t position = 0; position < 4096; ++position) {
        std::uint8_t copy[4096];
        std::copy(window, window + 4096, copy);
        std::size_t m = 0;
        for (; m < length; ++m) {
            const std::uint8_t b = copy[(position + m) & 4095];
            if (b != data[at + m]) break;
            copy[(write + m) & 4095] = b;
        }
        if (m == length) return true;
    }
    return false;
}

// Every parse of data[at, n) tried one by one: the fewest bits for each
// count of items modulo 8.
std::array<std::uint64_t, 8> fewestBitsOfAllParses(const Bytes& data, std::size_t at) {
    std::array<std::uint64_t, 8> best;
    best.fill(kNone);
    if (at == data.size()) {
        best[0] = 0;
        return best;
    }
    auto take = [&](std::uint64_t bits, const std::array<std::uint64_t, 8>& rest) {
        for (std::size_t c = 0; c < 8; ++c)
            if (rest[c] != kNone) best[(c + 1) % 8] = std::min(best[(c + 1) % 8], bits + rest[c]);
    };
    take(9, fewestBitsOfAllParses(data, at + 1));
    for (std::size_t length = 3; length <= std::min<std::size_t>(18, data.size() - at); ++length)
        if (pairFits(data, at, length)) take(17, fewestBitsOfAllParses(data, at + length));
    return best;
}

// Small inputs of few byte values, which repeat and meet the zero fill.
Bytes smallInput(Random& r, std::size_t size) {
    const std::uint32_t values = 1 + r.next(4);
    Bytes data(size);
    for (auto& b : data) b = r.next(3) == 0 ? 0 : static_cast<std::uint8_t>('a' + r.next(values));
    return data;
}

TEST(Packer, SmallestIsTheLeastOfEveryParseOnTinyInputs) {
    Random r{1};
    for (int round = 0; round < 300; ++round) {
        const Bytes data = smallInput(r, r.next(13));
        SCOPED_TRACE(toString(data));
        const std::array<std::uint64_t, 8> bits = fewestBitsOfAllParses(data, 0);
        for (const Ending ending : {Ending::WholeGroup, Ending::AnyGroup}) {
            const Least least = leastOf(bits, ending == Ending::WholeGroup);
            LzssPacker packer(Mode::Smallest, {}, ending);
            EXPECT_EQ(packer.pack(data).size(), data.empty() ? 0 : least.bytes);
            EXPECT_EQ(packer.lastStats().wholeLastGroup, data.empty() || least.whole);
        }
    }
}

TEST(Packer, SmallestIsTheLeastTheFormatAllowsOnSmallInputs) {
    Random r{2};
    std::vector<Bytes> cases;
    for (int round = 0; round < 250; ++round) cases.push_back(smallInput(r, r.next(200)));
    for (int round = 0; round < 50; ++round)
        cases.push_back(randomBytes(r.next(300), static_cast<std::uint32_t>(round)));
    // Around the window's edge: a repeat 4096 bytes back is reachable, one
    // 4097 back is not, and the zero fill lasts for 4078 bytes of data.
    const Bytes block = randomBytes(4200, 9);
    for (std::size_t gap : {4095u, 4096u, 4097u})
        cases.push_back(plus(Bytes(block.begin(), block.begin() + gap), Bytes(block.begin(), block.begin() + 40)));
    for (std::size_t before : {4060u, 4077u, 4078u, 4079u, 4090u})
        cases.push_back(plus(Bytes(block.begin(), block.begin() + before), Bytes(40, 0)));
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "case " << k << ", " << cases[k].size() << " bytes");
        const std::vector<std::size_t> longest = longestMatches(cases[k]);
        for (const Ending ending : {Ending::WholeGroup, Ending::AnyGroup}) {
            const Least least = leastStream(cases[k], ending == Ending::WholeGroup, longest);
            LzssPacker packer(Mode::Smallest, {}, ending);
            const Bytes stream = packer.pack(cases[k]);
            EXPECT_EQ(stream.size(), cases[k].empty() ? 0 : least.bytes);
            EXPECT_EQ(packer.lastStats().wholeLastGroup, cases[k].empty() || least.whole);
            LzssDecoder decoder;
            Bytes out;
            decoder.decodeToEnd(stream, static_cast<std::uint32_t>(cases[k].size()), out);
            EXPECT_EQ(out, cases[k]);
        }
    }
}

// A de Bruijn sequence of `order` over the bytes a and b (every string of
// `order` of them once), repeated to `size` bytes: the cheapest ways to
// neighbouring positions follow pairs of the longest length at starts of
// two kinds that never meet, for as long as the data goes on.
Bytes deBruijnRepeated(std::size_t order, std::size_t size) {
    std::vector<std::size_t> a(order + 1, 0);
    Bytes sequence;
    // The words of Lyndon in order, each whose length divides `order`.
    std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t t, std::size_t p) {
        if (t > order) {
            if (order % p == 0)
                for (std::size_t k = 1; k <= p; ++k) sequence.push_back(static_cast<std::uint8_t>('a' + a[k]));
            return;
        }
        a[t] = a[t - p];
        walk(t + 1, p);
        for (std::size_t v = a[t - p] + 1; v < 2; ++v) {
            a[t] = v;
            walk(t + 1, t);
        }
    };
    walk(1, 1);
    return repeated(std::string(sequence.begin(), sequence.end()), size);
}

// Where the cheapest ways stay apart longer than any fixed span a parse
// might keep (here over 32,768 positions), the stream is still the least,
// held against the direct search, for both endings.
TEST(Packer, SmallestIsTheLeastWhereTheWaysStayApart) {
    for (const std::size_t order : {10u, 12u}) {
        const Bytes data = deBruijnRepeated(order, 40000);
        SCOPED_TRACE(testing::Message() << "order " << order);
        const std::vector<std::size_t> longest = longestMatches(data);
        for (const Ending ending : {Ending::AnyGroup, Ending::WholeGroup}) {
            const Least least = leastStream(data, ending == Ending::WholeGroup, longest);
            LzssPacker packer(Mode::Smallest, {}, ending);
            const Bytes stream = packer.pack(data);
            EXPECT_EQ(stream.size(), least.bytes);
            EXPECT_EQ(packer.lastStats().wholeLastGroup, least.whole);
            EXPECT_GT(packer.lastStats().longestStretch, 32768u);
            expectBothStopRulesHold(data, stream);
        }
    }
}

// Many and varied inputs: Fast's stream is never longer than the classic
// encoder's, nor by more than 8 bytes when it ends on a whole group, and
// decodes back.
TEST(Packer, FastIsNeverLargerThanClassic) {
    Random r{3};
    std::vector<Bytes> cases;
    for (int round = 0; round < 150; ++round) cases.push_back(smallInput(r, r.next(3000)));
    for (int round = 0; round < 30; ++round) {
        const auto seed = static_cast<std::uint32_t>(round + 100);
        const std::size_t size = 1000 + r.next(60000);
        cases.push_back(text(size, seed));
        cases.push_back(records(size, seed));
        cases.push_back(mixed(size, seed));
        cases.push_back(randomBytes(r.next(5000), seed));
        std::string unit;
        for (std::uint32_t k = 1 + r.next(40); k > 0; --k) unit.push_back(static_cast<char>(r.next(4)));
        cases.push_back(plus(repeated(unit, size / 2), text(size / 2, seed)));
    }
    std::size_t fastTotal = 0;
    std::size_t classicTotal = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "case " << k << ", " << cases[k].size() << " bytes");
        const Bytes fast = pack(cases[k], Mode::Fast, Ending::AnyGroup);
        const std::size_t classic = classicEncode(cases[k]).size();
        EXPECT_LE(fast.size(), classic);
        EXPECT_LE(pack(cases[k], Mode::Fast).size(), classic + 8);
        fastTotal += fast.size();
        classicTotal += classic;
        LzssDecoder decoder;
        Bytes out;
        decoder.decodeToEnd(fast, static_cast<std::uint32_t>(cases[k].size()), out);
        EXPECT_EQ(out, cases[k]);
    }
    EXPECT_LT(fastTotal, classicTotal);
}

// The fast packer follows the classic parse only as long as its finder
// gives the classic encoder's length at every position: the longest match
// among the sources at most 4078 bytes back, of which the window's zeros
// count from history position 4078 on. Held against a direct search, with
// and without a match known beforehand, and with a floor.
TEST(ChainFinder, FindsTheLongestMatchWithinTheClassicReach) {
    namespace packing = lzss::packing;
    Random r{8};
    // Repeats 4078 bytes back, within reach, and 4079 back, out of it.
    const Bytes block = randomBytes(4079, 14);
    const Bytes head(block.begin(), block.begin() + 30);
    const Bytes cases[] = {
        plus(Bytes(30, 0), text(5000, 11)), records(5000, 12), repeated("abcab", 900), Bytes(600, 0),
        mixed(9000, 13), smallInput(r, 5000), plus(Bytes(block.begin(), block.end() - 1), head), plus(block, head),
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Bytes& data = cases[k];
        packing::History history(data);
        packing::ChainFinder finder;
        history.reach(packing::kStartPosition);
        for (std::uint64_t pos = packing::kStartPosition; pos < packing::kWindowSize; ++pos)
            finder.insert(history.at(pos), pos);
        std::size_t mismatches = 0;
        for (std::uint64_t i = 0; i < data.size(); ++i) {
            const std::uint64_t pos = packing::kWindowSize + i;
            history.reach(pos);
            const std::uint8_t* const at = history.at(pos);
            const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(18, data.size() - i));
            if (limit >= 3) {
                // The direct search, and the nearest source of 3 bytes or more.
                std::uint32_t best = 0;
                std::uint32_t nearest = 0;
                const std::uint64_t reach = std::min<std::uint64_t>(packing::kClassicWindow, pos - 4078);
                for (std::uint32_t d = 1; d <= reach; ++d) {
                    const std::uint32_t length = packing::commonLength(at - d, at, 0, limit);
                    best = std::max(best, length);
                    if (length >= 3 && nearest == 0) nearest = d;
                }
                if (best < 3) best = 0;
                const packing::Match found = finder.longest(at, pos, limit, {});
                const bool right = found.length == best &&
                                   (best == 0 || (found.distance >= 1 && found.distance <= reach &&
                                                  packing::commonLength(at - found.distance, at, 0, limit) >= best));
                if (best >= 3) {
                    const packing::Match known{packing::commonLength(at - nearest, at, 0, limit), nearest};
                    const packing::Match withKnown = finder.longest(at, pos, limit, known);
                    const packing::Match aboveFloor = finder.longest(at, pos, limit, {}, best - 1);
                    const packing::Match atFloor = finder.longest(at, pos, limit, known, best);
                    if (withKnown.length != best || aboveFloor.length != best || atFloor.length != known.length ||
                        atFloor.distance != nearest)
                        ++mismatches;
                }
                if (!right) ++mismatches;
                if (!right && mismatches < 5)
                    ADD_FAILURE() << "case " << k << ", data byte " << i << ": " << found.length << " bytes at "
                                  << found.distance << ", the longest is " << best;
            }
            finder.insert(at, pos);
        }
        EXPECT_EQ(mismatches, 0u) << "case " << k;
    }
}

TEST(ClassicEncoder, TheKitsDecoderGivesItsInputBack) {
    Random r{4};
    std::vector<Bytes> cases;
    for (const Input& input : inputs()) cases.push_back(input.data);
    for (int round = 0; round < 100; ++round) cases.push_back(smallInput(r, r.next(5000)));
    for (const Bytes& data : cases) {
        const Bytes stream = classicEncode(data);
        LzssDecoder decoder;
        Bytes out;
        const LzssDecoder::Result result = decoder.decodeToEnd(stream, static_cast<std::uint32_t>(data.size()), out);
        EXPECT_EQ(out, data);
        EXPECT_EQ(result.consumed, stream.size());
    }
}

TEST(Packer, ProgressComesOnceAMebibyteAndAtTheEnd) {
    const Bytes data = mixed((std::size_t{5} << 19) + 1000, 7);  // 2.5 MiB and a little
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    for (const Mode mode : {Mode::Fast, Mode::Smallest}) {
        SCOPED_TRACE(mode == Mode::Smallest ? "Smallest" : "Fast");
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        LzssPacker packer(mode, [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
        const Bytes stream = packer.pack(data);
        // Just past 1 MiB (Fast moves on by up to a pair at a time), just
        // past 2 MiB, and the end.
        ASSERT_EQ(calls.size(), 3u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_GE(calls[k].first, (k + 1) * kMiB);
            EXPECT_LE(calls[k].first, (k + 1) * kMiB + 18);
            EXPECT_EQ(calls[k].second, data.size());
        }
        EXPECT_EQ(calls[2], std::make_pair(std::uint64_t{data.size()}, std::uint64_t{data.size()}));
        // The hook leaves the stream as it is.
        EXPECT_EQ(stream, pack(data, mode));
    }
    std::vector<std::uint64_t> doneAtEmpty;
    LzssPacker packer(Mode::Smallest, [&](std::uint64_t done, std::uint64_t) { doneAtEmpty.push_back(done); });
    packer.pack({});
    EXPECT_EQ(doneAtEmpty, std::vector<std::uint64_t>{0});
}

}  // namespace

namespace {

using lzss::packing::ProgressSteps;
using lzss::packing::StreamWriter;

// With the kept span cut down to its least, Fast's ways often part for
// longer than it: the forced commits that follow keep the stream right, its
// size close to the least, and no larger than the classic encoder's.
TEST(Packer, ForcedCommitsKeepTheStreamRight) {
    const LzssPacker::Progress none;
    std::uint64_t forcedFast = 0;
    std::vector<Input> cases = inputs();
    Random r{5};
    for (int round = 0; round < 40; ++round)
        cases.push_back({"small" + std::to_string(round), smallInput(r, 1 + r.next(4000))});
    for (const Input& input : cases) {
        if (input.data.empty()) continue;
        SCOPED_TRACE(input.name);
        const Bytes& data = input.data;
        Bytes stream;
        stream.reserve(data.size() + data.size() / 8 + 2);
        StreamWriter writer(stream);
        ProgressSteps steps(none, data.size());
        forcedFast += lzss::packing::packFast(data, writer, steps, 4);
        writer.finish();
        expectBothStopRulesHold(data, stream);
        // A forced commit settles for one way through the classic parse,
        // which costs little and stays below the classic encoder's.
        EXPECT_LE(stream.size(), pack(data, Mode::Fast, Ending::AnyGroup).size() + 4 + data.size() / 50);
        EXPECT_LE(stream.size(), classicEncode(data).size());
    }
    EXPECT_GT(forcedFast, 0u);
}

}  // namespace
