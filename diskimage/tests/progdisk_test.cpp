// End-to-end tests of progdisk. It writes beside its own executable, so each
// test copies the built program into a scratch folder and runs that copy;
// exit code, standard output, standard error and the files written are
// compared byte for byte. Every extraction runs on a D88 image and on a raw
// dump of the same disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "host/paths.h"
#include "process.h"
#include "progdisk_builder.h"
#include "scratch.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = PROGDISK_PATH;
// 日本語 and ディスク in UTF-8.
const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kDisuku = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";

// The program copied to folder/name.
fs::path install(const fs::path& folder, const std::string& name = "progdisk") {
    fs::create_directories(folder);
    const fs::path exe = folder / name;
    fs::copy_file(kProgram, exe, fs::copy_options::overwrite_existing);
    return exe;
}

enum class Kind { D88, Raw };

struct KindParam {
    Kind kind;
    const char* imageName;
};

void PrintTo(const KindParam& param, std::ostream* os) { *os << param.imageName; }

std::string kindName(const ::testing::TestParamInfo<KindParam>& info) {
    return info.param.kind == Kind::D88 ? "D88" : "Raw";
}

class ProgDisk : public ::testing::TestWithParam<KindParam> {
protected:
    Bytes image(const ProgramDisk& disk) const { return GetParam().kind == Kind::D88 ? disk.d88() : disk.raw(); }

    // Writes the image into the scratch folder and runs the copy in bin/ on it.
    RunResult run(const ProgramDisk& disk, const RunOptions& options = {}) {
        writeFile(dir / GetParam().imageName, image(disk));
        return runProgram(exe.string(), {GetParam().imageName}, dir.path(), options);
    }

    Bytes output(const std::string& name) const { return readFile(outDir / name); }
    std::vector<std::string> written() const { return listTree(outDir); }

    ScratchDir dir{"progdisk"};
    fs::path exe = install(dir / "bin");
    fs::path outDir = dir / "bin" / "file2zip";
};

INSTANTIATE_TEST_SUITE_P(BothKinds, ProgDisk,
                         ::testing::Values(KindParam{Kind::D88, "prog.d88"}, KindParam{Kind::Raw, "prog.img"}),
                         kindName);

struct EntryCase {
    int index;
    std::uint16_t startAddress;
    std::uint8_t blockCount;
    std::size_t bytes;  // the file's size; 0 for no file
};

// Entries that show each rule, with the file each one gives.
const std::vector<EntryCase> kEntries = {
    {1, progAddress(1, 1), 4, 1024},
    {2, 0, 5, 0},                           // startAddress 0: skipped whatever blockCount says
    {10, 35, 2, 512},                       // track 1 sector 1 offset 768: written as file_0a.bin
    {11, progAddress(2, 1), 0, 65536},      // blockCount 0: 256 blocks
    {12, progAddress(20, 3, 1), 1, 256},
    {13, progAddress(3, 8, 2), 4, 1024},    // from sector 8 on to sector 1 of track 4
    {14, progAddress(154, 1), 1, 0},        // a track the image lacks
    {15, progAddress(153, 8), 8, 0},        // runs from the last track into a missing one
    {16, progAddress(153, 8, 3), 1, 256},   // the very last unit of the disk
    {35, progAddress(0, 1, 1), 1, 256},    // the first sector of the disk, from its second unit
    {190, progAddress(40, 6, 2), 3, 768},   // file_be.bin
    {194, progAddress(100, 1), 255, 65280},
};

// Entries never extracted, though set.
const std::vector<EntryCase> kIgnored = {
    {0, progAddress(5, 1), 1, 0},   {3, progAddress(5, 1), 1, 0},   {9, progAddress(5, 1), 1, 0},
    {36, progAddress(5, 1), 1, 0},  {189, progAddress(5, 1), 1, 0}, {195, progAddress(5, 1), 1, 0},
    {255, progAddress(5, 1), 1, 0},
};

std::string fileName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "file_%02x.bin", index);
    return name;
}

