// Unit tests of the D88 reader's operations on images made by our builder.
#include "d88image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "d88builder.h"
#include "files.h"
#include "scratch.h"

using namespace fixtures;

namespace {

struct OpenImage {
    ScratchDir dir;
    D88Image image;
    explicit OpenImage(const Bytes& bytes) {
        writeFile(dir / "x.d88", bytes);
        EXPECT_TRUE(image.open((dir / "x.d88").string().c_str()));
    }
};

// One disk whose tracks hold the given sectors.
D88Disk diskWith(std::map<int, D88Track> tracks) {
    D88Disk d;
    d.tracks = std::move(tracks);
    return d;
}

// Sectors 1..count of the game's layout (512 bytes) on one track, each
// filled with a byte naming track and sector.
D88Track gameTrack(int track, int count = 9) {
    D88Track t;
    for (int r = 1; r <= count; ++r)
        t.sectors.push_back(makeSector(track / 2, track % 2, r, 2, static_cast<std::uint8_t>(track * 16 + r)));
    return t;
}

Bytes repeat(std::uint8_t value, std::size_t n) { return Bytes(n, value); }

TEST(D88ImageOpen, MissingFileFails) {
    ScratchDir dir;
    D88Image image;
    EXPECT_FALSE(image.open((dir / "none.d88").string().c_str()));
    EXPECT_EQ(image.getDiskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

// A folder opens as a file on POSIX but gives no bytes: no image at all,
// rather than one of 0 disks.
TEST(D88ImageOpen, FolderFails) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "x.d88");
    D88Image image;
    EXPECT_FALSE(image.open((dir / "x.d88").string().c_str()));
    EXPECT_EQ(image.getDiskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

TEST(D88ImageOpen, CountsCompleteDiskHeaders) {
    const Bytes one = buildD88({diskWith({{0, gameTrack(0)}})});
    struct Case {
        const char* what;
        Bytes file;
        int disks;
    } cases[] = {
        {"empty file", {}, 0},
        {"shorter than a header", Bytes(687, 0), 0},
        {"exactly one disk", one, 1},
        {"one disk and a partial header", [&] { Bytes b = one; b.resize(b.size() + 687, 0); return b; }(), 1},
        {"65 disks", [&] { Bytes b; for (int i = 0; i < 65; ++i) b.insert(b.end(), one.begin(), one.end()); return b; }(), 64},
        {"diskSize 0 rereads the first header", [&] { D88Disk d; d.diskSize = 0; return buildD88({d}); }(), 64},
    };
    for (const auto& c : cases) {
        OpenImage img(c.file);
        EXPECT_EQ(img.image.getDiskCount(), c.disks) << c.what;
    }
}

TEST(D88ImageOpen, SecondDiskFollowsTheFirstsDiskSize) {
    D88Disk a = diskWith({{0, {{makeSector(0, 0, 1, 2, 0xAA)}}}});
    D88Disk b = diskWith({{0, {{makeSector(0, 0, 1, 2, 0xBB)}}}});
    OpenImage img(buildD88({a, b}));
    ASSERT_EQ(img.image.getDiskCount(), 2);
    std::uint8_t buf[512];
    ASSERT_TRUE(img.image.selectDisk(1));
    ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    EXPECT_EQ(buf[0], 0xBB);
    ASSERT_TRUE(img.image.selectDisk(0));
    ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    EXPECT_EQ(buf[0], 0xAA);
}

TEST(D88ImageSelect, OutOfRangeClearsTheSelection) {
    OpenImage img(buildD88({diskWith({{0, gameTrack(0)}})}));
    std::uint8_t buf[512];
    ASSERT_TRUE(img.image.selectDisk(0));
    ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    EXPECT_FALSE(img.image.selectDisk(img.image.getDiskCount()));
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 0);
    EXPECT_FALSE(img.image.selectDisk(-1));
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 0);
}

TEST(D88ImageReadSector, NothingIsReadBeforeADiskIsSelected) {
    OpenImage img(buildD88({diskWith({{0, gameTrack(0)}})}));
    std::uint8_t buf[512];
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 0);
}

