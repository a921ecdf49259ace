// End-to-end tests of offsplit: the built program cuts archives made by our
// own builder in a scratch folder; console, exit code and every file are
// compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/paths.h"
#include "hosterror.h"
#include "musicarchive.h"
#include "process.h"
#include "splitcase.h"

using namespace fixtures;

namespace {

// Pins down how an archive is cut: the first four-byte entry of the offset table tells where the
// table ends, a slot runs from its own entry to the next one, and the last slot normally runs to
// the end of the file. The archives built here serve as input and, through slice, as the expected
// segment files. Table-driven cases go through runCase, divided between two tests by whether they
// carry a file size limit. An Entry cannot describe a pipe or a link, so those tests fill a
// ScratchDir themselves and call runProgram directly.
const std::string kProgram = OFFSPLIT_PATH;

// Copies the half-open range, so slice(kX, 12, 20) holds the 8 bytes 12 to 19. Nothing checks the
// bounds: from must not exceed to, nor to the size of b.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// The worked example: 30 bytes, table 12, 12, 20.
const Bytes kX = offsetTableArchive({12, 12, 20}, randomBytes(18, 30));
// Slot 0 runs from 12 to 12, so it is listed but gets no name line and uses up no number; slot 1
// therefore becomes x00. Slot 2 has no following entry and ends at the file size, 30 or 001e.
const char kXOut[] =
    "cur : 000c next : 000c - length : 0000\n"
    "cur : 000c next : 0014 - length : 0008\n"
    "name : x00.MLD\n\n"
    "cur : 0014 next : 001e - length : 000a\n"
    "name : x01.MLD\n\n";

// T = 10: the slots end at the entries at offsets 4 and 8; bytes 20 and 21
// lie behind the last entry and are not written.
const Bytes kTen = offsetTableArchive({10, 14, 20}, randomBytes(10, 10));

// A non-empty slot running past the end is cut there; the next one starts
// beyond the end: check 38, after its (empty) file was created.
const Bytes kPastEnd = offsetTableArchive({8, 100}, toBytes("tail"));
// A slot running backwards inside the contents: check 38.
const Bytes kBackwards = offsetTableArchive({12, 20, 16}, randomBytes(12, 12));

// Two entries take 8 bytes, so "first a" lies at 8 to 15 and "second" at 15 to 21, the 000f and
// 0015 in the expected text. Changing a string here shifts those numbers in several cases.
const Bytes kA = offsetTableArchive({toBytes("first a"), toBytes("second")});
const Bytes kB = offsetTableArchive({toBytes("b only")});
// Used as a.dat beside a.bin: both names reduce to the base "a", so both archives want a00.MLD.
const Bytes kADat = offsetTableArchive({toBytes("a.dat's")});

// The contents start at 8, so the pieces cover 8 to 508 and 508 to 3508. Under a limit of 1000
// bytes per file the first fits whole and the second keeps only bytes 508 to 1508.
const Bytes kBig = offsetTableArchive({randomBytes(500, 1), randomBytes(3000, 2)});

// Fields follow SplitCase's constructor: title, folder before, arguments, standard output, exit
// code, folder after, optional size limit. The folder after must list the inputs too, since
// runCase compares the whole tree. A catch line belongs to standard output and ends only its own
// archive: later arguments are still cut and the exit code stays 0.
std::vector<SplitCase> cases() {
    // Lengths are printed as unsigned 32-bit hex, so a slot from 100 to 12 gives -88 as ffffffa8,
    // and one from 20 to 16 gives -4 as fffffffc. The short files show that an entry is checked in
    // two halves: with fewer than 2 bytes check 15 fails, with 2 or 3 bytes check 16. Likewise
    // t27.bin has 13 bytes, too few for the lower half of the entry at 12, while t28.bin has 14
    // and fails at the upper half.
    return {
        {"the worked example x.bin",
         {file("x.bin", kX)}, {"x.bin"}, kXOut, 0,
         {file("x.bin", kX), file("x00.MLD", slice(kX, 12, 20)), file("x01.MLD", slice(kX, 20, 30))}},
        {"T = 4: one slot to the end of the file",
         {file("one.bin", offsetTableArchive({4}, toBytes("hello")))}, {"one.bin"},
         "cur : 0004 next : 0009 - length : 0005\nname : one00.MLD\n\n", 0,
         {file("one.bin", offsetTableArchive({4}, toBytes("hello"))), file("one00.MLD", toBytes("hello"))}},
        {"entry 0 below 4: no line, no file, no failure",
         {file("zero.bin", offsetTableArchive({0}, toBytes("abc"))),
          file("three.bin", offsetTableArchive({3}, toBytes("abc")))},
         {"zero.bin", "three.bin"}, "", 0,
         {file("zero.bin", offsetTableArchive({0}, toBytes("abc"))),
          file("three.bin", offsetTableArchive({3}, toBytes("abc")))}},
        {"T = 10: the data behind the last entry is not written",
         {file("ten.bin", kTen)}, {"ten.bin"},
         "cur : 000a next : 000e - length : 0004\nname : ten00.MLD\n\n"
         "cur : 000e next : 0014 - length : 0006\nname : ten01.MLD\n\n", 0,
         {file("ten.bin", kTen), file("ten00.MLD", slice(kTen, 10, 14)), file("ten01.MLD", slice(kTen, 14, 20))}},
        {"files too short for entry 0",
         {file("e0", {}), file("e1", {1}), file("e2", {1, 2}), file("e3", {4, 0, 0})},
         {"e0", "e1", "e2", "e3"},
         "catch ArrayBoundsError offsplit(15)\ncatch ArrayBoundsError offsplit(15)\n"
         "catch ArrayBoundsError offsplit(16)\ncatch ArrayBoundsError offsplit(16)\n", 0,
         {file("e0", {}), file("e1", {1}), file("e2", {1, 2}), file("e3", {4, 0, 0})}},
        {"a table that runs past the end of the file: checks 27 and 28",
         {file("t27.bin", offsetTableArchive({24, 24, 24}, {7})),
          file("t28.bin", offsetTableArchive({24, 24, 24}, {7, 7}))},
         {"t27.bin", "t28.bin"},
         "cur : 0018 next : 0018 - length : 0000\ncur : 0018 next : 0018 - length : 0000\n"
         "catch ArrayBoundsError offsplit(27)\n"
         "cur : 0018 next : 0018 - length : 0000\ncur : 0018 next : 0018 - length : 0000\n"
         "catch ArrayBoundsError offsplit(28)\n", 0,
         {file("t27.bin", offsetTableArchive({24, 24, 24}, {7})),
          file("t28.bin", offsetTableArchive({24, 24, 24}, {7, 7}))}},
        {"a slot past the end is cut there; one starting beyond it fails check 38",
         {file("p.bin", kPastEnd)}, {"p.bin"},
         "cur : 0008 next : 0064 - length : 005c\nname : p00.MLD\n\n"
         "cur : 0064 next : 000c - length : ffffffa8\nname : p01.MLD\n\n"
         "catch ArrayBoundsError offsplit(38)\n", 0,
         {file("p.bin", kPastEnd), file("p00.MLD", toBytes("tail")), file("p01.MLD", {})}},
        {"a slot running backwards fails check 38",
         {file("r.bin", kBackwards)}, {"r.bin"},
         "cur : 000c next : 0014 - length : 0008\nname : r00.MLD\n\n"
         "cur : 0014 next : 0010 - length : fffffffc\nname : r01.MLD\n\n"
         "catch ArrayBoundsError offsplit(38)\n", 0,
         {file("r.bin", kBackwards), file("r00.MLD", slice(kBackwards, 12, 20)), file("r01.MLD", {})}},
        {"a missing archive and a folder among several",
         {file("a.bin", kA), file("b.bin", kB), folder("sub")}, {"a.bin", "missing.bin", "sub", "b.bin"},
         "cur : 0008 next : 000f - length : 0007\nname : a00.MLD\n\n"
         "cur : 000f next : 0015 - length : 0006\nname : a01.MLD\n\n"
         "catch missing.bin: " + hostErrorText(HostError::noSuchFile) + "\n"
         "catch sub: " + hostErrorText(HostError::folderAsFile) + "\n"
         "cur : 0004 next : 000a - length : 0006\nname : b00.MLD\n\n", 0,
         {file("a.bin", kA), file("b.bin", kB), folder("sub"), file("a00.MLD", toBytes("first a")),
          file("a01.MLD", toBytes("second")), file("b00.MLD", toBytes("b only"))}},
        {"two archives with the same base: the later one wins; old files are replaced",
         {file("a.bin", kA), file("a.dat", kADat), file("a00.MLD", randomBytes(100, 5))}, {"a.bin", "a.dat"},
         "cur : 0008 next : 000f - length : 0007\nname : a00.MLD\n\n"
         "cur : 000f next : 0015 - length : 0006\nname : a01.MLD\n\n"
         "cur : 0004 next : 000b - length : 0007\nname : a00.MLD\n\n", 0,
         {file("a.bin", kA), file("a.dat", kADat), file("a00.MLD", toBytes("a.dat's")),
          file("a01.MLD", toBytes("second"))}},
        {"a segment name that is an argument still to be read: it is read, never replaced",
         {file("a.bin", kA), file("a00.MLD", kB)}, {"a.bin", "a00.MLD"},
         "cur : 0008 next : 000f - length : 0007\nname : a00.MLD\n\n"
         "catch Cannot open or create file 'a00.MLD'\n"
         "cur : 0004 next : 000a - length : 0006\nname : a0000.MLD\n\n", 0,
         {file("a.bin", kA), file("a00.MLD", kB), file("a0000.MLD", toBytes("b only"))}},
        {"a segment name that reaches an argument read before, by another path",
         {file("a.bin", kA), file("a00.MLD", kB), folder("sub")}, {"a00.MLD", "./sub/../a.bin"},
         "cur : 0004 next : 000a - length : 0006\nname : a0000.MLD\n\n"
         "cur : 0008 next : 000f - length : 0007\nname : ./sub/../a00.MLD\n\n"
         "catch Cannot open or create file './sub/../a00.MLD'\n", 0,
         {file("a.bin", kA), file("a00.MLD", kB), folder("sub"), file("a0000.MLD", toBytes("b only"))}},
        {"names without an extension, and where the segment files go",
         {file("MDT", kB), folder("dir.x"), file("dir.x/file", kADat), folder("sub"), file("sub/song.dat", kB)},
         {"MDT", "dir.x/file", "sub/song.dat"},
         "cur : 0004 next : 000a - length : 0006\nname : 00.MLD\n\n"
         "cur : 0004 next : 000b - length : 0007\nname : 00.MLD\n\n"
         "cur : 0004 next : 000a - length : 0006\nname : sub/song00.MLD\n\n", 0,
         {file("MDT", kB), folder("dir.x"), file("dir.x/file", kADat), folder("sub"), file("sub/song.dat", kB),
          file("00.MLD", toBytes("a.dat's")), file("sub/song00.MLD", toBytes("b only"))}},
        {"a segment file that cannot be created",
         {file("x.bin", kX), folder("x00.MLD")}, {"x.bin", "x.bin"},
         "cur : 000c next : 000c - length : 0000\ncur : 000c next : 0014 - length : 0008\n"
         "name : x00.MLD\n\ncatch Cannot open or create file 'x00.MLD'\n"
         "cur : 000c next : 000c - length : 0000\ncur : 000c next : 0014 - length : 0008\n"
         "name : x00.MLD\n\ncatch Cannot open or create file 'x00.MLD'\n", 0,
         {file("x.bin", kX), folder("x00.MLD")}},
        {"a full disk part-way: the write makes no progress",
         {file("big.bin", kBig)}, {"big.bin"},
         "cur : 0008 next : 01fc - length : 01f4\nname : big00.MLD\n\n"
         "cur : 01fc next : 0db4 - length : 0bb8\nname : big01.MLD\n\n"
         "catch unable to write to stream\n", 0,
         {file("big.bin", kBig), file("big00.MLD", slice(kBig, 8, 508)), file("big01.MLD", slice(kBig, 508, 1508))},
         1000},
    };
}

TEST(Offsplit, Cases) {
    for (const SplitCase& c : cases()) {
        // Tests whether a limit is present, not its value, so a limit of 0 would still count as
        // one. The next test takes the cases left out here.
        if (!c.fileSizeLimit) runCase(kProgram, c);
    }
}

// The cases of a disk that fills part-way, made by a limit on file size.
TEST(Offsplit, CasesWithAFileSizeLimit) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "disk that fills part-way cannot be made";
    // Same list with the opposite condition, so each case runs in exactly one of the two tests and
    // a skip here loses none of the others.
    for (const SplitCase& c : cases()) {
        if (c.fileSizeLimit) runCase(kProgram, c);
    }
}

