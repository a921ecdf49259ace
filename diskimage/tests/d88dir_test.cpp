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
    // Windows: names that differ in case only are one file; the later
    // entry's new file takes its place, under the later entry's name.
    if (kNamesIgnoreCase) {
        cases.push_back({"case-insensitive", {"data", "DATA"}, {"data", "DATA"}, {"DATA"}});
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

// An entry larger than one disk is cut to one whole disk, the file buffer:
// the listing shows the directory's size, the file holds the first 737,280
// bytes of the run.
TEST(D88Dir, EntryLargerThanOneDiskIsCutToOneDisk) {
    ScratchDir dir;
    DataDisk layout;
    layout.cylinders = 82;  // 1,476 logical sectors: more than the 1,440 of a disk
    layout.files = {file("HUGE", 0, 1475), file("NEXT", 1470, 1470)};
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, line("HUGE", "TRACK:00 SECTOR:01 SIZE:b8800") + line("NEXT", "TRACK:a3 SECTOR:04 SIZE:0200"));
    Bytes expected = patternFile(0, 1440);
    std::copy_n(dataDirectory(layout.files).begin(), 2048, expected.begin() + 6 * 512);
    EXPECT_EQ(readFile(dir / "HUGE"), expected);
    EXPECT_EQ(readFile(dir / "NEXT"), patternFile(1470, 1));
}

// The run writes at most four whole disks for each disk header, or four
// times the image's size where that is more; the file that would pass the
// bound and every later one are listed but not written, which is said once.
TEST(D88Dir, FilesPastTheBoundAreListedButNotWritten) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("ONE", 0, 1439), file("TWO", 0, 1439), file("THRE", 0, 1439), file("FOUR", 0, 1439),
                    file("FIVE", 0, 1439), file("SMAL", 20, 20)};
    const Bytes image = buildD88({makeDataDisk(layout)});
    // One disk header: 4 x 737,280 = 2,949,120 bytes, but the image's own
    // 761,008 bytes, four times, are more.
    ASSERT_EQ(image.size(), 761008u);
    RunResult r = runOn(dir, image);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "d88dir: bound of 3044032 bytes reached, no further files written\n");
    std::string listing;
    for (const char* name : {"ONE", "TWO", "THRE", "FOUR", "FIVE"})
        listing += line(name, "TRACK:00 SECTOR:01 SIZE:b4000");
    EXPECT_EQ(r.out, listing + line("SMAL", "TRACK:02 SECTOR:03 SIZE:0200"));
    EXPECT_EQ(written(dir), (std::vector<std::string>{"FOUR", "ONE", "THRE", "TWO"}));
    Bytes whole = patternFile(0, 1440);
    std::copy_n(dataDirectory(layout.files).begin(), 2048, whole.begin() + 6 * 512);
    for (const char* name : {"ONE", "TWO", "THRE", "FOUR"}) EXPECT_EQ(readFile(dir / name), whole) << name;
}

TEST(D88Dir, OutputBound) {
    EXPECT_EQ(d88dir::outputBound(0, 0), 0);
    EXPECT_EQ(d88dir::outputBound(1, 3328), 4 * 737280);
    EXPECT_EQ(d88dir::outputBound(64, 46672), 64 * 4 * 737280);
    EXPECT_EQ(d88dir::outputBound(1, 761008), 4 * 761008);
    EXPECT_EQ(d88dir::outputBound(2, std::uint64_t{1} << 40), 4 * std::int64_t{INT32_MAX});
}

// An entry whose name is the image itself, by its own name or through a
// link, is a file that cannot be created: listed, nothing written, and the
// image is still whole for the entries after it.
TEST(D88Dir, TheImageItselfIsNeverAnOutput) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("DISK", 20, 20), file("NEXT", 21, 23)};
    const Bytes image = buildD88({makeDataDisk(layout)});
    writeFile(dir / "DISK", image);
    RunResult r = runProgram(kProgram, {"DISK"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, line("DISK", "TRACK:02 SECTOR:03 SIZE:0200") + line("NEXT", "TRACK:02 SECTOR:04 SIZE:0600"));
    EXPECT_EQ(readFile(dir / "DISK"), image);
    EXPECT_EQ(readFile(dir / "NEXT"), patternFile(21, 3));
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"DISK", "NEXT"}));
}

