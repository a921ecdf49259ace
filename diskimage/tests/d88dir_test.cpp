// End-to-end tests of d88dir: the built program runs in a scratch folder;
// its standard output, standard error, exit code and files are compared
// byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "d88dir.h"
#include "d88image.h"
#include "datadisk.h"
#include "files.h"
#include "host/paths.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

const std::string kProgram = D88DIR_PATH;
const std::string kImage = "disk.d88";

RunResult runOn(const ScratchDir& dir, const Bytes& image) {
    writeFile(dir / kImage, image);
    return runProgram(kProgram, {kImage}, dir.path());
}

std::string line(const std::string& name, const char* rest) {
    std::string padded = name;
    padded.resize(std::max<std::size_t>(12, name.size()), ' ');
    return padded + "  " + rest + "\n";
}

// The files in the folder besides the image.
std::vector<std::string> written(const ScratchDir& dir) {
    auto names = listTree(dir.path());
    std::erase(names, kImage);
    return names;
}

DataDiskFile file(const std::string& name, int start, int end) {
    return {name, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end),
            patternFile(start, end - start + 1)};
}

TEST(D88DirCommandLine, WrongNumberOfArgumentsGivesUsage) {
    ScratchDir dir;
    RunOptions options;
    options.argv0 = "d88dir";
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        RunResult r = runProgram(kProgram, args, dir.path(), options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Usage: d88dir [d88file]\n");
    }
    EXPECT_TRUE(listTree(dir.path()).empty());
}

TEST(D88DirCommandLine, ImageThatCannotBeOpened) {
    ScratchDir dir;
    RunResult r = runProgram(kProgram, {"missing.d88"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC"
              "\x82\xB9\x82\xF1\n");
}

TEST(D88DirCommandLine, ImagesWithoutADiskGiveNothing) {
    for (const Bytes& image : {Bytes{}, Bytes(687, 0x41)}) {
        ScratchDir dir;
        RunResult r = runOn(dir, image);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(written(dir).empty());
    }
}

TEST(D88Dir, ListsAndWritesTheFilesOfOneDisk) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("PROG", 10, 25), {}, file("AB", 30, 30)};
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, line("PROG", "TRACK:01 SECTOR:02 SIZE:2000") + line("AB", "TRACK:03 SECTOR:04 SIZE:0200"));
    EXPECT_EQ(written(dir), (std::vector<std::string>{"AB", "PROG"}));
    EXPECT_EQ(readFile(dir / "PROG"), patternFile(10, 16));
    EXPECT_EQ(readFile(dir / "AB"), patternFile(30, 1));
}

