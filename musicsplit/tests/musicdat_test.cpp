// End-to-end tests of musicdat: MUSIC.DAT made by our own builder in a
// scratch folder; console, exit code and every file compared byte for byte.
#include <gtest/gtest.h>

#include "musicarchive.h"
#include "process.h"
#include "sizetables.h"
#include "splitcase.h"

using namespace fixtures;
using musicsplit::musicSizes24272;
using musicsplit::musicSizes37114;

namespace {

const std::string kProgram = MUSICDAT_PATH;

const std::vector<Bytes> kSmall = sizeTableSegments(musicSizes24272, 100);
const std::vector<Bytes> kLarge = sizeTableSegments(musicSizes37114, 200);
const Bytes kSmallArchive = concatenate(kSmall);
const Bytes kLargeArchive = concatenate(kLarge);

std::vector<Bytes> head(const std::vector<Bytes>& all, std::size_t n) { return {all.begin(), all.begin() + n}; }

std::vector<SplitCase> cases() {
    const Entry small = file("MUSIC.DAT", kSmallArchive);
    const Entry large = file("MUSIC.DAT", kLargeArchive);
    std::vector<SplitCase> all = {
        {"24272 bytes: 44 files", {small}, {}, "rsize = 24272\n", 0,
         join({small}, numberedFiles("MUSIC%02d.MLD", kSmall))},
        {"37114 bytes: 62 files; arguments are ignored", {large}, {"ignored", "MUSIC.DAT"}, "rsize = 37114\n", 0,
         join({large}, numberedFiles("MUSIC%02d.MLD", kLarge))},
        {"existing files are replaced",
         {small, file("MUSIC00.MLD", randomBytes(2000, 1)), file("MUSIC43.MLD", {})}, {}, "rsize = 24272\n", 0,
         join({small}, numberedFiles("MUSIC%02d.MLD", kSmall))},
        {"no MUSIC.DAT", {}, {}, "", exitCodeOf(-1), {}},
        {"MUSIC.DAT is a folder", {folder("MUSIC.DAT")}, {}, "", exitCodeOf(-1), {folder("MUSIC.DAT")}},
        {"MUSIC00.MLD cannot be created", {small, folder("MUSIC00.MLD")}, {}, "rsize = 24272\nerror\n", 0,
         {small, folder("MUSIC00.MLD")}},
        {"MUSIC05.MLD cannot be created: the files before it stay", {large, folder("MUSIC05.MLD")}, {},
         "rsize = 37114\nerror\n", 0, join({large, folder("MUSIC05.MLD")}, numberedFiles("MUSIC%02d.MLD", head(kLarge, 5)))},
        // MUSIC12.MLD (1019 bytes) is the first file over the limit; it keeps
        // the bytes that got out.
        {"a full disk part-way", {small}, {}, "rsize = 24272\nerror\n", 0,
         join(join({small}, numberedFiles("MUSIC%02d.MLD", head(kSmall, 12))),
              {file("MUSIC12.MLD", Bytes(kSmall[12].begin(), kSmall[12].begin() + 1000))}),
         1000},
    };
    // Any other size, even one byte off, and the empty file.
    for (std::size_t size : {std::size_t{24271}, std::size_t{24273}, std::size_t{37113}, std::size_t{37115},
                             std::size_t{0}}) {
        const Entry odd = file("MUSIC.DAT", randomBytes(size, 7));
        all.push_back({"MUSIC.DAT of " + std::to_string(size) + " bytes", {odd}, {}, "", exitCodeOf(-1), {odd}});
    }
    return all;
}

TEST(MusicDat, Cases) {
    for (const SplitCase& c : cases()) {
        if (!c.fileSizeLimit) runCase(kProgram, c);
    }
}

// The cases of a disk that fills part-way, made by a limit on file size.
TEST(MusicDat, CasesWithAFileSizeLimit) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "disk that fills part-way cannot be made";
    for (const SplitCase& c : cases()) {
        if (c.fileSizeLimit) runCase(kProgram, c);
    }
}

// The last file of the small archive: 683 bytes from offset 23589.
TEST(MusicDat, LastSmallFileComesFromTheEnd) {
    ScratchDir dir;
    writeFile(dir / "MUSIC.DAT", kSmallArchive);
    ASSERT_EQ(runProgram(kProgram, {}, dir.path()).exitCode, 0);
    const Bytes last = readFile(dir / "MUSIC43.MLD");
    EXPECT_EQ(last, Bytes(kSmallArchive.begin() + 23589, kSmallArchive.end()));
    EXPECT_EQ(last.size(), 683u);
}

// MUSIC.DAT is a named pipe, held open by a writer: no archive.
TEST(MusicDat, ANamedPipeIsNoArchive) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    ScratchDir dir;
    HeldFifo fifo(dir / "MUSIC.DAT");
    const RunResult r = runProgram(kProgram, {}, dir.path());
    EXPECT_EQ(r.exitCode, exitCodeOf(-1));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"MUSIC.DAT"});
}

// A named pipe without a writer is refused at once.
TEST(MusicDat, PipeWithoutAWriter) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    ScratchDir dir;
    makeFifo(dir / "MUSIC.DAT");
    const RunResult r = runProgram(kProgram, {}, dir.path());
    EXPECT_EQ(r.exitCode, exitCodeOf(-1));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"MUSIC.DAT"});
}

}  // namespace
