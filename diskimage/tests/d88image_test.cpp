// Unit tests of the D88 reader's operations on images made by our builder.
#include "d88image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bytes.h"
#include "d88builder.h"
#include "d88dirreference.h"
#include "files.h"
#include "gamedisk.h"
#include "scratch.h"

using namespace fixtures;

namespace {

// The folder is declared before the reader, so it outlives it: members are destroyed in reverse
// order. A gtest ASSERT cannot be used in a constructor, since it returns from the function, so a
// failed open is recorded by an EXPECT and the test body still runs.
struct OpenImage {
    ScratchDir dir;
    D88Image image;
    explicit OpenImage(const Bytes& bytes) {
        writeFile(dir / "x.d88", bytes);
        EXPECT_TRUE(image.open((dir / "x.d88").string().c_str()));
    }
};

// The parentheses pick the count-and-value constructor; braces would make a list of two bytes.
Bytes repeat(std::uint8_t value, std::size_t n) { return Bytes(n, value); }

// A failed open must leave the reader in a state that can still be asked: it counts 0 disks, so
// index 0 is already out of range for selectDisk.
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
    // The folder bears the image's name, so the path exists and the failure cannot come from a
    // missing file.
    std::filesystem::create_directory(dir / "x.d88");
    D88Image image;
    EXPECT_FALSE(image.open((dir / "x.d88").string().c_str()));
    EXPECT_EQ(image.getDiskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

// A disk counts when its whole 688-byte header is there, which is why 687 bytes, alone or after a
// complete disk, add nothing. The count stops at 64. That cap is also what ends the last case: a
// diskSize of 0 puts the next header at the same offset again, so the same disk is counted until
// the cap is reached.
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
    // Disk a takes 688 + 16 + 512 = 1,216 bytes, so disk b's header lies at 1,216. Both disks hold
    // a sector of the same ID, and the fill byte alone tells which of them was read.
    D88Disk a = diskWith({{0, {{makeSector(0, 0, 1, 2, 0xAA)}}}});
    D88Disk b = diskWith({{0, {{makeSector(0, 0, 1, 2, 0xBB)}}}});
    OpenImage img(buildD88({a, b}));
    ASSERT_EQ(img.image.getDiskCount(), 2);
    std::uint8_t buf[512];
    ASSERT_TRUE(img.image.selectDisk(1));
    ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    EXPECT_EQ(buf[0], 0xBB);
    // Going back from disk 1 to disk 0 shows that the selection does not have to move forward.
    ASSERT_TRUE(img.image.selectDisk(0));
    ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    EXPECT_EQ(buf[0], 0xAA);
}

TEST(D88ImageSelect, OutOfRangeClearsTheSelection) {
    OpenImage img(buildD88({diskWith({{0, gameTrack(0)}})}));
    std::uint8_t buf[512];
    ASSERT_TRUE(img.image.selectDisk(0));
    // This read has to succeed first; otherwise the zeros below could come from a missing sector
    // instead of the cleared selection.
    ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 512);
    // The image has one disk, so the count, 1, is the first index past the end.
    EXPECT_FALSE(img.image.selectDisk(img.image.getDiskCount()));
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 0);
    EXPECT_FALSE(img.image.selectDisk(-1));
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 0);
}

TEST(D88ImageReadSector, NothingIsReadBeforeADiskIsSelected) {
    // The sector asked for exists, so the 0 shows that opening an image does not select disk 0 by
    // itself.
    OpenImage img(buildD88({diskWith({{0, gameTrack(0)}})}));
    std::uint8_t buf[512];
    EXPECT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 512), 0);
}

