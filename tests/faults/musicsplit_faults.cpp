// offsplit, musicdat and mdtsplit against faults. offsplit reports every
// failure of an archive on one "catch" line and goes on with the next
// argument, exit code 0; musicdat and mdtsplit print "error" when a segment
// file cannot be created or written in full and write no further files,
// exit code 0; an archive they cannot read gives -1 and no output.
#include "faults.h"
#include "musicarchive.h"
#include "sizetables.h"

using namespace fixtures;
using namespace faults;

namespace {

// The tests run three splitters in scratch folders and compare their console text, exit code and
// files with what the segments in memory predict. Archives serves offsplit, which takes archive
// names as arguments and finds the segments through an offset table in each file. SizeSplitter
// describes musicdat and mdtsplit, which get no arguments and find an archive by its fixed name,
// so the same test bodies loop over both. The console text matters as much as the files, since a
// failed segment still ends in exit code 0.
const std::string kOffsplit = OFFSPLIT_PATH;
const std::string kMusicDat = MUSICDAT_PATH;
const std::string kMdtSplit = MDTSPLIT_PATH;

RunResult run(const std::string& program, const ScratchDir& dir, const std::vector<std::string>& args,
              RunOptions options = {}) {
    // The options were passed by value, so the timeout set here replaces the caller's for this run
    // alone.
    options.timeoutSeconds = 30;
    return runProgram(program, args, dir.path(), options);
}

// --- offsplit

// x.bin: segments of 1,000, 8,192 and 100 bytes; y.bin: one of 5 bytes.
struct Archives {
    // The middle segment alone exceeds the 4096-byte limit used below. The third would fit, so its
    // absence shows that the archive was given up.
    std::vector<Bytes> xs = {musicPiece("x0\n", 1000, 1), musicPiece("x1\n", 8192, 2), musicPiece("x2\n", 100, 3)};
    // Built from xs, so it must be declared after it.
    Bytes x = offsetTableArchive(xs);
    Bytes y = offsetTableArchive({musicPiece("y0\n", 5, 4)});
    void place(const ScratchDir& dir) const {
        writeFile(dir / "x.bin", x);
        writeFile(dir / "y.bin", y);
    }
    // Has the same shape as the result of snapshot(), so one comparison covers both archives; the
    // names must match those in place().
    std::map<std::string, Bytes> inputs() const { return {{"x.bin", x}, {"y.bin", y}}; }
};

// Three table entries take 12 bytes, so the first segment starts at 000c. Adding 1000 (03e8) gives
// 03f4, and adding 8192 (2000) to that gives 23f4. Changing a size in xs means changing these
// lines too.
const std::string kXSlot0 = "cur : 000c next : 03f4 - length : 03e8\n";
const std::string kXSlot1 = "cur : 03f4 next : 23f4 - length : 2000\n";
// A single entry takes 4 bytes, so the 5 bytes of y run from 0004 to 0009, the end of the file.
const std::string kYListing = "cur : 0004 next : 0009 - length : 0005\nname : y00.MLD\n\n";

TEST(OffsplitFaults, DiskFullPartWayThroughASegmentEndsThatArchiveOnly) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    ScratchDir dir;
    Archives a;
    a.place(dir);
    RunOptions o;
    o.fileSizeLimit = 4096;
    RunResult r = run(kOffsplit, dir, {"x.bin", "y.bin"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    // The "name" line comes before the write, so x01.MLD is announced although it fails. The
    // listing of y after the "catch" line shows that the next argument was still handled.
    EXPECT_EQ(r.out, kXSlot0 + "name : x00.MLD\n\n" + kXSlot1 + "name : x01.MLD\n\n" +
                         "catch unable to write to stream\n" + kYListing);
    // The "catch" line belongs to standard output; nothing may go to the error stream.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"x.bin", "x00.MLD", "x01.MLD", "y.bin", "y00.MLD"}));
    EXPECT_EQ(readFile(dir / "x00.MLD"), a.xs[0]);
    expectPrefix(readFile(dir / "x01.MLD"), a.xs[1]);
    EXPECT_EQ(snapshot(dir.path(), {"x.bin", "y.bin"}), a.inputs());
}

TEST(OffsplitFaults, SegmentNameTakenByAFolder) {
    ScratchDir dir;
    Archives a;
    a.place(dir);
    // The name of the second segment is taken, so x00.MLD is written first and x02.MLD is never
    // reached.
    std::filesystem::create_directory(dir / "x01.MLD");
    RunResult r = run(kOffsplit, dir, {"x.bin", "y.bin"});
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kXSlot0 + "name : x00.MLD\n\n" + kXSlot1 + "name : x01.MLD\n\n" +
                         "catch Cannot open or create file 'x01.MLD'\n" + kYListing);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"x.bin", "x00.MLD", "x01.MLD/", "y.bin", "y00.MLD"}));
    EXPECT_EQ(snapshot(dir.path(), {"x.bin", "y.bin"}), a.inputs());
}