TEST(D88ImageReadSector, FindsSectorsByTheirWholeId) {
    D88Track t;
    t.sectors = {makeSector(0, 0, 3, 2, 0x03), makeSector(0, 0, 1, 2, 0x01), makeSector(0, 0, 2, 1, 0x21),
                 makeSector(0, 0, 2, 2, 0x02), makeSector(0, 0, 2, 2, 0x99), makeSector(5, 1, 4, 2, 0x54)};
    OpenImage img(buildD88({diskWith({{0, t}})}));
    ASSERT_TRUE(img.image.selectDisk(0));
    struct Case {
        int c, h, r, n;
        int length;
        int expected;
        std::uint8_t fill;
    } cases[] = {
        {0, 0, 1, 2, 512, 512, 0x01},  // stored out of order
        {0, 0, 3, 2, 512, 512, 0x03},
        {0, 0, 2, 2, 512, 512, 0x02},  // first of two equal IDs wins
        {0, 0, 2, 1, 512, 256, 0x21},  // same c/h/r, other n: its own sector
        {0, 0, 1, 1, 512, 0, 0},       // n differs: not found
        {5, 1, 4, 2, 512, 512, 0x54},  // ID's c/h need not match the track
        {0, 0, 4, 2, 512, 0, 0},
        {0, 0, 1, 2, 100, 100, 0x01},  // length below dataSize
        {0, 0, 1, 2, 0, 0, 0},
        {0, 0, 1 + 256, 2, 512, 0, 0},  // a value outside a byte never matches
        {-1, 0, 1, 2, 512, 0, 0},
    };
    for (const auto& c : cases) {
        Bytes buf(1024, 0xEE);
        int got = img.image.readSector(0, c.c, c.h, c.r, c.n, buf.data(), c.length);
        EXPECT_EQ(got, c.expected) << c.c << "/" << c.h << "/" << c.r << "/" << c.n << " len " << c.length;
        if (got > 0) {
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + got), repeat(c.fill, got));
            EXPECT_EQ(buf[got], 0xEE) << "copied past the count";
        }
    }
}

TEST(D88ImageReadSector, DataSizeUnlikeTheSizeCode) {
    D88Sector small = makeSector(0, 0, 1, 2, repeat(0x11, 128));  // n 2 but 128 bytes
    D88Sector large = makeSector(0, 0, 2, 2, repeat(0x22, 1024));
    OpenImage img(buildD88({diskWith({{0, {{small, large}}}})}));
    ASSERT_TRUE(img.image.selectDisk(0));
    Bytes buf(2048);
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf.data(), 512), 128);
    EXPECT_EQ(img.image.readSector(0, 0, 0, 2, 2, buf.data(), 512), 512);
    EXPECT_EQ(img.image.readSector(0, 0, 0, 2, 2, buf.data(), 2048), 1024);
}

TEST(D88ImageReadSector, RefusedTracks) {
    D88Disk d = diskWith({{0, gameTrack(0)}, {2, gameTrack(2)}, {4, gameTrack(4)}});
    Bytes image = buildD88({d});
    std::uint8_t buf[512];
    {
        OpenImage img(image);
        ASSERT_TRUE(img.image.selectDisk(0));
        EXPECT_EQ(img.image.readSector(164, 0, 0, 1, 2, buf, 512), 0);
        EXPECT_EQ(img.image.readSector(-1, 0, 0, 1, 2, buf, 512), 0);
        EXPECT_EQ(img.image.readSector(1, 0, 1, 1, 2, buf, 512), 0) << "offset 0: no track";
    }
    {
        // A track whose offset lies beyond diskSize is not read; one whose
        // offset equals diskSize still is.
        D88Disk cut = d;
        const std::uint32_t track4 = 688 + 2 * 9 * (16 + 512);
        cut.diskSize = track4;
        OpenImage img(buildD88({cut}));
        ASSERT_TRUE(img.image.selectDisk(0));
        EXPECT_EQ(img.image.readSector(4, 2, 0, 1, 2, buf, 512), 512);
        cut.diskSize = track4 - 1;
        OpenImage img2(buildD88({cut}));
        ASSERT_TRUE(img2.image.selectDisk(0));
        EXPECT_EQ(img2.image.readSector(4, 2, 0, 1, 2, buf, 512), 0);
        EXPECT_EQ(img2.image.readSector(2, 1, 0, 1, 2, buf, 512), 512);
    }
}

