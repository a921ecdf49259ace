// progdisk against faults, on both image kinds. The program's rules: an
// entry whose file cannot be created or written is skipped without a word
// and the others go on, exit code 0; an image that cannot be opened gives
// "IMAGE couldn't open." and exit code 1. It writes into "file2zip" beside
// its executable, so each test runs a copy in the scratch folder's bin/.
#include <algorithm>
#include <cstdio>

#include "faults.h"
#include "progdisk_builder.h"

using namespace fixtures;
using namespace faults;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = PROGDISK_PATH;

struct KindParam {
    bool d88;
    const char* imageName;
};

void PrintTo(const KindParam& p, std::ostream* os) { *os << p.imageName; }

std::string fileName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "file_%02x.bin", index);
    return name;
}

// Entry 1: 65,536 bytes (block count 0); entries 2 and 10: 512 bytes each.
ProgramDisk faultDisk() {
    ProgramDisk disk;
    disk.setEntry(1, progAddress(2, 1), 0);
    disk.setEntry(2, progAddress(1, 3), 2);
    disk.setEntry(10, progAddress(20, 8, 2), 2);
    return disk;
}

class ProgDiskFaults : public ::testing::TestWithParam<KindParam> {
protected:
    ProgDiskFaults() {
        fs::create_directories(bin);
        fs::copy_file(kProgram, bin / "progdisk");
        writeFile(dir / GetParam().imageName, image);
    }

    RunResult run(RunOptions options = {}) {
        options.timeoutSeconds = 30;
        return runProgram((bin / "progdisk").string(), {GetParam().imageName}, dir.path(), options);
    }

    Bytes expected(int index) const {
        const std::size_t sizes[] = {0, 65536, 512};
        const std::uint16_t starts[] = {0, progAddress(2, 1), progAddress(1, 3)};
        if (index == 10) return disk.span(progAddress(20, 8, 2), 512);
        return disk.span(starts[index], sizes[index]);
    }

    void expectImageUnchanged() const { EXPECT_EQ(readFile(dir / GetParam().imageName), image); }

    ScratchDir dir{"progdisk-faults"};
    fs::path bin = dir / "bin";
    fs::path out = bin / "file2zip";
    ProgramDisk disk = faultDisk();
    Bytes image = GetParam().d88 ? disk.d88() : disk.raw();
};

INSTANTIATE_TEST_SUITE_P(BothKinds, ProgDiskFaults,
                         ::testing::Values(KindParam{true, "prog.d88"}, KindParam{false, "prog.img"}),
                         [](const auto& info) { return std::string(info.param.d88 ? "D88" : "Raw"); });

TEST_P(ProgDiskFaults, DiskFullPartWayThroughAFileKeepsWhatWasWrittenAndGoesOn) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    RunOptions o;
    o.fileSizeLimit = 4096;
    const RunResult r = run(o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listTree(out), (std::vector<std::string>{fileName(1), fileName(2), fileName(10)}));
    expectPrefix(readFile(out / fileName(1)), expected(1));
    EXPECT_EQ(readFile(out / fileName(2)), expected(2));
    EXPECT_EQ(readFile(out / fileName(10)), expected(10));
    expectImageUnchanged();
}

TEST_P(ProgDiskFaults, OutputNameTakenByAFolderIsSkipped) {
    fs::create_directories(out / fileName(2) / "inside");
    const RunResult r = run();
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listTree(out), (std::vector<std::string>{fileName(1), fileName(2) + "/", fileName(2) + "/inside/",
                                                       fileName(10)}));
    EXPECT_EQ(readFile(out / fileName(1)), expected(1));
    EXPECT_EQ(readFile(out / fileName(10)), expected(10));
    expectImageUnchanged();
}

// "file2zip" taken by a file of the user's: every entry fails, the file
// stays as it was.
TEST_P(ProgDiskFaults, OutputFolderNameTakenByAFileIsLeftAlone) {
    writeFile(out, std::string("the user's own file"));
    const RunResult r = run();
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(toString(readFile(out)), "the user's own file");
    EXPECT_EQ(listTree(bin), (std::vector<std::string>{"file2zip", "progdisk"}));
    expectImageUnchanged();
}

// A named pipe at an output name is replaced by the file, never opened:
// opening it for writing would wait for a reader for ever.
TEST_P(ProgDiskFaults, ANamedPipeAtAnOutputNameIsReplaced) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    fs::create_directories(out);
    makeFifo(out / fileName(2));
    const RunResult r = run();
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listTree(out), (std::vector<std::string>{fileName(1), fileName(2), fileName(10)}));
    EXPECT_EQ(readFile(out / fileName(2)), expected(2));
    expectImageUnchanged();
}

TEST_P(ProgDiskFaults, FolderThatCannotBeWrittenWritesNothing) {
    KIT_NEEDS_UNPRIVILEGED();
    // Once where "file2zip" cannot be made, once where it exists but is
    // closed to writing.
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "file2zip exists" : "file2zip cannot be made");
        if (folderExists) {
            fs::permissions(bin, fs::perms::owner_all, fs::perm_options::add);
            fs::create_directories(out);
            lockFolder(out);
        }
        lockFolder(bin);
        RunOptions o;
        o.unprivileged = true;
        const RunResult r = run(o);
        expectEnded(r);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listTree(bin), folderExists ? (std::vector<std::string>{"file2zip/", "progdisk"})
                                              : (std::vector<std::string>{"progdisk"}));
        expectImageUnchanged();
    }
}

TEST_P(ProgDiskFaults, ImageThatCannotBeReadIsReported) {
    KIT_NEEDS_UNPRIVILEGED();
    lockFile(dir / GetParam().imageName);
    shareFolder(bin);
    RunOptions o;
    o.unprivileged = true;
    const RunResult r = run(o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(GetParam().imageName) + " couldn't open.\n");
    EXPECT_EQ(r.err, "");
    // The folder is made before the image is opened; nothing goes into it.
    EXPECT_EQ(listTree(bin), (std::vector<std::string>{"file2zip/", "progdisk"}));
    expectImageUnchanged();
}

TEST_P(ProgDiskFaults, FolderGivenAsTheImageIsReported) {
    fs::remove(dir / GetParam().imageName);
    fs::create_directory(dir / GetParam().imageName);
    const RunResult r = run();
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(GetParam().imageName) + " couldn't open.\n");
    EXPECT_EQ(listTree(bin), (std::vector<std::string>{"file2zip/", "progdisk"}));
}

}  // namespace