ProgramDisk diskWith(const std::vector<EntryCase>& entries) {
    ProgramDisk disk;
    for (const auto& e : entries) disk.setEntry(e.index, e.startAddress, e.blockCount, 0xA5);
    return disk;
}

TEST_P(ProgDisk, ExtractsTheEntriesItKnows) {
    std::vector<EntryCase> all = kEntries;
    all.insert(all.end(), kIgnored.begin(), kIgnored.end());
    const ProgramDisk disk = diskWith(all);
    const RunResult r = run(disk);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected;
    for (const auto& e : kEntries) {
        if (e.bytes == 0) continue;
        expected.push_back(fileName(e.index));
        EXPECT_EQ(output(fileName(e.index)), disk.span(e.startAddress, e.bytes)) << e.index;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written(), expected);
    // Nothing is written anywhere else.
    std::vector<std::string> tree = {"bin/", "bin/file2zip/", "bin/progdisk", GetParam().imageName};
    for (const auto& name : expected) tree.push_back("bin/file2zip/" + name);
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(listTree(dir.path()), tree);
}

TEST_P(ProgDisk, SpansKeepTheirPlaceOnTheDisk) {
    // Sector by sector: startAddress 35 with blockCount 2 is the last 256
    // bytes of track 1 sector 1 and the first 256 of sector 2; a span from
    // sector 8 goes on with sector 1 of the next track index.
    const ProgramDisk disk = diskWith({{10, 35, 2, 512}, {13, progAddress(3, 8, 2), 4, 1024}});
    ASSERT_EQ(run(disk).exitCode, 0);
    const Bytes s11 = disk.sector(1, 1), s12 = disk.sector(1, 2), s38 = disk.sector(3, 8), s41 = disk.sector(4, 1);
    Bytes a(s11.begin() + 768, s11.end());
    a.insert(a.end(), s12.begin(), s12.begin() + 256);
    Bytes b(s38.begin() + 512, s38.end());
    b.insert(b.end(), s41.begin(), s41.begin() + 512);
    EXPECT_EQ(output("file_0a.bin"), a);
    EXPECT_EQ(output("file_0d.bin"), b);
}

TEST_P(ProgDisk, OverwritesFilesAndLeavesThoseOfFailedEntries) {
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {14, progAddress(154, 1), 1, 0}});
    fs::create_directories(outDir);
    writeFile(outDir / "file_01.bin", randomBytes(5000, 9));
    writeFile(outDir / "file_0e.bin", std::string("kept as it was"));
    const RunResult r = run(disk);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(output("file_01.bin"), disk.span(progAddress(1, 1), 256));
    EXPECT_EQ(toString(output("file_0e.bin")), "kept as it was");
    EXPECT_EQ(written(), (std::vector<std::string>{"file_01.bin", "file_0e.bin"}));
}

// An output name taken by a link is replaced by a new file: the link's
// target keeps its bytes, as does a hard link's other name. Where the host
// cannot make one kind of link, the name is an ordinary one.
TEST_P(ProgDisk, LinksAtOutputNamesAreReplacedNotWrittenThrough) {
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {2, progAddress(1, 2), 1, 256},
                                       {10, progAddress(1, 3), 1, 256}});
    fs::create_directories(outDir);
    writeFile(dir / "target", std::string("the target's bytes"));
    writeFile(dir / "other", std::string("the other name's bytes"));
    std::error_code linked;
    fs::create_hard_link(dir / "other", outDir / "file_02.bin", linked);
    if (kCanMakeSymlinks) {
        fs::create_symlink(dir / "target", outDir / "file_01.bin");
        fs::create_symlink("nowhere", outDir / "file_0a.bin");
    }
    if (linked && !kCanMakeSymlinks)
        GTEST_SKIP() << "this host can make neither a symbolic link nor a hard link here: " << linked.message();
    const RunResult r = run(disk);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    for (const auto& [name, sector] : {std::pair{"file_01.bin", 1}, {"file_02.bin", 2}, {"file_0a.bin", 3}}) {
        EXPECT_FALSE(fs::is_symlink(outDir / name)) << name;
        EXPECT_EQ(output(name), disk.span(progAddress(1, sector), 256)) << name;
    }
    EXPECT_EQ(toString(readFile(dir / "target")), "the target's bytes");
    EXPECT_EQ(toString(readFile(dir / "other")), "the other name's bytes");
    EXPECT_FALSE(fs::exists(outDir / "nowhere"));
}

