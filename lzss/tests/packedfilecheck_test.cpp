// Unit tests of the packed-file check: its verdict and figures on good,
// short, unpacked, overshooting and padded files, each held against what
// lzfile's own decoding (decodeToEnd through a file) produces from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bytes.h"
#include "classicencoder.h"
#include "files.h"
#include "lzssdecoder.h"
#include "lzssfixtures.h"
#include "lzsspacker.h"
#include "lzssstream.h"
#include "packedfilecheck.h"

using namespace fixtures;
using Verdict = lzss::PackedFileCheck::Verdict;

namespace {

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes packedByThePacker(const Bytes& data) {
    LzssPacker packer;
    return withSizeField(static_cast<std::uint32_t>(data.size()), packer.pack(data));
}

// What lzfile produces from a packed file: decodeToEnd on a file stream.
std::uint32_t producedByLzfile(const Bytes& file) {
    std::FILE* in = temporaryStream();
    std::FILE* out = temporaryStream();
    std::fwrite(file.data(), 1, file.size(), in);
    std::fseek(in, 4, SEEK_SET);
    LzssStreamDecoder decoder;
    const std::uint32_t produced =
        decoder.decodeToEnd(in, static_cast<std::uint32_t>(file.size() - 4), out, kit::le32(file.data()));
    std::fclose(in);
    std::fclose(out);
    return produced;
}

struct Case {
    const char* name;
    Bytes file;
    Verdict verdict;
    std::uint32_t originalSize;
    std::uint64_t produced;    // by lzfile
    std::uint64_t streamSize;  // whole: up to the item that gives the last byte
    std::uint64_t following;
};

std::vector<Case> cases() {
    const Bytes text = toBytes("The window starts filled with zero bytes, not spaces. The window starts filled.");
    const Bytes good = packedByThePacker(text);
    const auto n = static_cast<std::uint32_t>(text.size());
    const Bytes classic = withSizeField(n, classicEncode(text));  // greedy, its last group partial
    // Eight literals: one complete group.
    const Bytes eight = withSizeField(8, hex("FF 61 62 63 64 65 66 67 68"));
    return {
        {"Empty", {}, Verdict::NoSizeField, 0, 0, 0, 0},
        {"OneByte", hex("07"), Verdict::NoSizeField, 0, 0, 0, 0},
        {"ThreeBytes", hex("07 00 00"), Verdict::NoSizeField, 0, 0, 0, 0},
        {"SizeFieldOnlyOfZero", hex("00 00 00 00"), Verdict::Whole, 0, 0, 0, 0},
        // No stream of no bytes gives 7, nor 21 bytes of text the size its
        // first four letters make.
        {"SizeFieldOnlyOfSeven", hex("07 00 00 00"), Verdict::NotPacked, 7, 0, 0, 0},
        {"Text", toBytes("TITLE SCREEN, TRANSLATED\n"), Verdict::NotPacked, 1280592212,
         producedByLzfile(toBytes("TITLE SCREEN, TRANSLATED\n")), 0, 0},
        {"WorkedExample", hex("07 00 00 00 03 61 62 EE F2"), Verdict::Whole, 7, 7, 5, 0},
        {"PackedByThePacker", good, Verdict::Whole, n, n, good.size() - 4, 0},
        {"PackedByTheClassicEncoder", classic, Verdict::Whole, n, n, classic.size() - 4, 0},
        {"CutShort", Bytes(good.begin(), good.end() - 1), Verdict::EndsEarly, n,
         producedByLzfile(Bytes(good.begin(), good.end() - 1)), 0, 0},
        {"SizeFieldTooLarge", plus(hex("08 00 00 00"), hex("03 61 62 EE F2")), Verdict::EndsEarly, 8, 7, 0, 0},
        // The pair runs past the size: the stream has given it, though
        // decodeToEnd copies the pair whole.
        {"PairRunsPastTheSize", hex("04 00 00 00 03 61 62 EE F2"), Verdict::Whole, 4, 7, 5, 0},
        // A group goes on past the size while bytes last.
        {"GroupRunsOnPastTheSize", hex("02 00 00 00 FF 61 62 63"), Verdict::Whole, 2, 3, 3, 1},
        // Bytes behind a complete last group are never read.
        {"TrailingBytesAfterACompleteGroup", plus(eight, hex("01 7A")), Verdict::Whole, 8, 8, 9, 2},
        {"OneTrailingByteAfterACompleteGroup", plus(eight, hex("00")), Verdict::Whole, 8, 8, 9, 1},
        // Behind a partial group, a byte is the next item's: a pair whose
        // second byte is missing produces nothing...
        {"OneTrailingByteInAPartialGroup", hex("03 00 00 00 07 61 62 63 00"), Verdict::Whole, 3, 3, 4, 1},
        // ...and two make a pair that produces more.
        {"TwoTrailingBytesInAPartialGroup", hex("03 00 00 00 07 61 62 63 EE F0"), Verdict::Whole, 3, 6, 4, 2},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CheckCase : public testing::TestWithParam<Case> {};

TEST_P(CheckCase, GivesTheVerdictAndTheFigures) {
    const Case& c = GetParam();
    const lzss::PackedFileCheck check = lzss::checkPackedFile(c.file);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.whole(), c.verdict == Verdict::Whole);
    EXPECT_EQ(check.lzfileExact(), c.verdict == Verdict::Whole && c.produced == c.originalSize);
    EXPECT_EQ(check.originalSize, c.originalSize);
    EXPECT_EQ(check.produced, c.produced);
    EXPECT_EQ(check.streamSize, c.streamSize);
    EXPECT_EQ(check.following, c.following);
    if (c.file.size() >= 4) {
        EXPECT_EQ(check.compressedSize, c.file.size() - 4);
        // The check's count is lzfile's.
        EXPECT_EQ(check.produced, producedByLzfile(c.file));
        EXPECT_EQ(check.mostProduced, c.verdict == Verdict::NotPacked ? lzss::mostProducedBy(c.file.size() - 4) : 0);
        if (c.originalSize != 0 && c.verdict == Verdict::Whole) {
            EXPECT_DOUBLE_EQ(check.ratio, static_cast<double>(c.streamSize) / c.originalSize);
        }
    } else {
        EXPECT_EQ(check.compressedSize, 0u);
    }
    if (c.originalSize == 0) {
        EXPECT_EQ(check.ratio, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CheckCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The most a stream of each size gives, held against streams made to give
// the most: groups of eight pairs of 18, and a last one of as many pairs as
// fit and a literal for an odd byte.
TEST(Check, TheMostAStreamGivesIsWhatPairsOf18Give) {
    for (std::size_t size = 0; size <= 60; ++size) {
        Bytes stream;
        while (stream.size() < size) {
            const std::size_t left = size - stream.size() - 1;
            const std::size_t pairs = std::min<std::size_t>(8, left / 2);
            const bool literal = pairs < 8 && left % 2 == 1;
            stream.push_back(literal ? static_cast<std::uint8_t>(1u << pairs) : 0);
            for (std::size_t k = 0; k < pairs; ++k) stream.insert(stream.end(), {0x00, 0x0F});
            if (literal) stream.push_back(0x41);
        }
        LzssDecoder decoder;
        EXPECT_EQ(decoder.countToEnd(stream, UINT32_MAX).produced, lzss::mostProducedBy(size)) << size;
    }
}

TEST(Check, EveryPackedFileOfThePackerIsWholeAlsoPadded) {
    for (std::size_t n : {1u, 2u, 17u, 18u, 19u, 4096u, 70000u}) {
        const Bytes data = plus(randomBytes(n / 2, static_cast<std::uint32_t>(n)), Bytes(n - n / 2, 0x20));
        for (const LzssPacker::Mode mode : {LzssPacker::Mode::Smallest, LzssPacker::Mode::Fast}) {
            SCOPED_TRACE(testing::Message() << n << (mode == LzssPacker::Mode::Fast ? " fast" : " smallest"));
            LzssPacker packer(mode);
            const Bytes file = withSizeField(static_cast<std::uint32_t>(n), packer.pack(data));
            lzss::PackedFileCheck check = lzss::checkPackedFile(file);
            EXPECT_TRUE(check.lzfileExact());
            EXPECT_EQ(check.produced, n);
            EXPECT_EQ(check.streamSize, file.size() - 4);
            EXPECT_EQ(check.following, 0u);
            // In whole sectors, as a disk gives it back.
            const Bytes onDisk = plus(file, Bytes(512 - file.size() % 512, 0));
            check = lzss::checkPackedFile(onDisk);
            EXPECT_TRUE(check.whole());
            EXPECT_EQ(check.streamSize, file.size() - 4);
            EXPECT_EQ(check.following, onDisk.size() - file.size());
            EXPECT_EQ(check.produced == n, packer.lastStats().wholeLastGroup);
            EXPECT_EQ(check.produced, producedByLzfile(onDisk));
            if (n >= 4096) {
                EXPECT_TRUE(packer.lastStats().wholeLastGroup);
            }
        }
    }
}

}  // namespace