TEST(D88ImageReadSector, FindsSectorsByTheirWholeId) {
    D88Track t;
    // The different fill bytes identify the header that matched. Two sectors share the ID 0/0/2/2
    // with fills 0x02 and 0x99, and 0/0/2/1 differs from them in n alone.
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
    // The row with r = 257 guards against narrowing before the comparison: cut to a byte it would
    // be 1 and would match a stored sector.
    for (const auto& c : cases) {
        // The buffer is larger than the longest result, 512 bytes, so buf[got] below is a valid
        // index, and the 0xEE filling shows whether the reader wrote beyond the count it returned.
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
    // The code n serves for matching the ID; the amount copied is the smaller of the requested
    // length and the stored data size. Asking for 512 bytes gives 128 from the small sector and
    // 512 from the large one, and asking for 2,048 gives the large one's 1,024.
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
    // Tracks 0, 2 and 4 are built, so index 1 keeps an offset of 0. Valid track indexes run from 0
    // to 163.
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
        // Track 4 is stored third, after two tracks of nine sectors with a 16-byte header and 512
        // data bytes each: 688 + 2 x 4,752 = 10,192.
        const std::uint32_t track4 = 688 + 2 * 9 * (16 + 512);
        cut.diskSize = track4;
        // Only the size field in the header changes; the track's bytes are still in the file. The
        // full 512 bytes come back although they lie past diskSize, so the field limits where a
        // track may start and not how far its data may reach.
        OpenImage img(buildD88({cut}));
        ASSERT_TRUE(img.image.selectDisk(0));
        EXPECT_EQ(img.image.readSector(4, 2, 0, 1, 2, buf, 512), 512);
        cut.diskSize = track4 - 1;
        OpenImage img2(buildD88({cut}));
        ASSERT_TRUE(img2.image.selectDisk(0));
        EXPECT_EQ(img2.image.readSector(4, 2, 0, 1, 2, buf, 512), 0);
        // Track 2 starts at 688 + 4,752 = 5,440, well under the reduced size, so a refusal of
        // track 4 leaves the other tracks readable.
        EXPECT_EQ(img2.image.readSector(2, 1, 0, 1, 2, buf, 512), 512);
    }
}

TEST(D88ImageReadSector, SectorCountOfTheHeaderBoundsTheWalk) {
    // The second header's count of 0 hides sector 2 and also sector 3 behind it, though both are
    // stored complete. Sector 1 is still found because it is compared before the walk gets there.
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
    // The header still gives a data size of 512, but 512 - 100 = 412 bytes are left in the file.
    // The return value reports those, and the buffer behind them stays as it was.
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
    // The range tells readSectors where a track ends: after sector 9 it goes on with sector 1 of
    // the next track index. Sectors 7, 8 and 9 of track 0 are thus followed by sector 1 of track
    // 1, whose fill is 0x11.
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
    // Sector 2 is short and sector 3 is absent, while 4 to 9 are whole, so the starting sector
    // decides which kind of stop is met.
    D88Track t = gameTrack(0);
    t.sectors.erase(t.sectors.begin() + 2);           // no sector 3
    t.sectors[1].data.resize(500);                    // sector 2 short
    D88Disk d = diskWith({{0, t}});
    OpenImage img(buildD88({d}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    Bytes buf(4096);
    // The 500 bytes of the short sector are not added to the result: a sector that gives less than
    // its chunk ends the run, and the count covers just the full chunk before it.
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 1, 2, buf.data(), 4096), 512) << "short sector 2";
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), 4096), 3072) << "sectors 4-9, then track 1 missing";
    // 1,000 bytes are one chunk of 512 and one of 488. Stopping inside a sector because the
    // request is used up is not a failure, so the whole 1,000 are counted.
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), 1000), 1000) << "last chunk partial";
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), 0), 0);
    EXPECT_EQ(img.image.readSectors(0, 0, 0, 4, 2, buf.data(), -5), 0);
}

