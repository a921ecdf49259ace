// End-to-end tests of lzmusic: the built program runs in a scratch folder;
// its console output, exit code and files are compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"
#include "lzssfixtures.h"
#include "lzsspacker.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

const std::string kProgram = LZMUSIC_PATH;
// Every expected console output in this file starts with this text, so a change to the program's
// banner has to be mirrored here.
const std::string kBanner = "Ardane2CD decompress tool (Mar 21 2008) by the Ardane kit project\n";

// Two pieces, each a four-byte little-endian size followed by its stream. Piece one: size 7, flags
// 03 mark two literals, "ab", then pair EE F2 at window position 0xFEE with length 2 + 3 = 5,
// giving "abababa". Piece two: size 3, flags 07, three literals "xyz". That makes 9 + 8 = 17
// bytes.
const Bytes kWorkedExample = {0x07, 0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0xEE, 0xF2,
                              0x03, 0x00, 0x00, 0x00, 0x07, 0x78, 0x79, 0x7A};

std::string sizeLine(const std::string& label, unsigned long value) {
    char line[96];
    // The hex field is padded to at least four digits but not cut: 17 gives 0x0011, while 200000
    // gives 0x30D40.
    std::snprintf(line, sizeof line, "%s: %lu(0x%04lX)\n", label.c_str(), value, value);
    return line;
}

std::string pieceName(int n) {
    char name[32];
    // Two digits is a minimum width, so 9 gives MUSIC09.MLD and 100 gives MUSIC100.MLD.
    std::snprintf(name, sizeof name, "MUSIC%02d.MLD", n);
    return name;
}

// Banner to the file size line, for an archive named A.
std::string head(unsigned long size) { return kBanner + "filename: A\n" + sizeLine("file size", size); }

// Takes the sizes in piece order; an empty list yields an empty string, which is what an archive
// without pieces prints.
std::string originals(const std::vector<unsigned long>& sizes) {
    std::string out;
    for (unsigned long s : sizes) out += sizeLine("original size", s);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Stores the archive as "A", the name head() has built in, so the two belong together. The program
// gets a relative name and runs inside the scratch folder, where its piece files land.
RunResult runOn(const ScratchDir& dir, const Bytes& archive, const RunOptions& options = {}) {
    writeFile(dir / "A", archive);
    return runProgram(kProgram, {"A"}, dir.path(), options);
}

TEST(LzMusic, WorkedExampleWritesTwoPieces) {
    ScratchDir dir;
    const RunResult r = runOn(dir, kWorkedExample);
    EXPECT_EQ(r.exitCode, 0);
    // Written out literally instead of through head() and originals(), so this case also holds
    // when those helpers are changed.
    EXPECT_EQ(r.out, kBanner + "filename: A\nfile size: 17(0x0011)\noriginal size: 7(0x0007)\n"
                               "original size: 3(0x0003)\n\ncomplete.\n");
    EXPECT_EQ(r.err, "");
    // Comparing the whole listing also catches stray files, such as a temporary one left behind.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"A", "MUSIC00.MLD", "MUSIC01.MLD"}));
    EXPECT_EQ(toString(readFile(dir / "MUSIC00.MLD")), "abababa");
    EXPECT_EQ(toString(readFile(dir / "MUSIC01.MLD")), "xyz");
    EXPECT_EQ(readFile(dir / "A"), kWorkedExample);
}

TEST(LzMusic, NoArgumentPrintsTheUsage) {
    ScratchDir dir;
    const RunResult r = runProgram(kProgram, {}, dir.path());
    // The program returns a negative code, but a POSIX exit status keeps just the low eight bits:
    // -1 is seen as 255.
    EXPECT_EQ(r.exitCode, exitCodeOf(-1));
    EXPECT_EQ(r.out, kBanner + "usage: lzmusic <filename>\n");
    EXPECT_TRUE(listTree(dir.path()).empty());
}

TEST(LzMusic, OnlyTheFirstArgumentIsUsed) {
    ScratchDir dir;
    writeFile(dir / "A", kWorkedExample);
    // The second name does not exist, so trying to open it would change the exit code or the
    // output.
    const RunResult r = runProgram(kProgram, {"A", "NOSUCH"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"A", "MUSIC00.MLD", "MUSIC01.MLD"}));
}

