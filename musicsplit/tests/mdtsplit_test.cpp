// End-to-end tests of mdtsplit: MDT and MDT.DAT made by our own builder in a
// scratch folder; console, exit code and every file compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "musicarchive.h"
#include "process.h"
#include "sizetables.h"
#include "splitcase.h"

using namespace fixtures;
using musicsplit::mdtDatSizes;
using musicsplit::mdtSizes;

namespace {

const std::string kProgram = MDTSPLIT_PATH;

const std::vector<Bytes> kMdt = sizeTableSegments(mdtSizes, 300);
const std::vector<Bytes> kMdtDat = sizeTableSegments(mdtDatSizes, 400);
const Bytes kMdtArchive = concatenate(kMdt);
const Bytes kMdtDatArchive = concatenate(kMdtDat);

std::vector<Bytes> head(const std::vector<Bytes>& all, std::size_t n) { return {all.begin(), all.begin() + n}; }

// "file size = N", then one "mdt.nnn size=%4d" line per segment.
std::string listing(long size, const std::vector<Bytes>& segments) {
    std::string out = "file size = " + std::to_string(size) + "\n";
    for (std::size_t n = 0; n < segments.size(); ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "mdt.%03d size=%4d\n", static_cast<int>(n), static_cast<int>(segments[n].size()));
        out += line;
    }
    return out;
}

Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

std::vector<SplitCase> cases() {
    const Entry mdt = file("MDT", kMdtArchive);
    const Entry mdtDat = file("MDT.DAT", kMdtDatArchive);
    Bytes longer = kMdtArchive;
    const Bytes tail = randomBytes(100, 9);
    longer.insert(longer.end(), tail.begin(), tail.end());
    const Entry longMdt = file("MDT", longer);

    // Shorter than the table: cut inside mdt.020, inside mdt.001, and on
    // the boundary after mdt.001.
    const Entry shortEnd = file("MDT", cut(kMdtArchive, 21995 - 100));
    std::vector<Bytes> shortEndFiles = head(kMdt, 20);
    shortEndFiles.push_back(cut(kMdt[20], 556));
    const Entry shortMid = file("MDT", cut(kMdtArchive, 1000));
    const Entry shortEdge = file("MDT", cut(kMdtArchive, 636 + 763));

    return {
        {"MDT of 21995 bytes: 21 files", {mdt}, {}, listing(21995, kMdt), 0,
         join({mdt}, numberedFiles("mdt.%03d", kMdt))},
        {"only MDT.DAT of 47638 bytes: 30 files", {mdtDat}, {"ignored"}, listing(47638, kMdtDat), 0,
         join({mdtDat}, numberedFiles("mdt.%03d", kMdtDat))},
        {"MDT and MDT.DAT: only MDT is cut", {mdt, mdtDat}, {}, listing(21995, kMdt), 0,
         join({mdt, mdtDat}, numberedFiles("mdt.%03d", kMdt))},
        {"MDT is a folder: MDT.DAT is cut", {folder("MDT"), mdtDat}, {}, listing(47638, kMdtDat), 0,
         join({folder("MDT"), mdtDat}, numberedFiles("mdt.%03d", kMdtDat))},
        {"MDT longer than its table: the tail is not written", {longMdt}, {}, listing(22095, kMdt), 0,
         join({longMdt}, numberedFiles("mdt.%03d", kMdt))},
        {"MDT ends inside its last segment", {shortEnd}, {},
         listing(21895, shortEndFiles) + "mdt.020 cut short: 556 of 656 bytes\n", 0,
         join({shortEnd}, numberedFiles("mdt.%03d", shortEndFiles))},
        {"MDT ends inside mdt.001", {shortMid}, {},
         "file size = 1000\nmdt.000 size= 636\nmdt.001 size= 364\nmdt.001 cut short: 364 of 763 bytes\n", 0,
         {shortMid, file("mdt.000", kMdt[0]), file("mdt.001", cut(kMdt[1], 364))}},
        {"MDT ends on a segment's boundary", {shortEdge}, {},
         "file size = 1399\nmdt.000 size= 636\nmdt.001 size= 763\n", 0,
         {shortEdge, file("mdt.000", kMdt[0]), file("mdt.001", kMdt[1])}},
        {"empty MDT", {file("MDT", {})}, {}, "file size = 0\n", 0, {file("MDT", {})}},
        {"no archive", {}, {}, "", exitCodeOf(-1), {}},
        {"both names are folders", {folder("MDT"), folder("MDT.DAT")}, {}, "", exitCodeOf(-1),
         {folder("MDT"), folder("MDT.DAT")}},
        {"mdt.000 cannot be created", {mdt, folder("mdt.000")}, {}, "file size = 21995\nerror\n", 0,
         {mdt, folder("mdt.000")}},
        {"mdt.003 cannot be created: the files before it stay", {mdt, folder("mdt.003")}, {},
         listing(21995, head(kMdt, 3)) + "error\n", 0,
         join({mdt, folder("mdt.003")}, numberedFiles("mdt.%03d", head(kMdt, 3)))},
        {"existing files are replaced", {mdt, file("mdt.000", randomBytes(5000, 3))}, {}, listing(21995, kMdt), 0,
         join({mdt}, numberedFiles("mdt.%03d", kMdt))},
        // mdt.008 (2016 bytes) is the first file over the limit; it keeps the
        // bytes that got out.
        {"a full disk part-way", {mdt}, {}, listing(21995, head(kMdt, 8)) + "error\n", 0,
         join(join({mdt}, numberedFiles("mdt.%03d", head(kMdt, 8))), {file("mdt.008", cut(kMdt[8], 1000))}), 1000},
    };
}