TEST(OffsplitFaults, FolderThatCannotBeWritten) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Archives a;
    a.place(dir);
    lockFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    RunResult r = run(kOffsplit, dir, {"x.bin", "y.bin"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    // Both archives can be read but fail at their first segment, so each prints one slot and its
    // own "catch" line.
    EXPECT_EQ(r.out, kXSlot0 + "name : x00.MLD\n\n" + "catch Cannot open or create file 'x00.MLD'\n" +
                         "cur : 0004 next : 0009 - length : 0005\nname : y00.MLD\n\n" +
                         "catch Cannot open or create file 'y00.MLD'\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"x.bin", "y.bin"}));
    EXPECT_EQ(snapshot(dir.path(), {"x.bin", "y.bin"}), a.inputs());
}

TEST(OffsplitFaults, ArchiveThatCannotBeRead) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Archives a;
    a.place(dir);
    lockFile(dir / "x.bin");
    std::filesystem::create_directory(dir / "d.bin");
    // The child must be able to create y00.MLD here, which shows that the two bad arguments before
    // it did not stop the run.
    shareFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    RunResult r = run(kOffsplit, dir, {"x.bin", "d.bin", "y.bin"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    // The reasons are the system's usual texts for EACCES and EISDIR. No slot lines appear for
    // these two, as nothing of them could be read.
    EXPECT_EQ(r.out, "catch x.bin: Permission denied\ncatch d.bin: Is a directory\n" + kYListing);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"d.bin/", "x.bin", "y.bin", "y00.MLD"}));
    EXPECT_EQ(snapshot(dir.path(), {"x.bin", "y.bin"}), a.inputs());
}

// --- musicdat and mdtsplit: one table of cases for both

struct SizeSplitter {
    const char* title;
    std::string program;
    std::string archiveName;
    Bytes archive;
    std::vector<Bytes> segments;
    // Handed to snprintf with a single int, so it must hold exactly one int conversion.
    const char* format;  // segment file names
    std::string sizeLine;
    // The line printed after segment n was written ("" for musicdat).
    std::string (*segmentLine)(int n, std::size_t size);
};

// Lets musicdat, which prints nothing per segment, share the code that calls segmentLine.
std::string noLine(int, std::size_t) { return ""; }
// The size is padded with blanks to four places: segment 1 with 763 bytes gives "mdt.001 size=
// 763".
std::string mdtLine(int n, std::size_t size) {
    char line[64];
    std::snprintf(line, sizeof line, "mdt.%03d size=%4d\n", n, static_cast<int>(size));
    return line;
}

// Number 5 gives MUSIC05.MLD for musicdat and mdt.005 for mdtsplit.
std::string nameOf(const SizeSplitter& s, int n) {
    char name[64];
    std::snprintf(name, sizeof name, s.format, n);
    return name;
}

// Each archive is its segments joined end to end, so the same list serves as input and as the
// expected content of the output files.
std::vector<SizeSplitter> splitters() {
    std::vector<Bytes> music = sizeTableSegments(musicsplit::musicSizes24272, 50);
    std::vector<Bytes> mdt = sizeTableSegments(musicsplit::mdtSizes, 60);
    return {
        {"musicdat", kMusicDat, "MUSIC.DAT", concatenate(music), music, "MUSIC%02d.MLD", "rsize = 24272\n", noLine},
        {"mdtsplit", kMdtSplit, "MDT", concatenate(mdt), mdt, "mdt.%03d", "file size = 21995\n", mdtLine},
    };
}

// Segment files 0 .. n-1 written whole, as the console shows them.
std::string linesBefore(const SizeSplitter& s, int n) {
    // The size line comes first even when n is 0, since it is printed before any segment file is
    // created.
    std::string out = s.sizeLine;
    for (int i = 0; i < n; ++i) out += s.segmentLine(i, s.segments[i].size());
    return out;
}

