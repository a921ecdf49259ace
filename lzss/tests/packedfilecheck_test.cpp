// Unit tests of the packed-file check: its verdict and figures on good,
// short, overshooting and trailing-byte files, each held against what
// lzfile's own decoding (decodeToEnd through a file) produces from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bytes.h"
#include "files.h"
#include "lzssdecoder.h"
#include "lzssencoder.h"
#include "lzsspacker.h"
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
    LzssDecoder decoder;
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
    std::uint64_t produced;
    std::uint64_t unreadTail;
};

std::vector<Case> cases() {
    const Bytes text = toBytes("The window starts filled with zero bytes, not spaces. The window starts filled.");
    const Bytes good = packedByThePacker(text);
    // Eight literals: one complete group.
    const Bytes eight = withSizeField(8, hex("FF 61 62 63 64 65 66 67 68"));
    return {
        {"Empty", {}, Verdict::NoSizeField, 0, 0, 0},
        {"OneByte", hex("07"), Verdict::NoSizeField, 0, 0, 0},
        {"ThreeBytes", hex("07 00 00"), Verdict::NoSizeField, 0, 0, 0},
        {"SizeFieldOnlyOfZero", hex("00 00 00 00"), Verdict::Exact, 0, 0, 0},
        {"SizeFieldOnlyOfSeven", hex("07 00 00 00"), Verdict::EndsEarly, 7, 0, 0},
        {"WorkedExample", hex("07 00 00 00 03 61 62 EE F2"), Verdict::Exact, 7, 7, 0},
        {"PackedByThePacker", good, Verdict::Exact, static_cast<std::uint32_t>(text.size()), text.size(), 0},
        {"PackedByTheTestEncoder", packFile(text), Verdict::Exact, static_cast<std::uint32_t>(text.size()),
         text.size(), 0},
        {"CutShort", Bytes(good.begin(), good.end() - 1), Verdict::EndsEarly,
         static_cast<std::uint32_t>(text.size()), producedByLzfile(Bytes(good.begin(), good.end() - 1)), 0},
        {"SizeFieldTooLarge", plus(hex("08 00 00 00"), hex("03 61 62 EE F2")), Verdict::EndsEarly, 8, 7, 0},
        // The pair runs past the size: decodeToEnd copies it whole.
        {"Overshoots", hex("04 00 00 00 03 61 62 EE F2"), Verdict::Overshoots, 4, 7, 0},
        // A group goes on past the size while bytes last.
        {"GroupRunsOnPastTheSize", hex("02 00 00 00 FF 61 62 63"), Verdict::Overshoots, 2, 3, 0},
        // Bytes behind a complete last group are never read.
        {"TrailingBytesAfterACompleteGroup", plus(eight, hex("01 7A")), Verdict::Exact, 8, 8, 2},
        {"OneTrailingByteAfterACompleteGroup", plus(eight, hex("00")), Verdict::Exact, 8, 8, 1},
        // Behind a partial group, a byte is the next item's: a pair whose
        // second byte is missing produces nothing...
        {"OneTrailingByteInAPartialGroup", hex("03 00 00 00 07 61 62 63 00"), Verdict::Exact, 3, 3, 0},
        // ...and two make a pair that produces more.
        {"TwoTrailingBytesInAPartialGroup", hex("03 00 00 00 07 61 62 63 EE F0"), Verdict::Overshoots, 3, 6, 0},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CheckCase : public testing::TestWithParam<Case> {};

TEST_P(CheckCase, GivesTheVerdictAndTheFigures) {
    const Case& c = GetParam();
    const lzss::PackedFileCheck check = lzss::checkPackedFile(c.file);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.exact(), c.verdict == Verdict::Exact);
    EXPECT_EQ(check.originalSize, c.originalSize);
    EXPECT_EQ(check.produced, c.produced);
    EXPECT_EQ(check.unreadTail, c.unreadTail);
    if (c.file.size() >= 4) {
        EXPECT_EQ(check.compressedSize, c.file.size() - 4);
        // The check's count is lzfile's.
        EXPECT_EQ(check.produced, producedByLzfile(c.file));
        if (c.originalSize != 0) {
            EXPECT_DOUBLE_EQ(check.ratio, (c.file.size() - 4.0) / c.originalSize);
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

TEST(Check, EveryPackedFileOfThePackerIsExact) {
    for (std::size_t n : {1u, 2u, 17u, 18u, 19u, 4096u, 70000u}) {
        const Bytes data = randomBytes(n, static_cast<std::uint32_t>(n));
        for (const LzssPacker::Mode mode : {LzssPacker::Mode::Smallest, LzssPacker::Mode::Fast}) {
            LzssPacker packer(mode);
            const Bytes file = withSizeField(static_cast<std::uint32_t>(n), packer.pack(data));
            const lzss::PackedFileCheck check = lzss::checkPackedFile(file);
            EXPECT_TRUE(check.exact()) << n;
            EXPECT_EQ(check.produced, n);
            EXPECT_EQ(check.unreadTail, 0u);
        }
    }
}

}  // namespace