TEST(D88ImageReadSectors, EndsAtTheLastTrackIndex) {
    D88Disk d = diskWith({{163, gameTrack(163)}});
    OpenImage img(buildD88({d}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    // The buffer has room for a tenth sector, so the result of nine can come only from the run
    // stopping before index 164, not from the length being used up.
    Bytes buf(9 * 512 + 512);
    EXPECT_EQ(img.image.readSectors(163, 81, 1, 1, 2, buf.data(), static_cast<int>(buf.size())), 9 * 512);
}

TEST(D88ImageReadSectors, LargerSectorsGiveOnlyTheChunk) {
    D88Track t;
    // The first sector holds 600 bytes for a 512-byte chunk. The extra 88 must be dropped: if they
    // were copied, the second sector's data would not begin at buf[512].
    t.sectors = {makeSector(0, 0, 1, 2, repeat(0x01, 600)), makeSector(0, 0, 2, 2, repeat(0x02, 512))};
    OpenImage img(buildD88({diskWith({{0, t}})}));
    ASSERT_TRUE(img.image.selectDisk(0));
    img.image.setSectorRange(1, 9);
    Bytes buf(1024);
    ASSERT_EQ(img.image.readSectors(0, 0, 0, 1, 2, buf.data(), 1024), 1024);
    EXPECT_EQ(buf[511], 0x01);
    EXPECT_EQ(buf[512], 0x02);
}

// A disk made of raw sector headers, for walks that no builder of whole
// tracks makes: the headers are stored back to back from offset 688 on, in
// the order given, and every track offset is chosen by the test (header k
// of the list lies at headerOffset(k)).
struct RawHeader {
    // The defaults for c, h and n are the ones found() looks up, so a test has to set only what it
    // varies.
    std::uint8_t c = 0, h = 0, r = 1, n = 2;
    std::uint16_t count = 1;
    // Used twice by build(): it is stored in the header and it is also the number of data bytes
    // written behind it, so header and data agree until a test cuts the image.
    std::uint16_t dataSize = 0;
    std::uint8_t density = 0, deletedMark = 0, status = 0;
    std::uint8_t fill = 0;  // every data byte
};

struct RawDisk {
    std::vector<RawHeader> headers;
    // Kept wider than the 32-bit field it ends up in and not checked, so a test may point a track
    // into the middle of a header or past the end of the file.
    std::map<int, std::int64_t> tracks;  // track index -> offset from the disk's start
    // When this is left empty, build() stores the size of the disk it has built.
    std::optional<std::uint32_t> diskSize;

    // Adds up 16 header bytes plus data for the k headers in front. With a first header of 8 data
    // bytes, headerOffset(1) is 688 + 16 + 8 = 712. Passing headers.size() gives the position just
    // after the last sector. Later changes to a dataSize move the results, so track offsets must
    // be taken after the sizes are set.
    std::int64_t headerOffset(std::size_t k) const {
        std::int64_t at = kD88HeaderSize;
        for (std::size_t i = 0; i < k; ++i) at += kD88SectorHeaderSize + headers[i].dataSize;
        return at;
    }
    Bytes build() const {
        Bytes out(kD88HeaderSize, 0);
        for (const RawHeader& s : headers) {
            // Bytes not listed here start as zero; the two 16-bit fields, the count at 4 and the
            // data size at 0x0E, are then put in low byte first.
            std::uint8_t b[kD88SectorHeaderSize] = {s.c, s.h, s.r, s.n, 0, 0, s.density, s.deletedMark, s.status};
            kit::putLe16(b + 4, s.count);
            kit::putLe16(b + 0x0E, s.dataSize);
            out.insert(out.end(), b, b + kD88SectorHeaderSize);
            out.insert(out.end(), s.dataSize, s.fill);
        }
        // The offset table has four bytes for each index from 0x20 on and ends at 32 + 164 x 4 =
        // 688, where the first sector header starts. An index above 163 would overwrite sector
        // headers.
        for (const auto& [track, offset] : tracks)
            kit::putLe32(&out[0x20 + 4 * track], static_cast<std::uint32_t>(offset));
        // This has to come after the sectors are appended, since the default is the final size of
        // the buffer.
        kit::putLe32(&out[0x1C], diskSize.value_or(static_cast<std::uint32_t>(out.size())));
        return out;
    }
};

// Makes a header that found() can see: 4 data bytes by default, because a sector without data
// reads as 0 bytes. A fill of 0 means that the sector number is used as the fill.
RawHeader raw(std::uint8_t r, std::uint16_t count, std::uint16_t dataSize = 4, std::uint8_t fill = 0) {
    RawHeader s;
    s.r = r;
    s.count = count;
    s.dataSize = dataSize;
    s.fill = fill ? fill : r;
    return s;
}

// The sector numbers readSector finds on a track, among 0 to 15 (c 0, h 0, n 2).
std::vector<int> found(D88Image& image, int track) {
    // Checks the result for more than 0, so a sector that exists but holds no data is left out.
    // The 64-byte buffer may be shorter than a sector's data, as the copy is limited to the length
    // passed in.
    std::vector<int> rs;
    std::uint8_t buf[64];
    for (int r = 0; r < 16; ++r)
        if (image.readSector(track, 0, 0, r, 2, buf, sizeof buf) > 0) rs.push_back(r);
    return rs;
}

// Walks that meet: each track's walk counts its headers from its own start,
// so two tracks over the same headers end at different places. Every order
// of first use must give the same results.
TEST(D88ImageWalks, TracksOverSharedHeadersEachCountFromTheirOwnStart) {
    RawDisk disk;
    // Header 2 counts 3: a walk from header 0 ends after it; one from
    // header 1 has it at position 1 and goes on to header 3, which counts 3.
    disk.headers = std::vector<RawHeader>{raw(1, 9), raw(2, 9), raw(3, 3), raw(4, 3), raw(5, 9), raw(6, 1)};
    disk.tracks = {{0, disk.headerOffset(0)}, {1, disk.headerOffset(1)}, {2, disk.headerOffset(0)},
                   {3, disk.headerOffset(4)}, {4, disk.headerOffset(3)}};
    const std::map<int, std::vector<int>> expected = {
        {0, {1, 2, 3}}, {1, {2, 3, 4}}, {2, {1, 2, 3}}, {3, {5, 6}}, {4, {4, 5, 6}}};
    // Among these orders the overlapping tracks are met from the front, from the back and mixed,
    // so a walk is made both before and after others have read the headers it shares.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 3, 0, 4, 2}, {3, 4, 1, 0, 2}};
    for (const auto& order : orders) {
        // A new reader for each order, so that nothing remembered from the previous order can hide
        // a dependence on which track came first.
        OpenImage img(disk.build());
        ASSERT_TRUE(img.image.selectDisk(0));
        for (int track : order) EXPECT_EQ(found(img.image, track), expected.at(track)) << "track " << track;
        // The second pass asks again once the five tracks have been used, when a result could have
        // been disturbed by a walk made after it.
        for (int track : order) EXPECT_EQ(found(img.image, track), expected.at(track)) << "again, track " << track;
    }
}

TEST(D88ImageWalks, OddEnds) {
    std::uint8_t buf[64];
    {
        // A count of 0 ends the walk before its ID is compared, also for a
        // walk that starts on it.
        RawDisk disk;
        disk.headers = std::vector<RawHeader>{raw(1, 5), raw(2, 0), raw(3, 5)};
        disk.tracks = {{0, disk.headerOffset(0)}, {1, disk.headerOffset(1)}, {2, disk.headerOffset(2)}};
        OpenImage img(disk.build());
        ASSERT_TRUE(img.image.selectDisk(0));
        EXPECT_EQ(found(img.image, 0), (std::vector<int>{1}));
        EXPECT_EQ(found(img.image, 1), (std::vector<int>{}));
        EXPECT_EQ(found(img.image, 2), (std::vector<int>{3}));
    }
    {
        // A header cut by the end of the file ends the walk; a sector whose
        // data runs past the end gives the bytes there.
        RawDisk disk;
        disk.headers = std::vector<RawHeader>{raw(1, 5, 8, 0x11), raw(2, 5, 40, 0x22), raw(3, 5)};
        disk.tracks = {{0, disk.headerOffset(0)}};
        Bytes image = disk.build();
        // The second header starts at 688 + 24 = 712, so the cut falls at 712 + 16 + 10 = 738: the
        // header is whole and 10 of its 40 data bytes remain. The third header would start at 768
        // and is gone.
        const std::size_t cutInSecondData = static_cast<std::size_t>(disk.headerOffset(1)) + 16 + 10;
        OpenImage whole(image);
        ASSERT_TRUE(whole.image.selectDisk(0));
        EXPECT_EQ(found(whole.image, 0), (std::vector<int>{1, 2, 3}));
        image.resize(cutInSecondData);
        OpenImage cut(image);
        ASSERT_TRUE(cut.image.selectDisk(0));
        EXPECT_EQ(cut.image.readSector(0, 0, 0, 2, 2, buf, 64), 10);
        EXPECT_EQ(cut.image.readSector(0, 0, 0, 3, 2, buf, 64), 0);
        // locateSector gives the size stated in the header, 40, even where the file holds less;
        // readSector is the one that shortens it to 10.
        EXPECT_EQ(cut.image.locateSector(0, 0, 0, 2, 2), (D88SectorLocation{disk.headerOffset(1) + 16, 40}));
        // One byte less than a whole header, which is enough to make sector 2 disappear while
        // sector 1 is unaffected.
        image.resize(static_cast<std::size_t>(disk.headerOffset(1)) + 15);
        OpenImage shortHeader(image);
        ASSERT_TRUE(shortHeader.image.selectDisk(0));
        EXPECT_EQ(found(shortHeader.image, 0), (std::vector<int>{1}));
    }
    {
        // First match wins, also where the walk passes headers another track
        // read first; a later header of that ID is never found.
        RawDisk disk;
        disk.headers =
            std::vector<RawHeader>{raw(1, 9, 4, 0xA1), raw(2, 9, 4, 0xB2), raw(1, 9, 4, 0xC1), raw(2, 9, 4, 0xD2)};
        disk.tracks = {{0, disk.headerOffset(0)}, {1, disk.headerOffset(2)}, {2, disk.headerOffset(1)}};
        OpenImage img(disk.build());
        ASSERT_TRUE(img.image.selectDisk(0));
        // Track 1 is read first on purpose, so headers 2 and 3 have been seen before track 0 walks
        // over them. Track 0 must still find its own earlier headers, 0xA1 and 0xB2, and track 2,
        // starting at header 1, meets number 1 first at 0xC1.
        ASSERT_EQ(img.image.readSector(1, 0, 0, 1, 2, buf, 64), 4);
        EXPECT_EQ(buf[0], 0xC1);
        ASSERT_EQ(img.image.readSector(0, 0, 0, 1, 2, buf, 64), 4);
        EXPECT_EQ(buf[0], 0xA1);
        ASSERT_EQ(img.image.readSector(0, 0, 0, 2, 2, buf, 64), 4);
        EXPECT_EQ(buf[0], 0xB2);
        ASSERT_EQ(img.image.readSector(2, 0, 0, 1, 2, buf, 64), 4);
        EXPECT_EQ(buf[0], 0xC1);
    }
    {
        // Past position 65,534 no header's count can end the walk: it runs
        // on to the end of the file.
        RawDisk disk;
        // Without data the headers lie 16 bytes apart. The last one alone has number 7, so finding
        // sector 7 proves that a walk got to the very end.
        for (int k = 0; k < 65540; ++k)
            disk.headers.push_back(raw(static_cast<std::uint8_t>(k == 65539 ? 7 : 0), 65535, 0));
        disk.headers[0].count = 1000;  // position 0: not 1, so the walk goes on
        disk.tracks = {{0, disk.headerOffset(0)}, {1, disk.headerOffset(1)}};
        OpenImage img(disk.build());
        ASSERT_TRUE(img.image.selectDisk(0));
        // From header 1, header 65535 stands at position 65534 and counts 65535.
        EXPECT_EQ(img.image.trackHeaders(1).headers.size(), 65535u);
        // This walk covers headers 1 to 65535 and stops four headers short of number 7, which is
        // why the lookup below finds nothing.
        EXPECT_EQ(img.image.trackHeaders(1).end, D88TrackWalk::End::LastOfCount);
        EXPECT_EQ(img.image.trackHeaders(0).headers.size(), 65535u);
        EXPECT_EQ(img.image.locateSector(1, 0, 0, 7, 2), std::nullopt);
        // Header 65534 was where the walk of track 0 ended, at position 65534 with a count of
        // 65535. With a count of 1 it no longer matches its position, and the next header would
        // need a count of 65536, which 16 bits cannot hold.
        disk.headers[65534].count = 1;
        OpenImage longer(disk.build());
        ASSERT_TRUE(longer.image.selectDisk(0));
        EXPECT_EQ(longer.image.trackHeaders(0).headers.size(), 65540u);
        EXPECT_EQ(longer.image.trackHeaders(0).end, D88TrackWalk::End::ShortHeader);
        // A sector without data still has a location, with size 0, so finding a sector and reading
        // bytes from it are separate questions.
        EXPECT_EQ(longer.image.locateSector(0, 0, 0, 7, 2), (D88SectorLocation{disk.headerOffset(65539) + 16, 0}));
        EXPECT_EQ(longer.image.readSector(0, 0, 0, 7, 2, buf, 64), 0) << "dataSize 0 gives nothing";
    }
}

// The reader against the plain reference of the fuzz target
// (fuzz/d88dirreference.h), which walks the headers afresh for every
// lookup: random pools of small headers, tracks starting anywhere in them,
// every ID of a small set looked up on every track in a random order.
TEST(D88ImageWalks, AgreeWithAWalkMadeForEveryLookup) {
    // A linear congruential generator with a fixed start, so a failing round can be repeated. The
    // lowest 8 bits of the state are dropped because in such a generator they repeat after very
    // few steps.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 60; ++round) {
        RawDisk disk;
        const int count = 20 + static_cast<int>(next(200));
        for (int k = 0; k < count; ++k) {
            // Small ranges make collisions frequent: numbers 0 to 3 give many equal IDs, and
            // counts 0 to 6 end walks early or let them run on. About two thirds of the sectors
            // have no data, and the fill follows k so that the bytes show which of several equal
            // IDs was chosen.
            RawHeader s = raw(static_cast<std::uint8_t>(next(4)), static_cast<std::uint16_t>(next(7)),
                              static_cast<std::uint16_t>(next(3) == 0 ? next(40) : 0), static_cast<std::uint8_t>(k));
            s.c = static_cast<std::uint8_t>(next(2));
            disk.headers.push_back(s);
        }
        for (int t = 0; t < 24; ++t) {
            // Mostly header starts, sometimes a byte inside a header.
            const std::int64_t at = disk.headerOffset(next(static_cast<std::uint32_t>(count)));
            // A start up to 15 bytes into a header makes the reader take ordinary bytes for header
            // fields, and both implementations must misread them alike.
            disk.tracks[t] = next(5) == 0 ? at + next(16) : at;
        }
        Bytes image = disk.build();
        // At most 63 bytes go, while 20 or more headers take at least 320 bytes, so the disk
        // header stays whole and the disk count below remains 1.
        if (next(3) == 0) image.resize(image.size() - next(64));
        OpenImage img(image);
        ASSERT_TRUE(img.image.selectDisk(0));
        fuzzing::ReferenceD88 reference(image.data(), image.size());
        ASSERT_EQ(reference.diskCount(), 1);
        reference.select(0);
        for (int q = 0; q < 400; ++q) {
            // Tracks 24 and 25 have no offset, so some lookups hit a missing track.
            const int track = static_cast<int>(next(26));
            const int c = static_cast<int>(next(2)), r = static_cast<int>(next(4));
            // Lengths of 0 to 47 fall on both sides of the stored sizes of 0 to 39 and stay within
            // the 64-byte buffers.
            const int length = static_cast<int>(next(48));
            Bytes got(64, 0xEE), want(64, 0xEE);
            const int n = img.image.readSector(track, c, 0, r, 2, got.data(), length);
            const int m = reference.readSector(track, c, 0, r, 2, want.data(), length);
            ASSERT_EQ(n, m) << "round " << round << " track " << track << " c " << c << " r " << r;
            // Comparing the whole buffers, not just the first n bytes, also shows up anything
            // written past the count.
            ASSERT_EQ(got, want) << "round " << round << " track " << track << " c " << c << " r " << r;
        }
        // The first headers of each walk, read without making it, are those
        // the walk examines, and end where it does or say that it goes on.
        for (int track = 0; track < 26; ++track) {
            const D88TrackWalk whole = img.image.trackHeaders(track);
            // A limit of 1,000 is more than a walk can reach here: 219 headers with 39 data bytes
            // each are 12,045 bytes, room for at most 752 headers of 16 bytes. It therefore checks
            // the case without a cut.
            for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
                const D88TrackWalk first = img.image.firstTrackHeaders(track, limit);
                const std::size_t listed = std::min(limit, whole.headers.size());
                ASSERT_EQ(first.headers.size(), listed) << "round " << round << " track " << track << " limit " << limit;
                for (std::size_t i = 0; i < listed; ++i) {
                    EXPECT_EQ(first.headers[i].dataOffset, whole.headers[i].dataOffset);
                    EXPECT_EQ(first.headers[i].fields.r, whole.headers[i].fields.r);
                    EXPECT_EQ(first.headers[i].fields.sectorCount, whole.headers[i].fields.sectorCount);
                }
                // PastLimit means that at least one more header follows. A walk with exactly as
                // many headers as the limit has to give its real end, and so does an empty walk at
                // a limit of 0.
                EXPECT_EQ(first.end, whole.headers.size() > limit ? D88TrackWalk::End::PastLimit : whole.end)
                    << "round " << round << " track " << track << " limit " << limit;
            }
        }
    }
}