TEST(LzMusic, AMissingArchiveIsReported) {
    ScratchDir dir;
    const RunResult r = runProgram(kProgram, {"NOSUCH"}, dir.path());
    EXPECT_EQ(r.exitCode, exitCodeOf(-2));
    // The message follows the banner directly: the "filename:" line is printed only once the
    // archive is open, and "complete." is absent too.
    EXPECT_EQ(r.out, kBanner + "error: can't open NOSUCH\n");
    EXPECT_TRUE(listTree(dir.path()).empty());
}

TEST(LzMusic, AFolderCannotBeOpened) {
    ScratchDir dir;
    // On Linux, fopen for reading succeeds on a directory and only the later read fails, so a null
    // check alone would not give the error expected here.
    std::filesystem::create_directory(dir / "FOLDER");
    const RunResult r = runProgram(kProgram, {"FOLDER"}, dir.path());
    EXPECT_EQ(r.exitCode, exitCodeOf(-2));
    EXPECT_EQ(r.out, kBanner + "error: can't open FOLDER\n");
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"FOLDER/"});
}

struct ArchiveCase {
    const char* name;
    Bytes archive;
    // The sizes the archive declares, not the bytes decoded: "stream short of its size" declares 9
    // but its file holds 7 bytes.
    std::vector<unsigned long> originalSizes;
    std::vector<std::string> pieces;  // contents of MUSIC00.MLD onwards, all there is
};