TEST(Offsplit, NoArgumentsPrintsNothing) {
    runCase(kProgram, {"no arguments", {}, {}, "", 0, {}});
}

// Numbers go on past 99 with three digits.
TEST(Offsplit, MoreThanAHundredSegments) {
    std::vector<Bytes> segments;
    // Sizes cycle through 1, 2 and 3 bytes. None may be 0, because an empty slot takes no number
    // and the names would no longer match n.
    for (int n = 0; n < 102; ++n) segments.push_back(randomBytes(1 + n % 3, static_cast<std::uint32_t>(n + 1)));
    const Bytes archive = offsetTableArchive(segments);
    std::string out;
    std::vector<Entry> after = {file("many.bin", archive)};
    // The contents begin right behind the 102 four-byte entries, at 408, printed as 0198.
    std::uint32_t cur = 4 * 102;
    for (int n = 0; n < 102; ++n) {
        const auto next = cur + static_cast<std::uint32_t>(segments[n].size());
        char line[128];
        // %02d sets a minimum width, not a maximum: 7 gives 07 and 100 stays 100.
        std::snprintf(line, sizeof line, "cur : %04x next : %04x - length : %04x\nname : many%02d.MLD\n\n", cur,
                      next, next - cur, n);
        out += line;
        after.push_back(file("many" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".MLD", segments[n]));
        // Segments lie end to end, so the end of one is the start of the next.
        cur = next;
    }
    // These check the expected text itself: if the loop were shortened below 102, the test would
    // stop here instead of passing without crossing from 99 to 100.
    ASSERT_NE(out.find("name : many99.MLD\n\n"), std::string::npos);
    ASSERT_NE(out.find("name : many100.MLD\n\n"), std::string::npos);
    ASSERT_NE(out.find("name : many101.MLD\n\n"), std::string::npos);
    runCase(kProgram, {"102 segments", {file("many.bin", archive)}, {"many.bin"}, out, 0, after});
}