// Where the host cannot make one kind of link, the name is an ordinary
// entry's and is written.
TEST(D88Dir, TheImageThroughALinkIsNeverAnOutput) {
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("SOFT", 20, 20), file("HARD", 21, 21), file("NEXT", 22, 22)};
    const Bytes image = buildD88({makeDataDisk(layout)});
    writeFile(dir / kImage, image);
    std::error_code linked;
    std::filesystem::create_hard_link(dir / kImage, dir / "HARD", linked);
    if (kCanMakeSymlinks) std::filesystem::create_symlink(kImage, dir / "SOFT");
    if (linked && !kCanMakeSymlinks)
        GTEST_SKIP() << "this host can make neither a symbolic link nor a hard link here: " << linked.message();
    RunResult r = runProgram(kProgram, {kImage}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, line("SOFT", "TRACK:02 SECTOR:03 SIZE:0200") + line("HARD", "TRACK:02 SECTOR:04 SIZE:0200") +
                         line("NEXT", "TRACK:02 SECTOR:05 SIZE:0200"));
    EXPECT_EQ(readFile(dir / kImage), image);
    if (kCanMakeSymlinks) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "SOFT"));
    } else {
        EXPECT_EQ(readFile(dir / "SOFT"), patternFile(20, 1));
    }
    if (!linked) {
        EXPECT_TRUE(std::filesystem::equivalent(dir / "HARD", dir / kImage));
    } else {
        EXPECT_EQ(readFile(dir / "HARD"), patternFile(21, 1));
    }
    EXPECT_EQ(readFile(dir / "NEXT"), patternFile(22, 1));
}

// An output name taken by a link is replaced by a new file: the link's
// target, inside the folder or outside it, keeps its bytes, as does a hard
// link's other name; a link to a folder leaves the folder alone.
TEST(D88Dir, LinksAtOutputNamesAreReplacedNotWrittenThrough) {
    ScratchDir dir, elsewhere;
    writeFile(elsewhere / "target", std::string("outside"));
    std::filesystem::create_directory(elsewhere / "folder");
    writeFile(dir / "inside", std::string("inside"));
    writeFile(dir / "other", std::string("other name"));
    std::error_code linked;
    std::filesystem::create_hard_link(dir / "other", dir / "HARD", linked);
    if (kCanMakeSymlinks) {
        std::filesystem::create_symlink(elsewhere / "target", dir / "OUT");
        std::filesystem::create_symlink("inside", dir / "IN");
        std::filesystem::create_symlink("nowhere", dir / "GONE");
        std::filesystem::create_directory_symlink(elsewhere / "folder", dir / "DIR");
    }
    if (linked && !kCanMakeSymlinks)
        GTEST_SKIP() << "this host can make neither a symbolic link nor a hard link here: " << linked.message();

    DataDisk layout;
    layout.files = {file("OUT", 20, 20), file("IN", 21, 21), file("GONE", 22, 22), file("DIR", 23, 23),
                    file("HARD", 24, 24)};
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    int sector = 20;
    for (const char* name : {"OUT", "IN", "GONE", "DIR", "HARD"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(readFile(dir / name), patternFile(sector++, 1)) << name;
    }
    EXPECT_EQ(toString(readFile(elsewhere / "target")), "outside");
    EXPECT_EQ(toString(readFile(dir / "inside")), "inside");
    EXPECT_EQ(toString(readFile(dir / "other")), "other name");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ(listTree(elsewhere.path()), (std::vector<std::string>{"folder/", "target"}));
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
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "this host cannot limit the size of the files a process writes, so no write fails part-way";
    ScratchDir dir;
    DataDisk layout;
    layout.files = {file("FULL", 20, 21), file("GOOD", 22, 22)};
    writeFile(dir / kImage, buildD88({makeDataDisk(layout)}));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    D88Image image;
    ASSERT_TRUE(image.open(kImage.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    image.setSectorRange(1, kDataSectorsPerTrack);
    d88dir::DirectoryExtractor extractor(image);
    // Logical sectors 20 to 22: track 2 (cylinder 1, head 0), sectors 3 to 5.
    bool full = true;
    {
        FileSizeLimitHere limit(700);
        full = extractor.extractFile("FULL", 2, 1, 0, 3, 2 * kDataSectorSize);
    }
    const bool good = extractor.extractFile("GOOD", 2, 1, 0, 5, kDataSectorSize);
    const bool refused = extractor.extractFile("A/B", 2, 1, 0, 4, kDataSectorSize);
    const bool empty = extractor.extractFile("NONE", 2, 1, 0, 4, 0);
    const bool itself = extractor.extractFile(kImage, 2, 1, 0, 4, kDataSectorSize);
    std::filesystem::current_path(before);
    EXPECT_FALSE(full);
    EXPECT_TRUE(good);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(itself);
    const Bytes both = patternFile(20, 2);
    EXPECT_EQ(readFile(dir / "FULL"), Bytes(both.begin(), both.begin() + 700));
    EXPECT_EQ(readFile(dir / "GOOD"), patternFile(22, 1));
    EXPECT_EQ(readFile(dir / kImage), buildD88({makeDataDisk(layout)}));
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