TEST(MdtSplit, Cases) {
    for (const SplitCase& c : cases()) {
        if (!c.fileSizeLimit) runCase(kProgram, c);
    }
}

// The cases of a disk that fills part-way, made by a limit on file size.
TEST(MdtSplit, CasesWithAFileSizeLimit) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "disk that fills part-way cannot be made";
    for (const SplitCase& c : cases()) {
        if (c.fileSizeLimit) runCase(kProgram, c);
    }
}

// The lines the format gives for the first and last sizes, as they stand.
TEST(MdtSplit, SizeColumns) {
    EXPECT_EQ(listing(47638, kMdtDat).substr(0, 36), "file size = 47638\nmdt.000 size=6855\n");
    EXPECT_NE(listing(47638, kMdtDat).find("\nmdt.029 size= 335\n"), std::string::npos);
    EXPECT_EQ(listing(21995, kMdt).substr(0, 36), "file size = 21995\nmdt.000 size= 636\n");
}

// MDT is a named pipe: no archive, so it counts as missing and MDT.DAT is
// cut instead.
TEST(MdtSplit, ANamedPipeCountsAsMissing) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    ScratchDir dir;
    HeldFifo fifo(dir / "MDT");
    writeFile(dir / "MDT.DAT", kMdtDatArchive);
    const RunResult r = runProgram(kProgram, {}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing(47638, kMdtDat));
    EXPECT_EQ(r.err, "");
    std::vector<std::string> files = {"MDT", "MDT.DAT"};
    for (std::size_t n = 0; n < kMdtDat.size(); ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "mdt.%03d", static_cast<int>(n));
        files.push_back(name);
        EXPECT_EQ(readFile(dir / name), kMdtDat[n]) << name;
    }
    EXPECT_EQ(listTree(dir.path()), files);
}

// A named pipe without a writer is refused at once, and so is no archive.
TEST(MdtSplit, PipeWithoutAWriter) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    ScratchDir dir;
    makeFifo(dir / "MDT");
    const RunResult r = runProgram(kProgram, {}, dir.path());
    EXPECT_EQ(r.exitCode, exitCodeOf(-1));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"MDT"});
}

}  // namespace