TEST(LzMusic, ArchivesComeApartAtTheRightBytes) {
    // 03 61 62 EE F1: "ab" and a pair of 4 ending the piece of 6 mid-group.
    const Bytes sixEndingOnPair = {0x06, 0, 0, 0, 0x03, 0x61, 0x62, 0xEE, 0xF1};
    // The same stream, its pair cut to fit a piece of 5.
    const Bytes fiveCuttingThePair = {0x05, 0, 0, 0, 0x03, 0x61, 0x62, 0xEE, 0xF1};
    const Bytes xyz = {0x03, 0, 0, 0, 0x07, 0x78, 0x79, 0x7A};
    // Fewer than four bytes cannot hold a size field, so such a tail ends the run quietly with
    // exit code 0. A size of zero still makes an empty file and takes up only its four bytes. In
    // the cut-pair case the whole stream of 5 bytes must count as consumed though only 5 of 6
    // decoded bytes are kept, or the next size would be read from the wrong place.
    const std::vector<ArchiveCase> cases = {
        {"empty archive", {}, {}, {}},
        {"one byte", {0x07}, {}, {}},
        {"three bytes", {0x07, 0, 0}, {}, {}},
        {"tail of one byte", concat({kWorkedExample, {0x01}}), {7, 3}, {"abababa", "xyz"}},
        {"tail of three bytes", concat({kWorkedExample, {0x01, 0x02, 0x03}}), {7, 3}, {"abababa", "xyz"}},
        {"four zero bytes", Bytes(4, 0), {0}, {""}},
        {"twelve zero bytes", Bytes(12, 0), {0, 0, 0}, {"", "", ""}},
        {"empty piece between two", concat({xyz, Bytes(4, 0), xyz}), {3, 0, 3}, {"xyz", "", "xyz"}},
        {"piece ending on a pair mid-group", concat({sixEndingOnPair, xyz}), {6, 3}, {"ababab", "xyz"}},
        {"piece cutting its last pair", concat({fiveCuttingThePair, xyz}), {5, 3}, {"ababa", "xyz"}},
        // The last piece's pair lacks a byte: consumed 3 with 2 left. Nothing
        // is left then; no further piece file is made.
        {"damaged last piece", concat({xyz, {0x05, 0, 0, 0, 0x00, 0xEE}}), {3, 5}, {"xyz", ""}},
        {"stream short of its size", {0x09, 0, 0, 0, 0x03, 0x61, 0x62, 0xEE, 0xF2}, {9}, {"abababa"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps piece files of an earlier one out of the listing.
        ScratchDir dir;
        const RunResult r = runOn(dir, c.archive);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, head(c.archive.size()) + originals(c.originalSizes) + "\ncomplete.\n");
        // The comparison is order-sensitive; "A" sorts before "MUSIC", and with two-digit numbers
        // name order equals piece order.
        std::vector<std::string> names = {"A"};
        for (std::size_t i = 0; i < c.pieces.size(); ++i) names.push_back(pieceName(static_cast<int>(i)));
        EXPECT_EQ(listTree(dir.path()), names);
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(toString(readFile(dir / pieceName(static_cast<int>(i)))), c.pieces[i]) << i;
        EXPECT_EQ(readFile(dir / "A"), c.archive);
    }
}

TEST(LzMusic, The101stPieceGoesToMusic100) {
    std::vector<Bytes> pieces;
    for (int i = 0; i < 101; ++i) pieces.push_back(toBytes("piece " + std::to_string(i)));
    ScratchDir dir;
    const Bytes archive = packArchive(pieces);
    const RunResult r = runOn(dir, archive);
    EXPECT_EQ(r.exitCode, 0);
    // 101 pieces, numbered 0 to 100, plus the archive.
    EXPECT_EQ(listTree(dir.path()).size(), 102u);
    EXPECT_EQ(toString(readFile(dir / "MUSIC09.MLD")), "piece 9");
    EXPECT_EQ(toString(readFile(dir / "MUSIC99.MLD")), "piece 99");
    EXPECT_EQ(toString(readFile(dir / "MUSIC100.MLD")), "piece 100");
}

TEST(LzMusic, ExistingPieceFilesAreOverwritten) {
    ScratchDir dir;
    // Far longer than the 7 and 3 bytes to be written, so a file that was not truncated would show
    // its old tail.
    writeFile(dir / "MUSIC00.MLD", randomBytes(5000, 1));
    writeFile(dir / "MUSIC01.MLD", randomBytes(5000, 2));
    const RunResult r = runOn(dir, kWorkedExample);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(toString(readFile(dir / "MUSIC00.MLD")), "abababa");
    EXPECT_EQ(toString(readFile(dir / "MUSIC01.MLD")), "xyz");
}

TEST(LzMusic, APieceFileThatCannotBeCreatedEndsTheRun) {
    ScratchDir dir;
    // A folder of that name blocks the second piece file while the first can still be made.
    std::filesystem::create_directory(dir / "MUSIC01.MLD");
    const Bytes archive = concat({kWorkedExample, kWorkedExample});
    const RunResult r = runOn(dir, archive);
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    // Only the first size is listed: the output file is opened before its piece's size line is
    // printed. "complete." appears even after this error.
    EXPECT_EQ(r.out, head(34) + originals({7}) + "error: can't open tempfile\n\ncomplete.\n");
    // The archive holds four pieces, yet no MUSIC02.MLD exists: the run stops at the failure
    // instead of skipping the piece.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"A", "MUSIC00.MLD", "MUSIC01.MLD/"}));
    EXPECT_EQ(toString(readFile(dir / "MUSIC00.MLD")), "abababa");
}

// The archive is the file "MUSIC00.MLD" names, `how`: it is never emptied.
void expectArchiveKept(const std::string& how) {
    SCOPED_TRACE(how);
    ScratchDir dir;
    writeFile(dir / "A", kWorkedExample);
    std::string name = "A";
    // `how` is both the trace label and the selector. A string that matches none of the three
    // tests ends up in the symbolic link branch.
    if (how == "named so") {
        std::filesystem::rename(dir / "A", dir / "MUSIC00.MLD");
        name = "MUSIC00.MLD";
    } else if (how == "reached through another path") {
        std::filesystem::rename(dir / "A", dir / "MUSIC00.MLD");
        std::filesystem::create_directory(dir / "sub");
        // The text differs from the output name, so comparing names would miss the clash. The
        // folder "sub" must exist for POSIX to resolve the path.
        name = "sub/../MUSIC00.MLD";
    } else if (how == "hard-linked so") {
        // Two directory entries for one file: even fully resolved paths differ, and only the
        // file's identity shows they are the same.
        std::filesystem::create_hard_link(dir / "A", dir / "MUSIC00.MLD");
    } else {
        // A relative link target is resolved from the link's own folder, so "A" means the archive
        // beside it.
        std::filesystem::create_symlink("A", dir / "MUSIC00.MLD");
    }
    const RunResult r = runProgram(kProgram, {name}, dir.path());
    // The same code and message as for a piece file that cannot be created; no size line comes
    // first, since the very first piece is refused.
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    EXPECT_EQ(r.out,
              kBanner + "filename: " + name + "\nfile size: 17(0x0011)\nerror: can't open tempfile\n\ncomplete.\n");
    EXPECT_EQ(readFile(dir / "MUSIC00.MLD"), kWorkedExample);
    // Not even replaced: the name still reaches the archive.
    if (how == "hard-linked so" || how == "linked so") {
        EXPECT_TRUE(std::filesystem::equivalent(dir / "A", dir / "MUSIC00.MLD"));
        EXPECT_EQ(readFile(dir / "A"), kWorkedExample);
    }
}

TEST(LzMusic, AnArchiveNamedLikeAPieceIsNeverEmptied) {
    for (const char* how : {"named so", "reached through another path", "hard-linked so"}) expectArchiveKept(how);
}

TEST(LzMusic, AnArchiveLinkedLikeAPieceIsNeverEmptied) {
    if (!kCanMakeSymlinks)
        GTEST_SKIP() << "no symbolic links can be made on Windows here (MinGW's std::filesystem lacks create_symlink; "
                        "wine's CreateSymbolicLink makes none)";
    expectArchiveKept("linked so");
}

TEST(LzMusic, APieceFileThatCannotBeWrittenInFullEndsTheRun) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "disk that fills cannot be made";
    // Random bytes hardly compress, but the limit concerns the decoded piece: 200000 bytes against
    // 100000 allowed.
    const Bytes big = randomBytes(200000, 9);
    const Bytes archive = packArchive({toBytes("first"), big, toBytes("third")});
    ScratchDir dir;
    RunOptions options;
    options.fileSizeLimit = 100000;  // room for the archive's console output and the first piece
    // Written by the test process itself; the limit is passed only to the program's run, so the
    // archive may be larger than it.
    writeFile(dir / "A", archive);
    const RunResult r = runProgram(kProgram, {"A"}, dir.path(), options);
    EXPECT_EQ(r.exitCode, exitCodeOf(-4));
    // Unlike a failed open, a failed write comes after the piece's size line, so 200000 is listed
    // before the error.
    EXPECT_EQ(r.out, head(archive.size()) + originals({5, 200000}) + "error: can't write MUSIC01.MLD\n\ncomplete.\n");
    EXPECT_EQ(toString(readFile(dir / "MUSIC00.MLD")), "first");
    EXPECT_FALSE(std::filesystem::exists(dir / "MUSIC02.MLD"));
    // Compared as a bool, which keeps the contents of two large arrays out of a failure message.
    EXPECT_TRUE(readFile(dir / "A") == archive);
}