// No output replaces the image being read, also through a link: the entry
// counts as a file that cannot be written, the image keeps its bytes and
// the other entries are written.
TEST_P(ProgDisk, TheImageThroughALinkIsNeverAnOutput) {
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {2, progAddress(1, 2), 1, 256},
                                       {10, progAddress(1, 3), 1, 256}});
    const Bytes bytes = image(disk);
    writeFile(dir / GetParam().imageName, bytes);
    fs::create_directories(outDir);
    std::error_code linked;
    fs::create_hard_link(dir / GetParam().imageName, outDir / "file_02.bin", linked);
    if (kCanMakeSymlinks) fs::create_symlink(fs::path("..") / ".." / GetParam().imageName, outDir / "file_01.bin");
    if (linked && !kCanMakeSymlinks)
        GTEST_SKIP() << "this host can make neither a symbolic link nor a hard link here: " << linked.message();
    const RunResult r = runProgram(exe.string(), {GetParam().imageName}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / GetParam().imageName), bytes);
    if (kCanMakeSymlinks) {
        EXPECT_TRUE(fs::is_symlink(outDir / "file_01.bin"));
    } else {
        EXPECT_EQ(output("file_01.bin"), disk.span(progAddress(1, 1), 256));
    }
    if (!linked) {
        EXPECT_TRUE(fs::equivalent(outDir / "file_02.bin", dir / GetParam().imageName));
    } else {
        EXPECT_EQ(output("file_02.bin"), disk.span(progAddress(1, 2), 256));
    }
    EXPECT_EQ(output("file_0a.bin"), disk.span(progAddress(1, 3), 256));
}

TEST_P(ProgDisk, RunsFromAFolderWithAUtf8Name) {
    if (host::hostConventions().codePage != host::CodePage::Utf8)
        GTEST_SKIP() << "Windows programs take paths in the ANSI code page, not UTF-8; "
                        "tests/windows/progdisk_test.cpp tests the Windows rule";
    // 日本語 read as code page 932 would end in a lead byte that swallows
    // the slash after it.
    const fs::path folder = dir / kNihongo;
    const fs::path copy = install(folder, kDisuku);
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {194, progAddress(2, 2), 2, 512}});
    const std::string imageName = kDisuku + (GetParam().kind == Kind::D88 ? ".D88" : ".bin");
    writeFile(folder / imageName, image(disk));
    const RunResult r = runProgram(copy.string(), {(folder / imageName).string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listTree(folder), (std::vector<std::string>{"file2zip/", "file2zip/file_01.bin", "file2zip/file_c2.bin",
                                                          kDisuku, imageName}));
    EXPECT_EQ(readFile(folder / "file2zip" / "file_c2.bin"), disk.span(progAddress(2, 2), 512));
    const RunResult usage = runProgram(copy.string(), {}, dir.path());
    EXPECT_EQ(usage.out, "usage: " + kDisuku + " [program disk image]\n");
}

TEST_P(ProgDisk, AFileThatCannotBeCreatedIsSkipped) {
    // Root writes into read-only folders, so the name is taken by a folder.
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {10, progAddress(2, 1), 1, 256},
                                       {11, progAddress(3, 1), 1, 256}});
    fs::create_directories(outDir / "file_0a.bin");
    const RunResult r = run(disk);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(written(), (std::vector<std::string>{"file_01.bin", "file_0a.bin/", "file_0b.bin"}));
    EXPECT_EQ(output("file_0b.bin"), disk.span(progAddress(3, 1), 256));
}