// On POSIX a backslash is an ordinary name byte: the segment files of
// "back\slash.bin" are named "back\slash00.MLD", in the current folder.
TEST(Offsplit, BackslashIsANameByte) {
    if (host::isSeparator(host::hostConventions(), '\\'))
        GTEST_SKIP() << "on Windows a backslash separates folders; its rule is tested in tests/windows/offsplit_test.cpp";
    runCase(kProgram, {"a backslash in the name",
                       {file("back\\slash.bin", kB)}, {"back\\slash.bin"},
                       "cur : 0004 next : 000a - length : 0006\nname : back\\slash00.MLD\n\n", 0,
                       {file("back\\slash.bin", kB), file("back\\slash00.MLD", toBytes("b only"))}});
}

// A named pipe without a writer does not stop the run: it holds no bytes.
TEST(Offsplit, PipeWithoutAWriter) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    ScratchDir dir;
    makeFifo(dir / "pipe.bin");
    writeFile(dir / "b.bin", kB);
    const RunResult r = runProgram(kProgram, {"pipe.bin", "b.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    // The pipe gives the same line as an empty file, check 15, and b.bin is then cut as usual.
    EXPECT_EQ(r.out, "catch ArrayBoundsError offsplit(15)\ncur : 0004 next : 000a - length : 0006\nname : b00.MLD\n\n");
    EXPECT_EQ(r.err, "");
    // Only the names are compared; reading pipe.bin here could wait for a writer for ever.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"b.bin", "b00.MLD", "pipe.bin"}));
}

// A segment name that is another name of one of the run's archives (a hard
// link, a symbolic link) counts as a file that cannot be created: the
// archive is neither emptied nor replaced, and the later archive is still
// cut.
void expectLinkedSegmentRefused(const std::string& kind) {
    SCOPED_TRACE(kind);
    ScratchDir dir;
    writeFile(dir / "x.bin", kX);
    writeFile(dir / "y.bin", kB);
    // Only the first kind links to the archive being cut; the other two link to y.bin, which is
    // still unread when x00.MLD comes up.
    const std::string linked = kind == "hard link to the archive" ? "x.bin" : "y.bin";
    // rfind with position 0 is a prefix test, so it holds for both hard link kinds.
    if (kind.rfind("hard", 0) == 0) {
        std::filesystem::create_hard_link(dir / linked, dir / "x00.MLD");
    } else {
        // A relative link target is resolved from the link's own folder, so the bare name is right
        // here, whereas the hard link needs the full path of an existing file.
        std::filesystem::create_symlink(linked, dir / "x00.MLD");
    }
    const RunResult r = runProgram(kProgram, {"x.bin", "y.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    // The refusal ends x.bin at its first segment: the slot from 20 to 30 is neither listed nor
    // written.
    EXPECT_EQ(r.out, "cur : 000c next : 000c - length : 0000\ncur : 000c next : 0014 - length : 0008\n"
                     "name : x00.MLD\n\ncatch Cannot open or create file 'x00.MLD'\n"
                     "cur : 0004 next : 000a - length : 0006\nname : y00.MLD\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir / "x.bin"), kX);
    EXPECT_EQ(readFile(dir / "y.bin"), kB);
    // Unchanged archives alone would not prove the refusal: deleting the link and creating a new
    // x00.MLD would also leave them intact. This fails in that case.
    EXPECT_TRUE(std::filesystem::equivalent(dir / "x00.MLD", dir / linked));
    EXPECT_EQ(toString(readFile(dir / "y00.MLD")), "b only");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"x.bin", "x00.MLD", "y.bin", "y00.MLD"}));
}

// Kept apart from the symbolic link test so that hosts without symbolic links still run both hard
// link kinds.
TEST(Offsplit, ASegmentNameHardLinkedToAnArchiveOfTheRunIsNeverReplaced) {
    for (const char* kind : {"hard link to the archive", "hard link to a later archive"})
        expectLinkedSegmentRefused(kind);
}

TEST(Offsplit, ASegmentNameLinkedToAnArchiveOfTheRunIsNeverReplaced) {
    if (!kCanMakeSymlinks)
        GTEST_SKIP() << "no symbolic links can be made on Windows here (MinGW's std::filesystem lacks create_symlink; "
                        "wine's CreateSymbolicLink makes none)";
    expectLinkedSegmentRefused("symbolic link to a later archive");
}

// The segment file's name must fit 256 bytes with its ending zero.
TEST(Offsplit, NameThatDoesNotFit) {
    const Bytes archive = offsetTableArchive({toBytes("n")});
    const std::string fits(249, 'f');    // f...f00.MLD: 255 bytes
    const std::string tooLong(250, 'l');  // l...l00.MLD: 256 bytes
    // The archive names themselves, 251 and 252 bytes, stay within the usual limit of 255. For the
    // longer one the failure comes while the segment name is being formed, so the slot is listed,
    // but no name line follows and no file appears.
    runCase(kProgram, {"name lengths",
                       {file(fits + ".b", archive), file(tooLong + ".b", archive)},
                       {fits + ".b", tooLong + ".b"},
                       "cur : 0004 next : 0005 - length : 0001\nname : " + fits + "00.MLD\n\n"
                       "cur : 0004 next : 0005 - length : 0001\ncatch ArrayBoundsError snprintf(0)\n",
                       0,
                       {file(fits + ".b", archive), file(tooLong + ".b", archive), file(fits + "00.MLD", toBytes("n"))}});
}

}  // namespace
