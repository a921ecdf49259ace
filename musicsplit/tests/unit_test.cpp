// Unit tests of the music splitters' parts: the built-in size tables, the
// extension rule of offsplit, and what can only be reached in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/paths.h"
#include "offsplit.h"
#include "sizetables.h"
#include "stripextension.h"

using namespace musicsplit;

namespace {

TEST(SizeTables, CountsAndTotals) {
    struct Row {
        const char* name;
        SizeTable table;
        std::size_t count;
        std::int64_t total;
    };
    const Row rows[] = {
        {"musicSizes24272", musicSizes24272, 44, 24272},
        {"musicSizes37114", musicSizes37114, 62, 37114},
        {"mdtSizes", mdtSizes, 21, 21995},
        {"mdtDatSizes", mdtDatSizes, 30, 47638},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entryCount(row.table), row.count);
        EXPECT_EQ(tableTotal(row.table), row.total);
        EXPECT_EQ(row.table.size(), row.count + 1);
        EXPECT_EQ(row.table.back(), 0);
    }
}

TEST(SizeTables, TheSmallMusicTableIsTheLargeOnesHead) {
    for (std::size_t n = 0; n < 44; ++n) EXPECT_EQ(musicSizes24272[n], musicSizes37114[n]) << "entry " << n;
}

TEST(SizeTables, KnownOffsets) {
    auto start = [](SizeTable t, std::size_t n) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += t[i];
        return sum;
    };
    EXPECT_EQ(start(musicSizes37114, 1), 518);
    EXPECT_EQ(start(musicSizes37114, 2), 977);
    EXPECT_EQ(start(musicSizes37114, 43), 23589);
    EXPECT_EQ(start(musicSizes37114, 61), 35697);
    EXPECT_EQ(musicSizes24272[43], 683);
    EXPECT_EQ(mdtDatSizes[0], 6855);
    EXPECT_EQ(mdtDatSizes[29], 335);
    EXPECT_EQ(mdtSizes[0], 636);
}

// Where the folder part ends is the host's rule (host::fileNamePart), so
// both hosts' cases hold on every host. POSIX: only the slash ends a folder
// part; backslash and colon are ordinary name bytes. Windows: backslash,
// colon and slash end it, and a trail byte 0x5C of a double-byte character
// is no backslash.
TEST(StripExtension, UnderBothHostsConventions) {
    struct Case {
        const host::PathConventions* conv;
        std::string name;
        std::string base;
    };
    const host::PathConventions* const P = &host::kPosixConventions;
    const host::PathConventions* const W = &host::kWindowsConventions;
    const std::vector<Case> cases = {
        {P, "music.bin", "music"},  {P, "data/song.dat", "data/song"}, {P, "a.b.c", "a.b"},
        {P, ".dat", ""},            {P, "MDT", ""},                    {P, "dir.x/file", ""},
        {P, "", ""},                {P, "./x.bin", "./x"},             {P, "../x", ""},
        {P, "data\\song.dat", "data\\song"}, {P, "dir.x\\file", "dir"}, {P, "c:x.bin", "c:x"},
        {P, "end.", "end"},
        {W, "music.bin", "music"},         {W, "data\\song.dat", "data\\song"}, {W, "a.b.c", "a.b"},
        {W, ".dat", ""},                   {W, "MDT", ""},                        {W, "dir.x\\file", ""},
        {W, "c:x.bin", "c:x"},             {W, "C:file", ""},                     {W, "C:\\GAMES\\M.BIN", "C:\\GAMES\\M"},
        {W, "data/song.dat", "data/song"}, {W, "dir.x/file", ""},                 {W, "end.", "end"},
        {W, "", ""},
        // \x95\x5C is one character of code page 932.
        {W, "\x95\x5C.dat", "\x95\x5C"},  {W, "a.b\x95\x5C", "a"},  {W, "a.b\\\x95\x5C", ""},
        {P, "a.b\x95\x5C", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offsplit::stripExtension(c.name, *c.conv), c.base)
            << c.name << (c.conv == W ? " (Windows)" : " (POSIX)");
    }
}

// An argument list without even the program's own name: the top-level
// handler's line on standard error, exit code 1.
TEST(Offsplit, EmptyArgumentList) {
    char* argv[] = {nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = offsplit::run(0, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Error: ArrayBoundsError offsplit(49)\n");
}

}  // namespace