TEST(D88Dir, NameRules) {
    struct Case {
        const char* what;
        std::vector<std::string> names;   // consecutive entries
        std::vector<std::string> listed;  // names as listed
        std::vector<std::string> files;   // files left in the folder
    };
    std::vector<Case> cases = {
        {"space ends a name", {"AB C", "ABCD"}, {"AB", "ABCD"}, {"AB", "ABCD"}},
        {"NUL ends a name", {std::string("X\0YZ", 4)}, {"X"}, {"X"}},
        {"leading space before any name", {" ABC"}, {"_"}, {"_"}},
        {"leading space after a name", {"A", " ABC"}, {"A", ""}, {"A"}},
        {"COM1 twice", {"COM1", "COM1"}, {"_OM1", "_OM1_"}, {"_OM1", "_OM1_"}},
        {"three DATA", {"DATA", "DATA", "DATA"}, {"DATA", "DATA_", "DATA"}, {"DATA", "DATA_"}},
        {"slash is refused", {"A/B", "A/"}, {"A/B", "A/"}, {}},
        {"dot names", {".", ".."}, {".", ".."}, {}},
    };
    // Windows: "com1" is a device and is not written.
    if (host::hostConventions().deviceNames) {
        cases.push_back({"COM rule", {"COMX", "com1", "CO", "COM"}, {"_OMX", "com1", "CO", "_OM"}, {"CO", "_OM", "_OMX"}});
    } else {
        cases.push_back(
            {"COM rule", {"COMX", "com1", "CO", "COM"}, {"_OMX", "com1", "CO", "_OM"}, {"CO", "_OM", "_OMX", "com1"}});
    }
    // Windows: names that differ in case only are one file.
    if (kNamesIgnoreCase) {
        cases.push_back({"case-insensitive", {"data", "DATA"}, {"data", "DATA"}, {"data"}});
    } else {
        cases.push_back({"case-sensitive", {"data", "DATA"}, {"data", "DATA"}, {"DATA", "data"}});
    }
    // Where a backslash is no separator the bytes are written as they are;
    // Windows' code page 932 rule: tests/windows/d88dir_test.cpp.
    if (!host::isSeparator(host::hostConventions(), '\\')) {
        cases.push_back({"Shift-JIS bytes", {"\x83\x5C\x83\x41"}, {"\x83\x5C\x83\x41"}, {"\x83\x5C\x83\x41"}});
    }
    for (const auto& c : cases) {
        ScratchDir dir;
        DataDisk layout;
        std::string expected;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            int start = 20 + static_cast<int>(i);
            layout.files.push_back(file(c.names[i], start, start));
            expected += line(c.listed[i], (start == 20   ? "TRACK:02 SECTOR:03 SIZE:0200"
                                           : start == 21 ? "TRACK:02 SECTOR:04 SIZE:0200"
                                           : start == 22 ? "TRACK:02 SECTOR:05 SIZE:0200"
                                                         : "TRACK:02 SECTOR:06 SIZE:0200"));
        }
        RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.out, expected) << c.what;
        EXPECT_EQ(written(dir), c.files) << c.what;
    }
}

TEST(D88Dir, LaterFileOfTheSameNameReplacesTheEarlier) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("DATA", 20, 21), file("DATA", 22, 22), file("DATA", 23, 23)};
    runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(readFile(dir / "DATA"), patternFile(23, 1));
    EXPECT_EQ(readFile(dir / "DATA_"), patternFile(22, 1));
}

TEST(D88Dir, SizesOfZeroOrLessAreListedButNotWritten) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {{"ZERO", 20, 19, {}}, {"NEG", 20, 18, {}}, {"BIG", 1, 0, {}}};
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.out, line("ZERO", "TRACK:02 SECTOR:03 SIZE:0000") + line("NEG", "TRACK:02 SECTOR:03 SIZE:fffffe00") +
                         line("BIG", "TRACK:00 SECTOR:02 SIZE:0000"));
    EXPECT_TRUE(written(dir).empty());
}

TEST(D88Dir, RunOfSectorsCrossesTracksAndHeads) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("SPAN", 17, 19)};  // track 1 sector 9, then track 2 sectors 1-2
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.out, line("SPAN", "TRACK:01 SECTOR:09 SIZE:0600"));
    EXPECT_EQ(readFile(dir / "SPAN"), patternFile(17, 3));
}

TEST(D88Dir, SectorsStoredInAnyOrder) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("ALL", 0, 35)};
    D88Disk disk = makeDataDisk(layout);
    for (auto& [index, track] : disk.tracks) std::reverse(track.sectors.begin(), track.sectors.end());
    runOn(dir, buildD88({disk}));
    Bytes expected = readFile(dir / "ALL");
    Bytes direct = patternFile(0, 36);
    // The directory lies in sectors 6-9; the file there reads the directory.
    std::copy_n(dataDirectory(layout.files).begin(), 2048, direct.begin() + 6 * 512);
    EXPECT_EQ(expected, direct);
}

TEST(D88Dir, EarlyStopWritesTheFullSizeWithAZeroTail) {
    ScratchDir dir;
    DataDisk layout;
    // A large file first fills the shared buffer; the second stops early.
    layout.files = {file("FULL", 20, 29), file("CUT", 40, 44)};
    D88Disk disk = makeDataDisk(layout);
    auto& track4 = disk.tracks[4].sectors;  // logical sectors 36-44
    track4.erase(track4.begin() + 6);      // logical sector 42
    RunResult r = runOn(dir, buildD88({disk}));
    EXPECT_EQ(r.out, line("FULL", "TRACK:02 SECTOR:03 SIZE:1400") + line("CUT", "TRACK:04 SECTOR:05 SIZE:0a00"));
    Bytes expected = patternFile(40, 2);
    expected.resize(5 * 512, 0);
    EXPECT_EQ(readFile(dir / "CUT"), expected);
}