TEST(D88ImageLocate, GivesWhereReadSectorReads) {
    D88Track t;
    // The second sector has n 1 but 300 bytes, so the size reported must come from the header's
    // data size and not from the code.
    t.sectors = {makeSector(0, 0, 1, 2, repeat(0x01, 512)), makeSector(0, 0, 2, 1, repeat(0x02, 300))};
    D88Disk a = diskWith({{0, t}});
    D88Disk b = diskWith({{3, t}});
    const Bytes image = buildD88({a, b});
    // Disk a takes 688 + 16 + 512 + 16 + 300 = 1,532 bytes, which is where disk b starts.
    // Locations count from the start of the image, so those on disk 1 include this amount.
    const std::int64_t second = static_cast<std::int64_t>(buildD88Disk(a).size());
    OpenImage img(image);
    EXPECT_EQ(img.image.locateSector(0, 0, 0, 1, 2), std::nullopt) << "no disk selected";
    ASSERT_TRUE(img.image.selectDisk(0));
    EXPECT_EQ(img.image.locateSector(0, 0, 0, 1, 2), (D88SectorLocation{688 + 16, 512}));
    EXPECT_EQ(img.image.locateSector(0, 0, 0, 2, 1), (D88SectorLocation{688 + 16 + 512 + 16, 300}));
    EXPECT_EQ(img.image.locateSector(0, 0, 0, 2, 2), std::nullopt);
    EXPECT_EQ(img.image.locateSector(0, 0, 0, 256 + 1, 2), std::nullopt);
    EXPECT_EQ(img.image.locateSector(1, 0, 0, 1, 2), std::nullopt);
    ASSERT_TRUE(img.image.selectDisk(1));
    EXPECT_EQ(img.image.locateSector(3, 0, 0, 2, 1), (D88SectorLocation{second + 688 + 16 + 512 + 16, 300}));
    EXPECT_EQ(img.image.locateSector(0, 0, 0, 1, 2), std::nullopt);
    // readSector reads there.
    Bytes buf(300);
    ASSERT_EQ(img.image.readSector(3, 0, 0, 2, 1, buf.data(), 300), 300);
    // Takes the bytes straight from the image at the located offset, 1,532 + 1,232 = 2,764, which
    // ties locateSector and readSector to the same place.
    EXPECT_EQ(Bytes(image.begin() + second + 688 + 16 + 512 + 16, image.begin() + second + 688 + 16 + 512 + 16 + 300),
              buf);
}