TEST(D88ImageReadSector, SectorCountOfTheHeaderBoundsTheWalk) {
    D88Track t = gameTrack(0, 3);
    t.sectors[1].sectorCount = 0;  // the walk ends here, matching or not
    D88Track u = gameTrack(2, 3);
    u.sectors[0].sectorCount = 2;  // the third header is never examined
    u.sectors[1].sectorCount = 2;
    OpenImage img(buildD88({diskWith({{0, t}, {2, u}})}));
    ASSERT_TRUE(img.image.selectDisk(0));
    std::uint8_t buf[512];
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    EXPECT_EQ(img.image.readSector(0, 0, 0, 2, 2, buf, 512), 0);
    EXPECT_EQ(img.image.readSector(0, 0, 0, 3, 2, buf, 512), 0);
    EXPECT_EQ(img.image.readSector(2, 1, 0, 2, 2, buf, 512), 512);
    EXPECT_EQ(img.image.readSector(2, 1, 0, 3, 2, buf, 512), 0);
}

TEST(D88ImageReadSector, CutOffImageDeliversOnlyTheBytesInIt) {
    Bytes image = buildD88({diskWith({{0, gameTrack(0, 2)}})});
    image.resize(image.size() - 100);  // the second sector loses its last 100 bytes
    OpenImage img(image);
    ASSERT_TRUE(img.image.selectDisk(0));
    Bytes buf(512, 0xEE);
    EXPECT_EQ(img.image.readSector(0, 0, 0, 2, 2, buf.data(), 512), 412);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 412), repeat(0x02, 412));
    EXPECT_EQ(buf[412], 0xEE);
}

TEST(D88ImageReadSectors, RunsOnToTheNextTrack) {
    D88Disk d = diskWith({{0, gameTrack(0)}, {1, gameTrack(1)}, {2, gameTrack(2)}});
    OpenImage img(buildD88({d}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    Bytes buf(2048);
    ASSERT_EQ(img.image.readSectors(0, 0, 0, 7, 2, buf.data(), 2048), 2048);
    const std::uint8_t expected[] = {0x07, 0x08, 0x09, 0x11};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(buf[512 * k], expected[k]) << k;

    // From cylinder 0 head 1 sector 9 on to track 2: cylinder 1, head 0.
    ASSERT_EQ(img.image.readSectors(1, 0, 1, 9, 2, buf.data(), 1024), 1024);
    EXPECT_EQ(buf[0], 0x19);
    EXPECT_EQ(buf[512], 0x21);
}

TEST(D88ImageReadSectors, StopsAtTheFirstSectorThatFails) {
    D88Track t = gameTrack(0);
    t.sectors.erase(t.sectors.begin() + 2);           // no sector 3
    t.sectors[1].data.resize(500);                    // sector 2 short
    D88Disk d = diskWith({{0, t}});
    OpenImage img(buildD88({d}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    Bytes buf(4096);
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 1, 2, buf.data(), 4096), 512) << "short sector 2";
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), 4096), 3072) << "sectors 4-9, then track 1 missing";
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), 1000), 1000) << "last chunk partial";
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), 0), 0);
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), -5), 0);
}