TEST(D88Dir, UnreadableFirstSectorWritesNoFile) {
    ScratchDir dir;
    writeFile(dir / "GONE", std::string("kept"));
    DataDisk layout;
    layout.files = {file("GONE", 40, 41), file("NEXT", 50, 50), file("FAR", 9000, 9001)};
    D88Disk disk = makeDataDisk(layout);
    disk.tracks[4].sectors[4].data.resize(511);  // logical sector 40 is short
    RunResult r = runOn(dir, buildD88({disk}));
    EXPECT_EQ(r.out, line("GONE", "TRACK:04 SECTOR:05 SIZE:0400") + line("NEXT", "TRACK:05 SECTOR:06 SIZE:0200") +
                         line("FAR", "TRACK:3e8 SECTOR:01 SIZE:0400"));
    EXPECT_EQ(readFile(dir / "GONE"), toBytes("kept"));
    EXPECT_EQ(written(dir), (std::vector<std::string>{"GONE", "NEXT"}));
}

TEST(D88Dir, NameTakenByAFolderIsSkipped) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "TAKEN");
    DataDisk layout;
    layout.files = {file("TAKEN", 20, 20), file("FREE", 21, 21)};
    layout.files[0].name = "TAKE";
    std::filesystem::rename(dir / "TAKEN", dir / "TAKE");
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, line("TAKE", "TRACK:02 SECTOR:03 SIZE:0200") + line("FREE", "TRACK:02 SECTOR:04 SIZE:0200"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "TAKE"));
    EXPECT_EQ(readFile(dir / "FREE"), patternFile(21, 1));
}

TEST(D88Dir, EntryLargerThanOneDiskIsWrittenWhole) {
    ScratchDir dir;
    DataDisk layout;
    layout.cylinders = 82;  // 1,476 logical sectors: more than the 1,440 of a disk
    layout.files = {file("HUGE", 0, 1475)};
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.out, line("HUGE", "TRACK:00 SECTOR:01 SIZE:b8800"));
    Bytes got = readFile(dir / "HUGE");
    ASSERT_EQ(got.size(), 1476u * 512);
    Bytes expected = patternFile(0, 1476);
    std::copy_n(dataDirectory(layout.files).begin(), 2048, expected.begin() + 6 * 512);
    EXPECT_EQ(got, expected);
}

TEST(D88Dir, TwoDisksAreWalkedInOrderAndShareTheDuplicateRule) {
    ScratchDir dir;
    DataDisk a, b;
    a.files = {file("ONE", 20, 20), file("SAME", 21, 21), file("LAST", 22, 22)};
    b.files = {file("LAST", 30, 30), file("SAME", 31, 32)};
    RunResult r = runOn(dir, buildD88({makeDataDisk(a), makeDataDisk(b)}));
    EXPECT_EQ(r.out, line("ONE", "TRACK:02 SECTOR:03 SIZE:0200") + line("SAME", "TRACK:02 SECTOR:04 SIZE:0200") +
                         line("LAST", "TRACK:02 SECTOR:05 SIZE:0200") + line("LAST_", "TRACK:03 SECTOR:04 SIZE:0200") +
                         line("SAME", "TRACK:03 SECTOR:05 SIZE:0400"));
    EXPECT_EQ(readFile(dir / "SAME"), patternFile(31, 2));
    EXPECT_EQ(readFile(dir / "LAST"), patternFile(22, 1));
    EXPECT_EQ(readFile(dir / "LAST_"), patternFile(30, 1));
}

