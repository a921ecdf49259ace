// d88dir against faults. The program's rules: an output file that cannot
// be created is listed and skipped, one the disk cannot hold stays as far as
// it was written; the walk goes on and the exit code stays 0. An image that
// cannot be opened or read gives the Shift-JIS message and exit code 1.
#include "datadisk.h"
#include "faults.h"

using namespace fixtures;
using namespace faults;

namespace {

const std::string kProgram = D88DIR_PATH;
const std::string kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1\n";
const std::string kListing =
    "PROG          TRACK:01 SECTOR:02 SIZE:2000\n"
    "AB            TRACK:03 SECTOR:04 SIZE:0200\n";

struct Disk {
    Bytes prog = patternFile(10, 16);
    Bytes ab = patternFile(30, 1);
    Bytes image;
    Disk() {
        DataDisk layout;
        layout.files = {{"PROG", 10, 25, prog}, {"AB", 30, 30, ab}};
        image = buildD88({makeDataDisk(layout)});
    }
};

RunResult run(const ScratchDir& dir, const std::vector<std::string>& args, const RunOptions& options = {}) {
    RunOptions o = options;
    o.timeoutSeconds = 30;
    return runProgram(kProgram, args, dir.path(), o);
}

TEST(D88DirFaults, DiskFullPartWayThroughAFileGoesOnWithTheNext) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    ScratchDir dir;
    Disk disk;
    writeFile(dir / "disk.d88", disk.image);
    RunOptions o;
    o.fileSizeLimit = 4096;  // PROG holds 8,192 bytes, AB 512
    RunResult r = run(dir, {"disk.d88"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kListing);
    EXPECT_EQ(r.err, "");
    expectPrefix(readFile(dir / "PROG"), disk.prog);
    EXPECT_EQ(readFile(dir / "AB"), disk.ab);
    EXPECT_EQ(readFile(dir / "disk.d88"), disk.image);
}

TEST(D88DirFaults, OutputNameTakenByAFolderIsSkipped) {
    ScratchDir dir;
    Disk disk;
    writeFile(dir / "disk.d88", disk.image);
    std::filesystem::create_directory(dir / "PROG");
    writeFile(dir / "PROG" / "KEEP", std::string("mine"));
    RunResult r = run(dir, {"disk.d88"});
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kListing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"AB", "PROG/", "PROG/KEEP", "disk.d88"}));
    EXPECT_EQ(toString(readFile(dir / "PROG" / "KEEP")), "mine");
    EXPECT_EQ(readFile(dir / "AB"), disk.ab);
    EXPECT_EQ(readFile(dir / "disk.d88"), disk.image);
}

TEST(D88DirFaults, FolderThatCannotBeWrittenListsEverythingAndWritesNothing) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Disk disk;
    writeFile(dir / "disk.d88", disk.image);
    lockFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    RunResult r = run(dir, {"disk.d88"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kListing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"disk.d88"}));
    EXPECT_EQ(readFile(dir / "disk.d88"), disk.image);
}

TEST(D88DirFaults, ImageThatCannotBeReadIsReported) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Disk disk;
    writeFile(dir / "disk.d88", disk.image);
    lockFile(dir / "disk.d88");
    shareFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    RunResult r = run(dir, {"disk.d88"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kCannotOpen);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"disk.d88"}));
    EXPECT_EQ(readFile(dir / "disk.d88"), disk.image);
}

// A folder opens as a file on POSIX but gives no bytes: it is an image that
// cannot be opened, not an empty one.
TEST(D88DirFaults, FolderGivenAsTheImageIsReported) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "disk.d88");
    RunResult r = run(dir, {"disk.d88"});
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kCannotOpen);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"disk.d88/"}));
}

}  // namespace