TEST(D88ImageReadSectors, EndsAtTheLastTrackIndex) {
    D88Disk d = diskWith({{163, gameTrack(163)}});
    OpenImage img(buildD88({d}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    Bytes buf(9 * 512 + 512);
    EXPECT_EQ(img.image.readSectors(163, 81, 1, 1, 2, buf.data(), static_cast<int>(buf.size())), 9 * 512);
}

TEST(D88ImageReadSectors, LargerSectorsGiveOnlyTheChunk) {
    D88Track t;
    t.sectors = {makeSector(0, 0, 1, 2, repeat(0x01, 600)), makeSector(0, 0, 2, 2, repeat(0x02, 512))};
    OpenImage img(buildD88({diskWith({{0, t}})}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    Bytes buf(1024);
    ASSERT_EQ(img.image.readSectors(0, 0, 0, 1, 2, buf.data(), 1024), 1024);
    EXPECT_EQ(buf[511], 0x01);
    EXPECT_EQ(buf[512], 0x02);
}

// Images from other projects (see tests/data/real/PROVENANCE.md).
class RealImages : public ::testing::Test {
protected:
    static std::filesystem::path real(const char* name) {
        return std::filesystem::path(KIT_REAL_TESTDATA) / name;
    }
    // An image whose header is garbage for a D88 reader: it finds `disks`
    // disks, and no read of any track gives a byte.
    static void expectNothingReadable(const std::filesystem::path& file, int disks) {
        D88Image image;
        ASSERT_TRUE(image.open(file.string().c_str())) << file;
        EXPECT_EQ(image.getDiskCount(), disks) << file;
        std::uint8_t buf[512];
        for (int disk = 0; disk < image.getDiskCount(); ++disk) {
            ASSERT_TRUE(image.selectDisk(disk));
            for (int track = 0; track < 164; ++track)
                EXPECT_EQ(image.readSector(track, track / 2, track % 2, 1, 2, buf, 512), 0) << file;
        }
    }
};

TEST_F(RealImages, CleanTwoDDisk) {
    D88Image image;
    ASSERT_TRUE(image.open(real("hubasic-format-2d.d88").string().c_str()));
    ASSERT_EQ(image.getDiskCount(), 1);
    ASSERT_TRUE(image.selectDisk(0));
    std::uint8_t buf[256];
    EXPECT_EQ(image.readSector(0, 0, 0, 16, 1, buf, 256), 256);
    EXPECT_EQ(image.readSector(79, 39, 1, 16, 1, buf, 256), 256);
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 2, buf, 256), 0) << "no 512-byte sectors";
}

TEST_F(RealImages, TruncatedLastTrack) {
    D88Image image;
    ASSERT_TRUE(image.open(real("legacy89-test.d88").string().c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    image.setSectorRange(1, 16);
    std::uint8_t buf[512];
    EXPECT_EQ(image.readSector(79, 39, 1, 1, 1, buf, 256), 256);
    EXPECT_EQ(image.readSector(79, 39, 1, 2, 1, buf, 256), 0);
    EXPECT_EQ(image.readSectors(79, 39, 1, 1, 1, buf, 512), 256);
}

TEST_F(RealImages, GarbageHeaders) {
    struct Case {
        const char* file;
        int disks;
    } cases[] = {{"derived-hubasic-flat.2d", 1}, {"derived-two-disk.d88", 2}};
    for (const auto& c : cases) expectNothingReadable(real(c.file), c.disks);
}

// A raw FAT12 dump read as a D88: a disk size of 0 gives 64 disks at offset 0.
TEST_F(RealImages, GarbageHeadersOfAFat12Dump) {
    const std::filesystem::path file = std::filesystem::path(KIT_SHARED_TESTDATA) / "fat12-720k-blank.img";
    if (!std::filesystem::is_regular_file(file))
        GTEST_SKIP() << "fat12-720k-blank.img (GPL repository, Windows boot sector) is not kept in the repository, "
                        "and is not in " << KIT_SHARED_TESTDATA;
    expectNothingReadable(file, 64);
}

}  // namespace
