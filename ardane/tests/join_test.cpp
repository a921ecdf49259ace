// ardane's join commands end to end: archives built from pieces in a
// scratch folder, cut again by the kit's own splitters, both ways round;
// every refusal leaves the folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ardanerun.h"
#include "files.h"
#include "musicarchive.h"
#include "process.h"
#include "scratch.h"
#include "sizetables.h"

using namespace fixtures;
using ardanetest::ardane;
using ardanetest::snapshot;

namespace {

// Runs join-offsets, join-music and join-mdt in a fresh scratch folder per case and checks what
// they report and what files they leave. join-offsets takes its segments from the command line in
// the order given, while join-music and join-mdt look for numbered pieces in a folder and go by
// their count to know which archive is meant. A successful join is compared with bytes the
// fixtures put together in memory, and in the round trips also goes through the matching splitter,
// so command, fixture and splitter have to agree. Refused joins are checked for their exact exit
// code: 1 when the work fails, 2 when the command line is wrong.
const std::string kOffsplit = OFFSPLIT_PATH;
const std::string kMusicdat = MUSICDAT_PATH;
const std::string kMdtsplit = MDTSPLIT_PATH;

// Fills a printf pattern with one int, hence the cast from size_t. The buffer holds 31 characters
// and the terminator, and a longer name would be cut short without an error; "MUSIC%02d.MLD" with
// 61 gives the 11 characters of MUSIC61.MLD.
std::string pieceName(const char* pattern, std::size_t n) {
    char name[32];
    std::snprintf(name, sizeof name, pattern, static_cast<int>(n));
    return name;
}

TEST(JoinOffsets, OffsplitGivesBackEveryNonEmptySegment) {
    // Empty segments stand alone, first, in the middle, doubled and last, since each of these
    // places could upset the offsets around it. In the third set only the segments at 1 and 4 hold
    // bytes, so offsplit has to write them as songs00.MLD and songs01.MLD.
    const std::vector<std::vector<Bytes>> sets = {
        {toBytes("one")},
        {Bytes{}},
        {Bytes{}, randomBytes(700, 1), Bytes{}, Bytes{}, randomBytes(3, 2)},
        {randomBytes(5000, 3), randomBytes(1, 4), Bytes{}},
    };
    for (const std::vector<Bytes>& segments : sets) {
        SCOPED_TRACE(segments.size());
        ScratchDir dir;
        std::vector<std::string> args = {"join-offsets", "-o", "songs.bin"};
        for (std::size_t k = 0; k < segments.size(); ++k) {
            writeFile(dir / ("seg" + std::to_string(k)), segments[k]);
            args.push_back("seg" + std::to_string(k));
        }
        const RunResult joined = ardane(dir, args);
        // An ASSERT leaves the whole test, so the sets after a failed join are not run; the
        // comparisons below would mean nothing without an archive.
        ASSERT_EQ(joined.exitCode, 0) << joined.err;
        EXPECT_EQ(joined.err, "");
        // Comparing the whole archive covers the entries of empty segments, which the splitter's
        // output cannot show because no file is written for them.
        EXPECT_EQ(readFile(dir / "songs.bin"), offsetTableArchive(segments));
        const RunResult cut = runProgram(kOffsplit, {"songs.bin"}, dir.path());
        ASSERT_EQ(cut.exitCode, 0);
        // Counts the files offsplit writes, not the segments: an empty segment takes no number, so
        // this falls behind the segment's own index after the first empty one.
        std::size_t number = 0;
        for (const Bytes& segment : segments) {
            if (segment.empty()) continue;
            EXPECT_EQ(readFile(dir / pieceName("songs%02d.MLD", number)), segment) << number;
            ++number;
        }
        // After the loop the number is one past the last expected file. For the set with a single
        // empty segment it is still 0, so not even songs00.MLD may exist.
        EXPECT_FALSE(std::filesystem::exists(dir / pieceName("songs%02d.MLD", number)));
    }
}

TEST(JoinOffsets, OffsplitsArchiveComesBackByteForByte) {
    ScratchDir dir;
    // None of these is empty: offsplit would write no file for an empty segment, and the pieces on
    // disk could then not give the same archive back.
    const std::vector<Bytes> segments = {randomBytes(300, 5), randomBytes(20, 6), randomBytes(1000, 7)};
    writeFile(dir / "orig.bin", offsetTableArchive(segments));
    ASSERT_EQ(runProgram(kOffsplit, {"orig.bin"}, dir.path()).exitCode, 0);
    const RunResult joined = ardane(dir, {"join-offsets", "-o", "again.bin", "orig00.MLD", "orig01.MLD", "orig02.MLD"});
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    // Each segment costs four bytes of table besides its own: 300 + 20 + 1000 bytes of data and 3
    // * 4 of table make 1332.
    EXPECT_EQ(joined.out, "again.bin: 3 segments (0 empty), 1332 bytes\n");
    EXPECT_EQ(readFile(dir / "again.bin"), readFile(dir / "orig.bin"));
}

TEST(JoinOffsets, OneSegmentIsOne) {
    ScratchDir dir;
    writeFile(dir / "only", toBytes("one"));
    const RunResult joined = ardane(dir, {"join-offsets", "-o", "one.bin", "only"});
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    // Pins the singular "segment"; the size is 3 bytes of data plus one 4-byte table entry.
    EXPECT_EQ(joined.out, "one.bin: 1 segment (0 empty), 7 bytes\n");
}

struct TableCase {
    const char* command;
    const char* splitter;
    const char* pattern;
    musicsplit::SizeTable table;
    const char* archive;  // the splitter's input, and the join's default output
};

// Both join-music rows share command, pattern and archive name, so only the number of pieces, 44
// or 62, tells the command which table applies. For join-mdt the count, 21 or 30, decides the
// default output name as well.
const TableCase kTableCases[] = {
    {"join-music", MUSICDAT_PATH, "MUSIC%02d.MLD", musicsplit::musicSizes24272, "MUSIC.DAT"},
    {"join-music", MUSICDAT_PATH, "MUSIC%02d.MLD", musicsplit::musicSizes37114, "MUSIC.DAT"},
    {"join-mdt", MDTSPLIT_PATH, "mdt.%03d", musicsplit::mdtSizes, "MDT"},
    {"join-mdt", MDTSPLIT_PATH, "mdt.%03d", musicsplit::mdtDatSizes, "MDT.DAT"},
};

// The splitter cuts the joined archive into the same pieces, and the pieces
// it cuts from an archive join into that archive again.
TEST(JoinTables, TheSplittersGiveBackEveryPieceBothWays) {
    for (const TableCase& c : kTableCases) {
        // The entry count is added because two rows have the same archive name; they show up as
        // MUSIC.DAT44 and MUSIC.DAT62.
        SCOPED_TRACE(c.archive + std::to_string(musicsplit::entryCount(c.table)));
        const std::vector<Bytes> pieces = sizeTableSegments(c.table, 40);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "pieces");
        for (std::size_t n = 0; n < pieces.size(); ++n) writeFile(dir / "pieces" / pieceName(c.pattern, n), pieces[n]);
        // Without -o the archive goes to its default name in the working folder, not into the
        // folder of pieces, which is where the comparison below looks for it.
        const RunResult joined = ardane(dir, {c.command, "pieces"});
        ASSERT_EQ(joined.exitCode, 0) << joined.err;
        EXPECT_EQ(joined.out, std::string(c.archive) + ": " + std::to_string(pieces.size()) + " pieces, " +
                                  std::to_string(musicsplit::tableTotal(c.table)) + " bytes\n");
        EXPECT_EQ(readFile(dir / c.archive), concatenate(pieces));

        // A folder of its own, so that the pieces read back can only be the splitter's and not the
        // ones the join was given.
        std::filesystem::create_directory(dir / "cut");
        std::filesystem::copy_file(dir / c.archive, dir / "cut" / c.archive);
        // The splitter gets no arguments and finds its input by name in the working folder, so the
        // copy has to keep the archive's name.
        ASSERT_EQ(runProgram(c.splitter, {}, dir / "cut").exitCode, 0);
        for (std::size_t n = 0; n < pieces.size(); ++n)
            EXPECT_EQ(readFile(dir / "cut" / pieceName(c.pattern, n)), pieces[n]) << n;

        // The splitter's pieces, from the current folder, to a chosen name.
        std::filesystem::remove(dir / "cut" / c.archive);
        // The -o name is taken relative to the working folder, not to DIR, so the result lands
        // beside cut.
        const RunResult again = ardane(dir, {c.command, "cut", "-o", "again"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(readFile(dir / "again"), readFile(dir / c.archive));
    }
}

TEST(JoinTables, APieceOfAnotherSizeIsRefusedAndNothingIsWritten) {
    struct Row {
        std::string title;
        const char* command;
        const char* pattern;
        musicsplit::SizeTable table;
        std::size_t count;                  // pieces placed
        std::size_t damaged;                // the piece given one byte too many, or count for none
        std::string message;
        std::vector<std::size_t> left = {};  // pieces below count not placed
    };
    // Count must not exceed the table's entries, as pieces are taken from it by index: the row of
    // 50 therefore uses the table of 62. Leaving out MUSIC44.MLD is the telling gap, because
    // MUSIC00 to MUSIC43 are 44 pieces, itself a valid count, and a search that stopped at the
    // first gap would take them for the shorter archive. In the last row only the first gap, 20 to
    // 22, is named as absent; those at 30 and 32 show as breaks in the list of pieces that follow.
    const std::vector<Row> rows = {
        {"a piece one byte long", "join-music", "MUSIC%02d.MLD", musicsplit::musicSizes24272, 44, 7,
         "ardane: error: MUSIC07.MLD is 979 bytes; MUSIC.DAT of 44 pieces holds 978 bytes there\n"},
        {"the last piece of MDT.DAT", "join-mdt", "mdt.%03d", musicsplit::mdtDatSizes, 30, 29,
         "ardane: error: mdt.029 is 336 bytes; MDT.DAT of 30 pieces holds 335 bytes there\n"},
        {"a count no table has", "join-music", "MUSIC%02d.MLD", musicsplit::musicSizes37114, 50, 50,
         "ardane: error: . holds 50 pieces MUSIC00.MLD to MUSIC49.MLD; the archive is built from 44 or 62 "
         "pieces\n"},
        {"no piece at all", "join-mdt", "mdt.%03d", musicsplit::mdtSizes, 0, 0,
         "ardane: error: . holds no mdt.000; the archive is built from 21 or 30 pieces\n"},
        {"one piece", "join-mdt", "mdt.%03d", musicsplit::mdtSizes, 1, 1,
         "ardane: error: . holds 1 piece, mdt.000; the archive is built from 21 or 30 pieces\n"},
        {"62 pieces without MUSIC44.MLD", "join-music", "MUSIC%02d.MLD", musicsplit::musicSizes37114, 62, 62,
         "ardane: error: . has no MUSIC44.MLD, but MUSIC45.MLD to MUSIC61.MLD after it; the pieces are numbered "
         "from MUSIC00.MLD on without a gap\n",
         {44}},
        {"30 pieces without the first", "join-mdt", "mdt.%03d", musicsplit::mdtDatSizes, 30, 30,
         "ardane: error: . has no mdt.000, but mdt.001 to mdt.029 after it; the pieces are numbered from mdt.000 on "
         "without a gap\n",
         {0}},
        {"gaps of several pieces", "join-music", "MUSIC%02d.MLD", musicsplit::musicSizes24272, 44, 44,
         "ardane: error: . has no MUSIC20.MLD to MUSIC22.MLD, but MUSIC23.MLD to MUSIC29.MLD, MUSIC31.MLD, "
         "MUSIC33.MLD to MUSIC43.MLD after them; the pieces are numbered from MUSIC00.MLD on without a gap\n",
         {20, 21, 22, 30, 32}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        ScratchDir dir;
        std::vector<Bytes> pieces = sizeTableSegments(row.table, 9);
        for (std::size_t n = 0; n < row.count; ++n) {
            // Piece 7 of the 44 grows from 978 to 979 bytes here, the size its message quotes.
            // Where damaged equals count, n never reaches it and every piece keeps its table size.
            if (n == row.damaged) pieces[n].push_back(0);
            if (std::find(row.left.begin(), row.left.end(), n) == row.left.end())
                writeFile(dir / pieceName(row.pattern, n), pieces[n]);
        }
        // Both default outputs exist beforehand, so a join that emptied or replaced one before
        // refusing would change the snapshot.
        writeFile(dir / "MUSIC.DAT", toBytes("kept"));
        writeFile(dir / "MDT.DAT", toBytes("kept too"));
        const auto before = snapshot(dir.path());
        // No DIR is given, so the pieces are sought in the working folder, which the messages call
        // ".".
        const RunResult r = ardane(dir, {row.command});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.message);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// The folder is empty and the files named do not exist, yet the complaint is about the arguments:
// the command line is judged before any input is opened.
TEST(JoinCommands, UsageErrors) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Row> rows = {
        {{"join-offsets", "-o", "x.bin"},
         "ardane: error: SEGMENT is required\nusage: ardane join-offsets -o ARCHIVE SEGMENT...\n"},
        {{"join-offsets", "seg"}, "ardane: error: --output is required\nusage: ardane join-offsets -o ARCHIVE SEGMENT...\n"},
        {{"join-music", "a", "b"},
         "ardane: error: the following argument was not expected: b\nusage: ardane join-music [DIR] [-o OUT]\n"},
        {{"join-mdt", "--dir", "a"},
         "ardane: error: unknown option '--dir' (ardane join-mdt --help lists them)\n"
         "usage: ardane join-mdt [DIR] [-o OUT]\n"},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        const RunResult r = ardane(dir, row.args);
        EXPECT_EQ(r.exitCode, 2) << row.err;
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(listTree(dir.path()).empty());
    }
}

// The readable segment comes first, so the failure arrives when part of the input is already good;
// the old archive must survive that too.
TEST(JoinOffsets, AMissingSegmentIsNamedAndTheArchiveStaysAsItWas) {
    ScratchDir dir;
    writeFile(dir / "a", toBytes("abc"));
    writeFile(dir / "songs.bin", toBytes("old archive"));
    const RunResult r = ardane(dir, {"join-offsets", "-o", "songs.bin", "a", "missing"});
    EXPECT_EQ(r.exitCode, 1);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(r.err.rfind("ardane: error: missing: ", 0), 0u) << r.err;
    EXPECT_EQ(readFile(dir / "songs.bin"), toBytes("old archive"));
    // The exact list also rules out a half-written or temporary file left beside the archive.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"a", "songs.bin"}));
}

// The archive takes the place of a link at its name; the link's target is
// left alone.
TEST(JoinOffsets, ALinkAtTheOutputNameIsReplacedNotWrittenThrough) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "this host cannot make symbolic links";
    ScratchDir dir;
    writeFile(dir / "a", toBytes("abc"));
    writeFile(dir / "target", toBytes("someone else's"));
    // A relative link target is resolved from the link's own folder, so this leads to the scratch
    // folder's target wherever the test itself runs.
    std::filesystem::create_symlink("target", dir / "songs.bin");
    const RunResult r = ardane(dir, {"join-offsets", "-o", "songs.bin", "a"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // is_symlink looks at the name itself without following it. The content check below would also
    // pass through a surviving link, so this line and the one on the target are what tell
    // replacing from writing through.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "songs.bin"));
    EXPECT_EQ(readFile(dir / "songs.bin"), offsetTableArchive({toBytes("abc")}));
    EXPECT_EQ(readFile(dir / "target"), toBytes("someone else's"));
}

}  // namespace