TEST(D88Dir, DirectoryCutShortListsOnlyWhatWasRead) {
    ScratchDir dir;
    DataDisk a, b;
    // 200 entries reach into the directory's fourth sector (entries 192-255).
    for (int i = 0; i < 200; ++i) {
        char name[5];
        std::snprintf(name, sizeof name, "A%03d", i);
        a.files.push_back(file(name, 20, 20));
    }
    b.files = {file("B", 21, 21)};
    D88Disk second = makeDataDisk(b);
    second.tracks.erase(1);  // the fourth directory sector, track 1 sector 1
    RunResult r = runOn(dir, buildD88({makeDataDisk(a), second}));
    EXPECT_EQ(r.exitCode, 0);
    const std::string out = r.out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 201);
    EXPECT_TRUE(out.ends_with(line("A199", "TRACK:02 SECTOR:03 SIZE:0200") + line("B", "TRACK:02 SECTOR:04 SIZE:0200")));
}

TEST(D88Dir, DirectoryUnreadableListsNothingForThatDisk) {
    ScratchDir dir;
    DataDisk a;
    a.files = {file("A", 20, 20)};
    D88Disk second = makeDataDisk(a);
    second.tracks.erase(0);
    RunResult r = runOn(dir, buildD88({makeDataDisk(a), second}));
    EXPECT_EQ(r.out, line("A", "TRACK:02 SECTOR:03 SIZE:0200"));
}

// Images from other projects (tests/data/real/PROVENANCE.md), none in the
// game's geometry: nothing is listed or written.
void expectListsNothing(const std::filesystem::path& image) {
    ScratchDir dir;
    RunResult r = runProgram(kProgram, {image.string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << image;
    EXPECT_EQ(r.out, "") << image;
    EXPECT_EQ(r.err, "") << image;
    EXPECT_TRUE(listTree(dir.path()).empty()) << image;
}

// In-process: extractFile reports a file it did not write in full, which
// the program takes as it takes one it did not write at all (no message,
// the walk goes on).
TEST(D88DirExtractFile, ReportsAFileNotWrittenInFull) {
    if (!kCanMakeSymlinks || !std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "needs a link to a device that is always full (/dev/full), which this host lacks";
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("FULL", 20, 20), file("GOOD", 21, 21)};
    writeFile(dir / kImage, buildD88({makeDataDisk(layout)}));
    std::filesystem::create_symlink("/dev/full", dir / "FULL");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    D88Image image;
    ASSERT_TRUE(image.open(kImage.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    image.setSectorRange(1, kDataSectorsPerTrack);
    d88dir::DirectoryExtractor extractor(image);
    // Logical sectors 20 and 21: track 2 (cylinder 1, head 0), sectors 3 and 4.
    const bool full = extractor.extractFile("FULL", 2, 1, 0, 3, kDataSectorSize);
    const bool good = extractor.extractFile("GOOD", 2, 1, 0, 4, kDataSectorSize);
    const bool refused = extractor.extractFile("A/B", 2, 1, 0, 4, kDataSectorSize);
    const bool empty = extractor.extractFile("NONE", 2, 1, 0, 4, 0);
    std::filesystem::current_path(before);
    EXPECT_FALSE(full);
    EXPECT_TRUE(good);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(empty);
    EXPECT_EQ(readFile(dir / "GOOD"), patternFile(21, 1));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "FULL"));
    EXPECT_FALSE(std::filesystem::exists(dir / "A"));
    EXPECT_FALSE(std::filesystem::exists(dir / "NONE"));
}

TEST(D88Dir, ForeignImagesListNothing) {
    const std::filesystem::path real = KIT_REAL_TESTDATA;
    for (const char* name :
         {"hubasic-format-2d.d88", "legacy89-test.d88", "derived-two-disk.d88", "derived-hubasic-flat.2d"}) {
        ASSERT_TRUE(std::filesystem::is_regular_file(real / name)) << name << " is missing from " << real;
        expectListsNothing(real / name);
    }
}

TEST(D88Dir, ForeignFat12DumpListsNothing) {
    const std::filesystem::path image = std::filesystem::path(KIT_SHARED_TESTDATA) / "fat12-720k-blank.img";
    if (!std::filesystem::is_regular_file(image))
        GTEST_SKIP() << "fat12-720k-blank.img (GPL repository, Windows boot sector) is not kept in the repository, "
                        "and is not in " << KIT_SHARED_TESTDATA;
    expectListsNothing(image);
}

}  // namespace
