// d88dir against faults. The program's rules: an output file that cannot
// be created is listed and skipped, one the disk cannot hold stays as far as
// it was written; the walk goes on and the exit code stays 0. An image that
// cannot be opened or read gives the Shift-JIS message and exit code 1. An
// image that claims more than its disks can hold is cut short (exit code 2).
#include <cstdio>

#include "bytes.h"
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

// A named pipe at an output name is replaced by the file, never opened:
// opening it for writing would wait for a reader for ever.
TEST(D88DirFaults, ANamedPipeAtAnOutputNameIsReplaced) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    ScratchDir dir;
    Disk disk;
    writeFile(dir / "disk.d88", disk.image);
    makeFifo(dir / "PROG");
    RunResult r = run(dir, {"disk.d88"});
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kListing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir / "PROG"), disk.prog);
    EXPECT_EQ(readFile(dir / "AB"), disk.ab);
}

// Output bombs: images whose directories claim far more than their disks
// hold. Every entry is cut to one whole disk (737,280 bytes), and the run
// writes at most four whole disks for each disk header (or four times the
// image's size, where that is more); past that no file is written, which
// is said once, and the exit code is 2.

constexpr std::size_t kWholeDisk = 737280;
constexpr std::size_t kSectorRecord = kD88SectorHeaderSize + kDataSectorSize;

std::string bombLine(const std::string& name) {
    return name + std::string(12 - name.size(), ' ') + "  TRACK:00 SECTOR:01 SIZE:1fffe00\n";
}

// What a file of logical sectors 0 to 65,534 holds when only sector 0 is
// there (and what the file-size limit lets through).
Bytes firstSectorThenZeros(const Bytes& sector, std::size_t limit) {
    Bytes bytes = sector;
    bytes.resize(std::min(kWholeDisk, limit), 0);
    return bytes;
}

// 256 entries of 65,535 sectors each in a 3,328-byte image: track 0 holds
// sector 1 and the directory's sectors 7 to 9, track 1 its sector 1.
TEST(D88DirFaults, EntriesClaimingFarMoreThanTheImageHoldsAreBounded) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    std::vector<DataDiskFile> entries;
    for (int i = 0; i < 256; ++i) {
        char name[5];
        std::snprintf(name, sizeof name, "F%03d", i);
        entries.push_back({name, 0, 65534, {}});
    }
    const Bytes directory = dataDirectory(entries);
    const Bytes first = patternFile(0, 1);
    auto part = [&](int k) { return Bytes(directory.begin() + k * 512, directory.begin() + (k + 1) * 512); };
    D88Disk disk;
    disk.tracks[0].sectors = {makeSector(0, 0, 1, 2, first), makeSector(0, 0, 7, 2, part(0)),
                              makeSector(0, 0, 8, 2, part(1)), makeSector(0, 0, 9, 2, part(2))};
    disk.tracks[1].sectors = {makeSector(0, 1, 1, 2, part(3))};
    const Bytes image = buildD88({disk});
    ASSERT_EQ(image.size(), 3328u);

    ScratchDir dir;
    writeFile(dir / "bomb.d88", image);
    RunOptions o;
    o.fileSizeLimit = 1 << 20;
    RunResult r = run(dir, {"bomb.d88"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "d88dir: bound of 2949120 bytes reached, no further files written\n");
    std::string listing;
    for (const auto& e : entries) listing += bombLine(e.name);
    EXPECT_EQ(r.out, listing);
    // Four whole disks fit the bound exactly; the fifth file does not.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"F000", "F001", "F002", "F003", "bomb.d88"}));
    for (const char* name : {"F000", "F001", "F002", "F003"})
        EXPECT_EQ(readFile(dir / name), firstSectorThenZeros(first, kWholeDisk)) << name;
    EXPECT_EQ(readFile(dir / "bomb.d88"), image);
}

// 64 disk headers: the first disk holds the sectors, the 63 bare headers
// after it point back at them. Each disk's track 0 starts at a sector 1 of
// its own (the walk goes on over the later disks' sectors 1 to the shared
// directory), so each file shows which disk wrote it last. The directory:
// E0 to E6 and E0 again, 65,535 sectors each; from the second disk on the
// first entry is E0_ (it follows E0). 256 files fit the bound: disks 0 to
// 31; disk 32 writes nothing, nor does any later one.
TEST(D88DirFaults, DiskHeadersPointingBackAtTheFirstDiskAreBounded) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    std::vector<DataDiskFile> entries;
    for (const char* name : {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E0"}) entries.push_back({name, 0, 65534, {}});
    const Bytes directory = dataDirectory(entries);

    constexpr int kDisks = 64;
    Bytes image(kD88HeaderSize, 0);
    auto putSector = [&](int h, int r, const Bytes& data) {
        std::uint8_t header[kD88SectorHeaderSize] = {0, static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(r), 2};
        kit::putLe16(header + 4, 65535);  // never the count of a position these walks reach
        kit::putLe16(header + 0x0E, kDataSectorSize);
        image.insert(image.end(), header, header + kD88SectorHeaderSize);
        image.insert(image.end(), data.begin(), data.end());
    };
    for (int d = 0; d < kDisks; ++d) putSector(0, 1, patternFile(d, 1));
    for (int k = 0; k < 3; ++k)
        putSector(0, 7 + k, Bytes(directory.begin() + k * 512, directory.begin() + (k + 1) * 512));
    const auto track1 = static_cast<std::uint32_t>(image.size());
    putSector(1, 1, Bytes(directory.begin() + 3 * 512, directory.end()));
    kit::putLe32(&image[0x1C], static_cast<std::uint32_t>(image.size()));
    kit::putLe32(&image[0x20], kD88HeaderSize);
    kit::putLe32(&image[0x24], track1);
    for (int d = 1; d < kDisks; ++d) {
        const auto at = static_cast<std::uint32_t>(image.size());
        Bytes header(kD88HeaderSize, 0);
        kit::putLe32(&header[0x1C], kD88HeaderSize);
        // Offsets below the disk's own start: negative, so never beyond diskSize.
        kit::putLe32(&header[0x20], static_cast<std::uint32_t>(kD88HeaderSize + d * kSectorRecord) - at);
        kit::putLe32(&header[0x24], track1 - at);
        image.insert(image.end(), header.begin(), header.end());
    }
    ASSERT_EQ(image.size(), 79936u);

    ScratchDir dir;
    writeFile(dir / "back.d88", image);
    RunOptions o;
    o.fileSizeLimit = 64 << 10;  // the listing, 22,016 bytes, fits
    RunResult r = run(dir, {"back.d88"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "d88dir: bound of 188743680 bytes reached, no further files written\n");
    std::string disk0, later;
    for (const char* name : {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E0"}) disk0 += bombLine(name);
    for (const char* name : {"E0_", "E1", "E2", "E3", "E4", "E5", "E6", "E0"}) later += bombLine(name);
    std::string listing = disk0;
    for (int d = 1; d < kDisks; ++d) listing += later;
    EXPECT_EQ(r.out, listing);
    EXPECT_EQ(listTree(dir.path()),
              (std::vector<std::string>{"E0", "E0_", "E1", "E2", "E3", "E4", "E5", "E6", "back.d88"}));
    // Cut at the file-size limit, every file is disk 31's: the last disk
    // written.
    for (const char* name : {"E0", "E0_", "E1", "E2", "E3", "E4", "E5", "E6"})
        EXPECT_EQ(readFile(dir / name), firstSectorThenZeros(patternFile(31, 1), 64 << 10)) << name;
    EXPECT_EQ(readFile(dir / "back.d88"), image);
}

}  // namespace
