// Unit tests of the LZSS decoder: both operations over the same streams,
// with the output, the counts and the input position after each call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classicencoder.h"
#include "files.h"
#include "lzssdecoder.h"
#include "lzssfixtures.h"
#include "lzsspacker.h"
#include "lzssstream.h"

using namespace fixtures;

namespace {

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

struct Decoded {
    Bytes output;
    std::uint32_t produced = 0;
    std::uint32_t consumed = 0;
    long inputPosition = 0;
};

enum class Op { ToEnd, Piece };

// Runs one operation on `input` through real file streams. `limit` is the
// compressed size for decodeToEnd and the available count for decodePiece.
Decoded decode(Op op, const Bytes& input, std::uint32_t limit, std::uint32_t originalSize) {
    std::FILE* in = temporaryStream();
    std::FILE* out = temporaryStream();
    if (!in || !out) throw std::runtime_error("no temporary file");
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    Decoded d;
    LzssStreamDecoder decoder;
    if (op == Op::ToEnd)
        d.produced = decoder.decodeToEnd(in, limit, out, originalSize);
    else
        d.produced = decoder.decodePiece(in, limit, out, originalSize, d.consumed);
    d.inputPosition = std::ftell(in);
    EXPECT_EQ(std::ferror(out), 0);
    std::fflush(out);
    d.output.resize(static_cast<std::size_t>(std::ftell(out)));
    std::rewind(out);
    EXPECT_EQ(std::fread(d.output.data(), 1, d.output.size(), out), d.output.size());
    std::fclose(in);
    std::fclose(out);
    return d;
}

// Literals 'a', 'b', ... for the first `count` bytes produced. The cases'
// streams are made by hand: each has the items its rule needs (a pair at a
// given window position, one that wraps), which no packer is asked for.
LzssStreamWriter letters(int count) {
    LzssStreamWriter w;
    for (int k = 0; k < count; ++k) w.literal(static_cast<std::uint8_t>('a' + k));
    return w;
}

struct Case {
    const char* name;
    Op op;
    Bytes stream;
    std::uint32_t limit;
    std::uint32_t originalSize;
    Bytes output;
    std::uint32_t consumed;   // decodePiece only
    long inputPosition;
};

Bytes withPair(LzssStreamWriter w, std::uint16_t position, int length) {
    w.pair(position, length);
    return w.bytes();
}

Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Case> cases() {
    const Bytes worked = hex("03 61 62 EE F2");
    const Bytes eightLiterals = letters(8).bytes();
    return {
        {"WorkedExampleToEnd", Op::ToEnd, worked, 5, 7, toBytes("abababa"), 0, 5},
        {"WorkedExamplePiece", Op::Piece, worked, 5, 7, toBytes("abababa"), 5, 5},
        {"WorkedExamplePieceLeavesWhatFollows", Op::Piece, plus(worked, hex("07 78 79 7A")), 9, 7,
         toBytes("abababa"), 5, 5},
        {"PieceCutsThePairAtN4", Op::Piece, worked, 5, 4, toBytes("abab"), 5, 5},
        {"ToEndCopiesThePairWholeAtN4", Op::ToEnd, worked, 5, 4, toBytes("abababa"), 0, 5},
        {"OriginalSizeZeroToEnd", Op::ToEnd, worked, 5, 0, {}, 0, 0},
        {"OriginalSizeZeroPiece", Op::Piece, worked, 5, 0, {}, 0, 0},
        {"CompressedSizeZero", Op::ToEnd, worked, 0, 7, {}, 0, 0},
        {"AvailableZero", Op::Piece, worked, 0, 7, {}, 0, 0},
        {"PairIntoUnwrittenWindowGivesZeros", Op::ToEnd, hex("00 00 00"), 3, 3, hex("00 00 00"), 0, 3},
        {"LengthNibble0CopiesThree", Op::ToEnd, hex("01 41 EE F0"), 4, 4, toBytes("AAAA"), 0, 4},
        {"LengthNibble15CopiesEighteen", Op::ToEnd, hex("01 41 EE FF"), 4, 19, toBytes(std::string(19, 'A')), 0, 4},
        // 19 literals fill 4078..4095 and then 0; the pair reads 4095, 0 and
        // the byte it has just stored at 1.
        {"WritePositionWraps", Op::ToEnd, withPair(letters(19), 4095, 3), 24, 22,
         toBytes("abcdefghijklmnopqrs" "rsr"), 0, 24},
        // 20 literals: 4095 holds 'r', 0 holds 's', 1 holds 't'.
        {"SourcePositionWraps", Op::ToEnd, withPair(letters(20), 4095, 3), 25, 23,
         toBytes("abcdefghijklmnopqrst" "rst"), 0, 25},
        {"ControlBytesUnchanged", Op::ToEnd, hex("1F 00 0A 1A 0D FF"), 6, 5, hex("00 0A 1A 0D FF"), 0, 6},
        {"PieceStopsOnLiteralMidGroup", Op::Piece, hex("FF 61 62 63 64"), 5, 2, toBytes("ab"), 3, 3},
        {"PieceStopsOnLastPairByteMidGroup", Op::Piece, hex("0B 61 62 EE F1 63"), 6, 6, toBytes("ababab"), 5, 5},
        {"ToEndRunsOnWithinTheGroup", Op::ToEnd, hex("0B 61 62 EE F2 63"), 6, 4, toBytes("abababac"), 0, 6},
        // decodeToEnd takes its compressed bytes in blocks: the ones behind
        // the group start that stops it are read, though not used.
        {"ToEndStopsAtGroupStartOnceNIsReached", Op::ToEnd, plus(eightLiterals, hex("01 7A")), 11, 8,
         toBytes("abcdefgh"), 0, 11},
        {"ToEndStopsAtTheCompressedSize", Op::ToEnd, plus(eightLiterals, hex("01 7A")), 9, 100,
         toBytes("abcdefgh"), 0, 9},
        {"PieceStopsAtTheAvailableCount", Op::Piece, hex("FF 61 62 63"), 2, 3, toBytes("a"), 2, 2},
        // Cut off inside the pair: its missing byte counts as consumed, and
        // the pair produces nothing.
        {"ToEndStreamCutInsideAPair", Op::ToEnd, hex("03 61 62 EE"), 5, 7, toBytes("ab"), 0, 4},
        {"PieceStreamCutInsideAPair", Op::Piece, hex("00 EE"), 2, 5, {}, 3, 2},
        {"PieceStreamCutAfterTheFlag", Op::Piece, hex("FF"), 3, 5, {}, 3, 1},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecoderCase : public testing::TestWithParam<Case> {};

TEST_P(DecoderCase, ProducesTheBytesAndStopsWhereTheRulesSay) {
    const Case& c = GetParam();
    const Decoded d = decode(c.op, c.stream, c.limit, c.originalSize);
    EXPECT_EQ(d.output, c.output);
    EXPECT_EQ(d.produced, c.output.size());
    if (c.op == Op::Piece) {
        EXPECT_EQ(d.consumed, c.consumed);
    }
    EXPECT_EQ(d.inputPosition, c.inputPosition);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Data of more than one 64 KiB run, with matches across every boundary:
// runs, repeats at every distance, text and noise.
Bytes structured(std::size_t size) {
    Bytes out;
    const Bytes noise = randomBytes(size, 7);
    std::size_t k = 0;
    while (out.size() < size) {
        switch (k % 4) {
            case 0: out.insert(out.end(), 300 + k % 50, static_cast<std::uint8_t>(k)); break;
            case 1: {
                const std::size_t back = 1 + (k * 37) % 4096;
                for (int i = 0; i < 700 && out.size() >= back; ++i) out.push_back(out[out.size() - back]);
                break;
            }
            case 2: {
                const std::string t = "the quick brown fox jumps over the lazy dog\n";
                for (int i = 0; i < 20; ++i) out.insert(out.end(), t.begin(), t.end());
                break;
            }
            default: out.insert(out.end(), noise.begin() + (k * 131) % (size / 2), noise.begin() + (k * 131) % (size / 2) + 500);
        }
        ++k;
    }
    out.resize(size);
    return out;
}

TEST(Decoder, RoundTripsEncodedDataThroughBothOperations) {
    for (const Bytes& data : {structured(1 << 20), randomBytes(300000, 3), Bytes(200000, 0)}) {
        const Bytes stream = LzssPacker().pack(data);
        const auto n = static_cast<std::uint32_t>(data.size());
        const auto c = static_cast<std::uint32_t>(stream.size());
        EXPECT_EQ(decode(Op::ToEnd, stream, c, n).output, data);
        const Decoded piece = decode(Op::Piece, plus(stream, hex("01 02 03 04 05")), c + 5, n);
        EXPECT_EQ(piece.output, data);
        EXPECT_EQ(piece.consumed, c);
        EXPECT_EQ(piece.inputPosition, static_cast<long>(c));
    }
}

// Items in the stream's last group, walking the flag bits.
int itemsInLastGroup(const Bytes& stream) {
    std::size_t at = 0;
    int items = 0;
    while (at < stream.size()) {
        const std::uint8_t flags = stream[at++];
        for (items = 0; items < 8 && at < stream.size(); ++items) at += (flags >> items & 1) ? 1 : 2;
    }
    return items;
}

TEST(Decoder, EncodedStreamsEndingInAPartialGroupDecodeExactly) {
    int partial = 0;
    for (std::size_t n = 1; n <= 80; ++n) {
        SCOPED_TRACE(n);
        Bytes data = randomBytes(n, static_cast<std::uint32_t>(n));
        for (std::size_t i = n / 2; i < n; ++i) data[i] = data[i - n / 2];  // a repeat, for pairs
        const Bytes stream = classicEncode(data);  // greedy: its last group is mostly partial
        partial += itemsInLastGroup(stream) < 8;
        const auto c = static_cast<std::uint32_t>(stream.size());
        const auto size = static_cast<std::uint32_t>(n);
        EXPECT_EQ(decode(Op::ToEnd, stream, c, size).output, data);
        EXPECT_EQ(decode(Op::Piece, plus(stream, hex("FF FF FF FF")), c + 4, size).consumed, c);
    }
    EXPECT_GT(partial, 40);
}

TEST(Decoder, EveryCallStartsWithAFreshWindow) {
    // The second call's pair must read the zero window, not the first
    // call's bytes.
    std::FILE* in = temporaryStream();
    std::FILE* out = temporaryStream();
    const Bytes input = plus(hex("03 61 62 EE F2"), hex("00 EE F0"));
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    LzssStreamDecoder decoder;
    std::uint32_t consumed = 0;
    EXPECT_EQ(decoder.decodePiece(in, 8, out, 7, consumed), 7u);
    EXPECT_EQ(decoder.decodePiece(in, 3, out, 3, consumed), 3u);
    std::rewind(out);
    Bytes got(10);
    EXPECT_EQ(std::fread(got.data(), 1, got.size(), out), got.size());
    EXPECT_EQ(got, plus(toBytes("abababa"), hex("00 00 00")));
    std::fclose(in);
    std::fclose(out);
}

TEST(Decoder, AFailedWriteLeavesTheOutputsErrorIndicatorSet) {
    std::FILE* in = temporaryStream();
    std::FILE* out = temporaryStream();
    const Bytes input = hex("03 61 62 EE F2");
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    // A stream opened for reading only refuses every write.
    std::FILE* readOnly = std::fopen("/dev/null", "rb");
    ASSERT_NE(readOnly, nullptr);
    LzssStreamDecoder decoder;
    EXPECT_EQ(decoder.decodeToEnd(in, 5, readOnly, 7), 7u);
    EXPECT_NE(std::ferror(readOnly), 0);
    std::fclose(readOnly);
    std::fclose(in);
    std::fclose(out);
}

}  // namespace

namespace {

// The decoding steps written out as plainly as they read: one byte at a
// time through a 4096-byte window. The decoder proper takes shortcuts
// (whole groups from a block, whole pairs at once); on every stream it
// must give the same bytes and counts as this.
Decoded plainDecode(Op op, const Bytes& input, std::uint32_t limit, std::uint32_t originalSize) {
    Decoded d;
    std::uint8_t window[4096] = {};
    std::uint32_t w = 4078;
    std::size_t at = 0;
    auto next = [&]() -> int { return at < input.size() ? input[at++] : -1; };
    auto put = [&](std::uint8_t b) {
        window[w] = b;
        w = (w + 1) & 4095;
        d.output.push_back(b);
        ++d.produced;
    };
    const bool piece = op == Op::Piece;
    bool stop = false;
    while (!stop && d.consumed < limit && d.produced < originalSize) {
        const int flags = next();
        ++d.consumed;
        for (int item = 0; item < 8 && !stop; ++item) {
            if ((flags >> item) & 1) {
                put(static_cast<std::uint8_t>(next()));
                ++d.consumed;
                stop = (piece && d.produced >= originalSize) || d.consumed >= limit;
                continue;
            }
            const int b0 = next();
            const int b1 = next();
            d.consumed += 2;
            const std::uint32_t position = static_cast<std::uint32_t>(b0 | (b1 >> 4) << 8);
            const std::uint32_t length = static_cast<std::uint32_t>(b1 & 0x0F) + 3;
            for (std::uint32_t m = 0; m < length && !stop; ++m) {
                put(window[(position + m) & 4095]);
                stop = piece && d.produced >= originalSize;
            }
            stop = stop || d.consumed >= limit;
        }
    }
    d.inputPosition = static_cast<long>(at);
    return d;
}

TEST(Decoder, AgreesWithThePlainStepsOnRandomStreams) {
    std::uint32_t seed = 12345;
    auto rnd = [&](std::uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 600; ++round) {
        // Random bytes, and streams that are mostly pairs close behind the
        // write position, where source and target overlap.
        Bytes stream = randomBytes(rnd(6000) + 1, static_cast<std::uint32_t>(round + 1));
        if (round % 3 == 1)
            for (std::size_t i = 0; i < stream.size(); i += 17) stream[i] &= 0x11;
        // Always more bytes than the limit takes, so no item is cut off by
        // the end of the input.
        std::uint32_t limit = rnd(static_cast<std::uint32_t>(stream.size()) + 1);
        if (round % 4 == 0) limit /= 2;
        Bytes input = plus(stream, Bytes(32, 0x5A));
        const std::uint32_t sizes[] = {rnd(64), rnd(4000), rnd(200000), 0xFFFFFFFFu};
        for (const std::uint32_t originalSize : sizes) {
            for (const Op op : {Op::ToEnd, Op::Piece}) {
                const Decoded want = plainDecode(op, input, limit, originalSize);
                const Decoded got = decode(op, input, limit, originalSize);
                ASSERT_EQ(got.produced, want.produced) << "round " << round << " N " << originalSize;
                ASSERT_EQ(got.output, want.output) << "round " << round << " N " << originalSize;
                if (op == Op::Piece) {
                    ASSERT_EQ(got.consumed, want.consumed) << "round " << round << " N " << originalSize;
                    ASSERT_EQ(got.inputPosition, want.inputPosition) << "round " << round;
                }
            }
        }
    }
}

}  // namespace

namespace {

// The operations over memory take the span's size as the compressed size
// (the available count): they give what the stream operations give on a
// file of just those bytes, and their consumed count is the plain steps'.
TEST(Decoder, SpanOperationsGiveWhatTheStreamOperationsGiveOnTheSameBytes) {
    std::uint32_t seed = 777;
    auto rnd = [&](std::uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % n;
    };
    std::vector<Bytes> streams;
    for (const Case& c : cases()) {
        const std::size_t size = std::min<std::size_t>(c.stream.size(), c.limit);
        streams.push_back(Bytes(c.stream.begin(), c.stream.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    for (int round = 0; round < 300; ++round) {
        Bytes stream = randomBytes(rnd(3000) + 1, static_cast<std::uint32_t>(round + 1000));
        if (round % 2 == 1)
            for (std::size_t i = 0; i < stream.size(); i += 17) stream[i] &= 0x11;
        streams.push_back(stream);
    }
    LzssDecoder decoder;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const Bytes& stream = streams[k];
        const auto size = static_cast<std::uint32_t>(stream.size());
        for (const std::uint32_t originalSize : {0u, 1u, 7u, rnd(5000), rnd(100000), 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << "stream " << k << " N " << originalSize);
            for (const Op op : {Op::ToEnd, Op::Piece}) {
                const Decoded file = decode(op, stream, size, originalSize);
                const Decoded plain = plainDecode(op, stream, size, originalSize);
                Bytes out = {0xEE};  // what is produced is appended
                const LzssDecoder::Result got = op == Op::ToEnd ? decoder.decodeToEnd(stream, originalSize, out)
                                                                : decoder.decodePiece(stream, originalSize, out);
                ASSERT_EQ(out[0], 0xEE);
                ASSERT_EQ(Bytes(out.begin() + 1, out.end()), file.output);
                ASSERT_EQ(got.produced, file.produced);
                ASSERT_EQ(got.consumed, plain.consumed);
                // Held against what it produces, and against bytes that
                // differ from that in the last byte or in number.
                Bytes other = file.output;
                if (!other.empty()) other.back() ^= 0x01;
                Bytes shorter = file.output;
                if (!shorter.empty()) shorter.pop_back();
                Bytes longer = file.output;
                longer.push_back(0);
                const auto compare = [&](const Bytes& expected) {
                    return op == Op::ToEnd ? decoder.compareToEnd(stream, originalSize, expected)
                                           : decoder.comparePiece(stream, originalSize, expected);
                };
                const LzssDecoder::Comparison same = compare(file.output);
                ASSERT_TRUE(same.same);
                ASSERT_EQ(same.result.produced, got.produced);
                ASSERT_EQ(same.result.consumed, got.consumed);
                ASSERT_FALSE(compare(longer).same);
                if (!file.output.empty()) {
                    ASSERT_FALSE(compare(other).same);
                    ASSERT_FALSE(compare(shorter).same);
                }
                if (op == Op::Piece) {
                    ASSERT_EQ(got.consumed, file.consumed);
                } else {
                    const LzssDecoder::Result counted = decoder.countToEnd(stream, originalSize);
                    ASSERT_EQ(counted.produced, got.produced);
                    ASSERT_EQ(counted.consumed, got.consumed);
                }
            }
        }
    }
}

TEST(Decoder, SpanOperationsOnTheWorkedExample) {
    const Bytes worked = hex("03 61 62 EE F2");
    LzssDecoder decoder;
    Bytes out;
    LzssDecoder::Result r = decoder.decodeToEnd(worked, 4, out);
    EXPECT_EQ(out, toBytes("abababa"));
    EXPECT_EQ(r.produced, 7u);
    EXPECT_EQ(r.consumed, 5u);
    out.clear();
    r = decoder.decodePiece(plus(worked, hex("07 78")), 4, out);
    EXPECT_EQ(out, toBytes("abab"));
    EXPECT_EQ(r.produced, 4u);
    EXPECT_EQ(r.consumed, 5u);
    // Cut inside the pair: its missing byte counts as consumed.
    out.clear();
    r = decoder.decodeToEnd(hex("03 61 62 EE"), 7, out);
    EXPECT_EQ(out, toBytes("ab"));
    EXPECT_EQ(r.consumed, 5u);
    out.clear();
    r = decoder.decodePiece({}, 7, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(r.produced, 0u);
    EXPECT_EQ(r.consumed, 0u);
}

}  // namespace