TEST(LzMusic, SeveralMebibytesRoundTripByteForByte) {
    // Noise, an empty piece, a long run and a short piece in one archive. Windows text mode treats
    // 0x1A as end of file when reading, so the run also shows that files are handled as binary.
    std::vector<Bytes> pieces = {randomBytes(1 << 20, 51), Bytes(), Bytes(3 << 20, 0x1A), randomBytes(777, 52)};
    Bytes text;
    for (int i = 0; text.size() < (2u << 20); ++i) {
        // The number repeats after 977 lines, about 26 KB, well beyond the 4096-byte window, so
        // matches come from nearby lines that differ in their digits. The newlines would grow to
        // two bytes if written in Windows text mode.
        const std::string line = "track " + std::to_string(i % 977) + ": tempo 120, loop\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    pieces.push_back(text);
    ScratchDir dir;
    const Bytes archive = packArchive(pieces, LzssPacker::Mode::Fast);
    const RunResult r = runOn(dir, archive);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<unsigned long> sizes;
    for (const auto& p : pieces) sizes.push_back(p.size());
    EXPECT_EQ(r.out, head(archive.size()) + originals(sizes) + "\ncomplete.\n");
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_TRUE(readFile(dir / pieceName(static_cast<int>(i))) == pieces[i]) << i;
    // One file per piece, the empty one included, plus the archive.
    EXPECT_EQ(listTree(dir.path()).size(), pieces.size() + 1);
}

}  // namespace