TEST_P(ProgDisk, AnOutputFolderThatCannotBeMadeFailsEachFile) {
    writeFile(outDir, std::string("a file, not a folder"));
    const RunResult r = run(diskWith({{1, progAddress(1, 1), 1, 256}}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(toString(readFile(outDir)), "a file, not a folder");
}

TEST_P(ProgDisk, AFileCutShortByAFailedWriteStays) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "failed write cannot be made";
    RunOptions options;
    options.fileSizeLimit = 1000;
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {2, progAddress(2, 1), 4, 1024}});
    // The image is written before the limit applies; the program only reads it.
    const RunResult r = run(disk, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(output("file_01.bin"), disk.span(progAddress(1, 1), 256));
    EXPECT_EQ(output("file_02.bin"), disk.span(progAddress(2, 1), 1000));
}

TEST_P(ProgDisk, APathThatWouldNotFitIsNeverCut) {
    // folder + "file2zip/" + "file_01.bin": 259 bytes are written, 260 are not.
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {2, progAddress(1, 2), 1, 256}});
    writeFile(dir / GetParam().imageName, image(disk));
    const std::string base = fs::canonical(dir.path()).string() + "/";
    for (const std::size_t total : {259u, 260u}) {
        const std::size_t pad = total - base.size() - 20;
        const fs::path folder = base + std::string(pad / 2, 'a') + "/" + std::string(pad - pad / 2 - 2, 'b') + "/";
        ASSERT_EQ(folder.string().size() + 20, total);
        const fs::path copy = install(folder);
        const RunResult r = runProgram(copy.string(), {(dir / GetParam().imageName).string()}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << total;
        EXPECT_EQ(r.out, "") << total;
        const std::vector<std::string> files =
            total == 259 ? std::vector<std::string>{"file_01.bin", "file_02.bin"} : std::vector<std::string>{};
        EXPECT_EQ(listTree(folder / "file2zip"), files) << total;
        fs::remove_all(fs::path(base) / std::string(pad / 2, 'a'));
    }
}