TEST(D88ImageTrackHeaders, EveryFieldAndWhyTheWalkEnded) {
    RawDisk disk;
    // Each field gets a value of its own where it can, so that two fields swapped in decoding
    // would show up in the comparison below.
    RawHeader first = raw(1, 3, 8);
    first.c = 4;
    first.h = 1;
    first.n = 3;
    first.density = 0x40;
    first.deletedMark = 0x10;
    first.status = 0xB0;
    disk.headers = std::vector<RawHeader>{first, raw(2, 3, 0), raw(3, 3, 5), raw(4, 3), raw(5, 0), raw(6, 7)};
    // The headers lie at 688, 712, 728, 749, 769 and 789, and the sectors end at 809. Track 3
    // starts 5 bytes behind that, at 814.
    disk.tracks = {{0, disk.headerOffset(0)}, {1, disk.headerOffset(3)}, {2, disk.headerOffset(5)},
                   {3, disk.headerOffset(6) + 5}, {4, 0}, {5, 300000}};
    // Far above the real size, so that track 3's offset of 814 passes the check against diskSize
    // and fails only for want of a whole header. Track 5's offset of 300,000 is still beyond it
    // and counts as no track.
    disk.diskSize = 200000;
    Bytes image = disk.build();
    // The 8 bytes make the file 817 long, leaving half a header at 809 for the walk of track 2 to
    // stop at.
    image.resize(image.size() + 8, 0);  // a short header after the last
    OpenImage img(image);
    EXPECT_EQ(img.image.trackHeaders(0).end, D88TrackWalk::End::NoTrack) << "no disk selected";
    ASSERT_TRUE(img.image.selectDisk(0));

    const D88TrackWalk walk = img.image.trackHeaders(0);
    EXPECT_EQ(walk.end, D88TrackWalk::End::LastOfCount);
    ASSERT_EQ(walk.headers.size(), 3u);
    const d88::SectorHeader firstFields{4, 1, 1, 3, 3, 0x40, 0x10, 0xB0, 8};
    EXPECT_EQ(walk.headers[0].fields, firstFields);
    EXPECT_EQ(walk.headers[0].dataOffset, disk.headerOffset(0) + 16);
    const d88::SectorHeader thirdFields{0, 0, 3, 2, 3, 0, 0, 0, 5};
    EXPECT_EQ(walk.headers[2].fields, thirdFields);
    EXPECT_EQ(walk.headers[2].dataOffset, disk.headerOffset(2) + 16);

    const D88TrackWalk fromFourth = img.image.trackHeaders(1);
    // The header with count 0 ends the walk and is not itself listed, so one header remains, the
    // fourth.
    EXPECT_EQ(fromFourth.end, D88TrackWalk::End::CountZero);
    ASSERT_EQ(fromFourth.headers.size(), 1u);
    EXPECT_EQ(fromFourth.headers[0].fields.r, 4);
    const D88TrackWalk fromSixth = img.image.trackHeaders(2);
    EXPECT_EQ(fromSixth.end, D88TrackWalk::End::ShortHeader);
    EXPECT_EQ(fromSixth.headers.size(), 1u);
    EXPECT_EQ(img.image.trackHeaders(3).end, D88TrackWalk::End::ShortHeader);
    EXPECT_TRUE(img.image.trackHeaders(3).headers.empty());
    // The four ways to have no track: an offset of 0, an offset beyond diskSize, and an index past
    // either end of the table.
    for (int refused : {4, 5, 164, -1}) {
        EXPECT_EQ(img.image.trackHeaders(refused).end, D88TrackWalk::End::NoTrack) << refused;
        EXPECT_TRUE(img.image.trackHeaders(refused).headers.empty()) << refused;
    }
}