TEST(SizeSplitFaults, DiskFullPartWayThroughASegmentStopsTheRun) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    constexpr std::size_t kLimit = 700;
    for (const SizeSplitter& s : splitters()) {
        SCOPED_TRACE(s.title);
        ScratchDir dir;
        writeFile(dir / s.archiveName, s.archive);
        RunOptions o;
        o.fileSizeLimit = kLimit;
        // The first segment that does not fit (musicdat: 978 bytes, number
        // 5; mdtsplit: 763 bytes, number 1) is written in part.
        int before = 0;
        while (s.segments[before].size() <= kLimit) ++before;
        RunResult r = run(s.program, dir, {}, o);
        expectEnded(r);
        EXPECT_EQ(r.exitCode, 0);
        // The line of a segment is printed only after it was written, so the one cut short has
        // none and "error" follows directly.
        EXPECT_EQ(r.out, linesBefore(s, before) + "error\n");
        std::vector<std::string> expected = {s.archiveName};
        // Includes number "before" itself, whose partial file stays. For musicdat that means
        // MUSIC00.MLD to MUSIC05.MLD.
        for (int i = 0; i <= before; ++i) expected.push_back(nameOf(s, i));
        // Needed because the archive name was put in first, while listTree is compared in sorted
        // order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listTree(dir.path()), expected);
        for (int i = 0; i < before; ++i) EXPECT_EQ(readFile(dir / nameOf(s, i)), s.segments[i]);
        expectPrefix(readFile(dir / nameOf(s, before)), s.segments[before]);
        EXPECT_EQ(readFile(dir / s.archiveName), s.archive);
    }
}

TEST(SizeSplitFaults, SegmentNameTakenByAFolder) {
    for (const SizeSplitter& s : splitters()) {
        SCOPED_TRACE(s.title);
        ScratchDir dir;
        writeFile(dir / s.archiveName, s.archive);
        // Number 3 leaves three segments to be written before the failure, so the test covers both
        // the lines printed and the files kept.
        std::filesystem::create_directory(dir / nameOf(s, 3));
        RunResult r = run(s.program, dir, {});
        expectEnded(r);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, linesBefore(s, 3) + "error\n");
        std::vector<std::string> expected = {s.archiveName, nameOf(s, 3) + "/"};
        for (int i = 0; i < 3; ++i) expected.push_back(nameOf(s, i));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listTree(dir.path()), expected);
        EXPECT_EQ(readFile(dir / s.archiveName), s.archive);
    }
}

TEST(SizeSplitFaults, FolderThatCannotBeWritten) {
    KIT_NEEDS_UNPRIVILEGED();
    for (const SizeSplitter& s : splitters()) {
        SCOPED_TRACE(s.title);
        ScratchDir dir;
        writeFile(dir / s.archiveName, s.archive);
        lockFolder(dir.path());
        RunOptions o;
        o.unprivileged = true;
        RunResult r = run(s.program, dir, {}, o);
        expectEnded(r);
        EXPECT_EQ(r.exitCode, 0);
        // The archive is still readable and its size is printed; the very first segment file then
        // fails.
        EXPECT_EQ(r.out, s.sizeLine + "error\n");
        EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{s.archiveName});
        EXPECT_EQ(readFile(dir / s.archiveName), s.archive);
    }
}

TEST(SizeSplitFaults, ArchiveThatCannotBeReadGivesMinusOne) {
    KIT_NEEDS_UNPRIVILEGED();
    for (const SizeSplitter& s : splitters()) {
        SCOPED_TRACE(s.title);
        ScratchDir dir;
        writeFile(dir / s.archiveName, s.archive);
        lockFile(dir / s.archiveName);
        // With the folder open to all, the archive's own permission bits are the one obstacle.
        shareFolder(dir.path());
        RunOptions o;
        o.unprivileged = true;
        RunResult r = run(s.program, dir, {}, o);
        expectEnded(r);
        EXPECT_EQ(r.exitCode, exitCodeOf(-1));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{s.archiveName});
        EXPECT_EQ(readFile(dir / s.archiveName), s.archive);
    }
}

// "MDT" that cannot be read counts as missing: "MDT.DAT" is cut instead,
// and both stay as they were.
TEST(SizeSplitFaults, MdtThatCannotBeReadFallsBackToMdtDat) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    const Bytes mdt = concatenate(sizeTableSegments(musicsplit::mdtSizes, 70));
    const std::vector<Bytes> dat = sizeTableSegments(musicsplit::mdtDatSizes, 80);
    writeFile(dir / "MDT", mdt);
    writeFile(dir / "MDT.DAT", concatenate(dat));
    lockFile(dir / "MDT");
    shareFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    RunResult r = run(kMdtSplit, dir, {}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    // This size tells which archive was cut: for "MDT" the line would read 21995.
    std::string out = "file size = 47638\n";
    for (int i = 0; i < static_cast<int>(dat.size()); ++i) out += mdtLine(i, dat[i].size());
    EXPECT_EQ(r.out, out);
    // Index 29 needs a table of at least 30 segments.
    EXPECT_EQ(readFile(dir / "mdt.029"), dat[29]);
    EXPECT_EQ(readFile(dir / "MDT"), mdt);
    EXPECT_EQ(readFile(dir / "MDT.DAT"), concatenate(dat));
}

}  // namespace