TEST_P(ProgDisk, AFolderTooLongForItsPathsIsNotCutEither) {
    if (!kLongProgramPathsSupported)
        GTEST_SKIP() << "Windows cannot start a program from a path longer than MAX_PATH (260), so the case does not "
                        "arise there";
    // The executable's own folder is longer than 259 bytes: a cut folder
    // would be some other folder, so nothing is made and nothing written.
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}});
    writeFile(dir / GetParam().imageName, image(disk));
    const fs::path folder = dir / "deep" / std::string(150, 'a') / std::string(150, 'b');
    const fs::path copy = install(folder);
    const RunResult r = runProgram(copy.string(), {(dir / GetParam().imageName).string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    const std::string a = std::string(150, 'a') + "/";
    const std::string b = std::string(150, 'b') + "/";
    EXPECT_EQ(listTree(dir / "deep"), (std::vector<std::string>{a, a + b, a + b + "progdisk"}));
}

TEST(ProgDiskCommandLine, UsageNamesTheExecutableAndWritesNothing) {
    ScratchDir dir("progdisk");
    for (const std::string name : {"progdisk", "pd-copy"}) {
        const fs::path copy = install(dir / "bin", name);
        RunOptions options;
        options.argv0 = "something-else";
        const RunResult r = runProgram(copy.string(), {}, dir.path(), options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "usage: " + name + " [program disk image]\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"bin/", "bin/pd-copy", "bin/progdisk"}));
}

struct FailureCase {
    std::string name;
    std::string imageName;
    std::optional<Bytes> image;  // none: no file
    std::string out;
};

TEST(ProgDiskFailures, ImageOrDirectoryCannotBeRead) {
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}});
    D88Disk noTrack0 = disk.toD88Disk({0});
    D88Disk noSector8 = disk.toD88Disk();
    auto& track0 = noSector8.tracks[0].sectors;
    track0.erase(std::find_if(track0.begin(), track0.end(), [](const D88Sector& s) { return s.r == 8; }));
    D88Disk shortSector8 = disk.toD88Disk();
    for (auto& s : shortSector8.tracks[0].sectors)
        if (s.r == 8) s.data.resize(1023);
    const std::vector<FailureCase> cases = {
        {"missing image", "nosuch.d88", std::nullopt, "nosuch.d88 couldn't open.\n"},
        {"missing, name with %", "100%s.img", std::nullopt, "100%s.img couldn't open.\n"},
        {"raw of no known size", "prog.img", Bytes(kProgRawSize - 1, 0), "prog.img couldn't open.\n"},
        {"D88 shorter than its header", "prog.d88", Bytes(687, 0), "prog.d88 couldn't open.\n"},
        {"raw of 256-byte sectors", "prog.img", Bytes(327680, 0), ""},
        {"raw of 26 x 256-byte sectors", "prog.img", Bytes(1025024, 0), ""},
        {"raw of 512-byte sectors", "prog.img", Bytes(1182720, 0), ""},
        {"D88 without track 0", "prog.d88", buildD88Disk(noTrack0), ""},
        {"D88 without sector 8", "prog.d88", buildD88Disk(noSector8), ""},
        {"D88 with a short sector 8", "prog.d88", buildD88Disk(shortSector8), ""},
        {"D88 image named as raw", "prog.img", disk.d88(), "prog.img couldn't open.\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir("progdisk");
        install(dir / "bin");
        if (c.image) writeFile(dir / c.imageName, *c.image);
        const RunResult r = runProgram((dir / "bin" / "progdisk").string(), {c.imageName}, dir.path());
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        // The output folder is made before the image is opened, and stays empty.
        std::vector<std::string> tree = {"bin/", "bin/file2zip/", "bin/progdisk"};
        if (c.image) tree.push_back(c.imageName);
        std::sort(tree.begin(), tree.end());
        EXPECT_EQ(listTree(dir.path()), tree) << c.name;
    }
}

// A raw image that lies in file2zip under the name of an entry's file: that
// entry is not written, the image stays whole for the entries after it.
TEST(ProgDiskImage, TheImageByItsOwnNameIsNeverAnOutput) {
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}, {2, progAddress(1, 2), 1, 256}});
    ScratchDir dir("progdisk");
    const fs::path copy = install(dir / "bin");
    const fs::path out = dir / "bin" / "file2zip";
    fs::create_directories(out);
    writeFile(out / "file_01.bin", disk.raw());
    const RunResult r = runProgram(copy.string(), {"bin/file2zip/file_01.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(out / "file_01.bin"), disk.raw());
    EXPECT_EQ(readFile(out / "file_02.bin"), disk.span(progAddress(1, 2), 256));
    EXPECT_EQ(listTree(out), (std::vector<std::string>{"file_01.bin", "file_02.bin"}));
}

TEST(ProgDiskKinds, D88NamesInAnyCase) {
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 1, 256}});
    for (const std::string name : {"GAME.D88", "game.88D", "game.88d"}) {
        ScratchDir dir("progdisk");
        const fs::path copy = install(dir / "bin");
        writeFile(dir / name, disk.d88());
        const RunResult r = runProgram(copy.string(), {name, "ignored.d88"}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << name;
        EXPECT_EQ(readFile(dir / "bin" / "file2zip" / "file_01.bin"), disk.span(progAddress(1, 1), 256)) << name;
    }
}

TEST(ProgDiskKinds, D88IsReadFromItsFirstDiskAndTracksFoundByR) {
    // Sector IDs with other c, h and n still match by r; a second disk is never read.
    const ProgramDisk disk = diskWith({{1, progAddress(1, 1), 2, 512}});
    D88Disk first = disk.toD88Disk();
    for (auto& s : first.tracks[1].sectors) {
        s.c = 77;
        s.n = 2;
    }
    D88Disk second = ProgramDisk().toD88Disk();
    ScratchDir dir("progdisk");
    const fs::path copy = install(dir / "bin");
    writeFile(dir / "two.d88", buildD88({first, second}));
    const RunResult r = runProgram(copy.string(), {"two.d88"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(dir / "bin" / "file2zip" / "file_01.bin"), disk.span(progAddress(1, 1), 512));
}

}  // namespace