TEST(D88ImageDiskInfo, OffsetsAndHeaderFields) {
    D88Disk a = diskWith({{0, gameTrack(0)}, {5, gameTrack(5)}});
    a.name = "FIRST DISK";
    D88Disk b = diskWith({{1, gameTrack(1)}});
    // Seventeen characters fill the name field completely, leaving no terminating NUL, so the
    // comparison below goes by the field's length.
    b.name = "0123456789ABCDEFG";
    Bytes image = buildD88({a, b});
    // Patched into the finished image at offsets that hold for the first disk alone, since its
    // header begins at byte 0.
    image[0x1A] = 0x10;
    image[0x1B] = 0x20;
    const std::size_t second = buildD88Disk(a).size();
    OpenImage img(image);
    EXPECT_EQ(img.image.imageSize(), image.size());
    ASSERT_EQ(img.image.getDiskCount(), 2);
    const std::optional<D88DiskInfo> first = img.image.diskInfo(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->offset, 0);
    EXPECT_EQ(std::string(first->header.name.begin(), first->header.name.begin() + 10), "FIRST DISK");
    EXPECT_EQ(first->header.name[10], 0);
    EXPECT_EQ(first->header.writeProtect, 0x10);
    EXPECT_EQ(first->header.mediaType, 0x20);
    EXPECT_EQ(first->header.diskSize, second);
    EXPECT_EQ(first->header.trackOffsets[0], 688u);
    // Track 5 is stored directly after track 0, so its offset is 688 + 4,752 = 5,440: stored
    // tracks are packed, and skipped indexes take no room.
    EXPECT_EQ(first->header.trackOffsets[5], 688u + 9 * (16 + 512));
    EXPECT_EQ(first->header.trackOffsets[1], 0u);
    const std::optional<D88DiskInfo> other = img.image.diskInfo(1);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->offset, static_cast<std::int32_t>(second));
    EXPECT_EQ(std::string(other->header.name.begin(), other->header.name.end()), "0123456789ABCDEFG");
    // Track offsets count from the start of their own disk: 688 again, although this disk begins
    // at 10,192 in the image.
    EXPECT_EQ(other->header.trackOffsets[1], 688u);
    EXPECT_FALSE(img.image.diskInfo(2));
    EXPECT_FALSE(img.image.diskInfo(-1));
    // A reader that was not opened gives an empty result for both queries, which differs from an
    // image of size 0.
    D88Image closed;
    EXPECT_FALSE(closed.diskInfo(0));
    EXPECT_FALSE(closed.imageSize());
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
            // Asks for sector 1 with 512 bytes under the ID that belongs to the track, cylinder
            // track / 2 and head track % 2, over the whole table of 164 indexes.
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
    // The disk has 256-byte sectors, code 1, numbered up to 16. Reading number 16 on tracks 0 and
    // 79 makes the walk go deep into the first and the last of its 80 tracks.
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
    // Sector 1 is whole and sector 2 gives nothing, so the run stops after 256 of the 512 bytes
    // and reports what it has.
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
