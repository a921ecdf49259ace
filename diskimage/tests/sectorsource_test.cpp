// The disk image sources over in-memory files (memfileops): the file calls
// they make are counted, a file can shrink while open, seeks can fail.
#include <gtest/gtest.h>

#include <vector>

#include "bytes.h"
#include "d88builder.h"
#include "memfileops.h"
#include "sectorsource.h"

using namespace fixtures;

namespace {

// Builds small D88 images and raw dumps in memory, opens them as sector sources and checks which
// bytes come back for a track and sector number. The D88 tests mostly give every sector its own
// byte pattern, so a sector taken from the wrong place shows up as a mismatch. The in-memory
// files, handles, counts and the seek failure are shared by the whole process, which is why the
// fixture clears them around each test. Tests that check read or seek counts set them to zero, or
// note them, after opening, because opening a source may itself touch the file.
class SectorSourceTest : public ::testing::Test {
protected:
    void SetUp() override { memfs::reset(); }
    // A test's local sources are destroyed when its body ends, before this runs, so their handles
    // are released while the in-memory files still know them.
    void TearDown() override { memfs::reset(); }
};

// A sector of `size` bytes whose bytes mark the track, the sector and the
// position inside it.
Bytes marked(int track, int r, std::size_t size) {
    // The sum wraps at 256: marked(0, 5) starts at 35 and marked(1, 5) at 66, so equal sector
    // numbers on neighbouring tracks differ. Since a byte does not depend on `size`, a shorter
    // pattern is the exact start of a longer one, which the tests of truncated reads rely on.
    Bytes b(size);
    for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<std::uint8_t>(track * 31 + r * 7 + k);
    return b;
}

// Tracks 0 to tracks-1, each of sectors 1..8 of 1024 bytes, stored in order.
D88Disk plainDisk(int tracks) {
    // Each sector takes a 16-byte header and 1024 bytes of data, so a track is 8 * 1040 = 8320
    // bytes. Track 0 starts at 688, right after the disk header, and track 1 at 9008; several
    // tests below compute sizes from these places.
    D88Disk disk;
    for (int t = 0; t < tracks; ++t) {
        for (int r = 1; r <= 8; ++r)
            disk.tracks[t].sectors.push_back(makeSector(t / 2, t % 2, r, 3, marked(t, r, 1024)));
    }
    return disk;
}

// Trims the buffer to the count the source reports, so one comparison checks both length and
// content, and a refused sector comes back empty. The 0xEE filling makes bytes that were counted
// but not written differ from the expected pattern.
Bytes readOne(SectorReader& source, std::uint32_t track, std::uint32_t sector, std::uint32_t size,
              std::uint32_t* count = nullptr) {
    Bytes buffer(size, 0xEE);
    const std::uint32_t got = source.readSector(track, sector, buffer.data(), size);
    if (count) *count = got;
    buffer.resize(got);
    return buffer;
}

struct KindCase {
    std::string path;
    ImageKind kind;
};

// Only the last dot of the last path component decides, in any letter case: a folder called
// dir.d88 does not make its files D88, and neither does the longer extension d88x.
TEST_F(SectorSourceTest, KindComesFromTheExtension) {
    const std::vector<KindCase> host = {
        {"GAME.D88", ImageKind::D88},   {"game.d88", ImageKind::D88},    {"game.88D", ImageKind::D88},
        {"game.dx1", ImageKind::Beta},  {"game.img", ImageKind::Beta},   {"game.", ImageKind::Beta},
        {"game", ImageKind::Beta},      {"dir.d88/game", ImageKind::Beta},
        {"\xE6\x97\xA5.d88/disk", ImageKind::Beta}, {"\xE6\x97\xA5/disk.D88", ImageKind::D88},
        {"a.tar.d88", ImageKind::D88},  {"game.d88x", ImageKind::Beta},
    };
    for (const auto& c : host) EXPECT_EQ(detectImageKind(c.path.c_str(), host::kPosixConventions), c.kind) << c.path;
    // The same rule with the backslash and the drive colon as separators. In Shift-JIS, 95 5C is a
    // single character whose second byte has the value of a backslash, so that name must not
    // confuse the search for the extension.
    const std::vector<KindCase> windows = {
        {"C:\\GAMES\\DISK.D88", ImageKind::D88}, {"C:\\MY.D88\\DISK", ImageKind::Beta},
        {"\x95\x5C.d88", ImageKind::D88},        {"C:game.88d", ImageKind::D88},
    };
    for (const auto& c : windows)
        EXPECT_EQ(detectImageKind(c.path.c_str(), host::kWindowsConventions), c.kind) << c.path;
}

TEST_F(SectorSourceTest, FactoryFollowsTheKindTag) {
    // A one-track image is 688 + 8320 = 9008 bytes, which matches no raw geometry; that is what
    // makes the untagged open further down fail.
    memfs::put("disk.img", buildD88Disk(plainDisk(1)));
    memfs::put("raw.d88", Bytes(327680, 0x11));
    // An explicit tag wins over the name.
    auto d88 = openSectorSource("disk.img", ImageKind::D88);
    ASSERT_TRUE(d88);
    EXPECT_EQ(readOne(*d88, 0, 8, 1024), marked(0, 8, 1024));
    auto raw = openSectorSource("raw.d88", ImageKind::Beta);
    ASSERT_TRUE(raw);
    EXPECT_EQ(readOne(*raw, 0, 1, 256), Bytes(256, 0x11));
    // Name decides with no tag: the D88 file named .img is taken as raw of no known size.
    EXPECT_FALSE(openSectorSource("disk.img", ImageKind::None));
    // Noted here rather than compared with a fixed number, because the refused open just above may
    // have opened the file before giving up.
    const int opens = memfs::counts().opens;
    EXPECT_FALSE(openSectorSource("disk.img", static_cast<ImageKind>(0x12345678)));
    EXPECT_EQ(memfs::counts().opens, opens);  // an unknown tag opens nothing
    EXPECT_FALSE(openSectorSource("missing.d88", ImageKind::None));
    // Destroying a source must give its handle back even when close() was not called.
    d88.reset();
    raw.reset();
    EXPECT_EQ(memfs::openHandles(), 0);
}

TEST_F(SectorSourceTest, D88FileMustHoldItsHeader) {
    // The header is 32 bytes plus 164 track offsets of 4 bytes, 688 in all, so 687 is one byte
    // short. With 688 zero bytes the source opens, but every track offset is 0 and no track can be
    // found.
    memfs::put("short.d88", Bytes(687, 0));
    memfs::put("empty.d88", Bytes(688, 0));
    EXPECT_FALSE(openSectorSource("short.d88", ImageKind::None));
    EXPECT_EQ(memfs::openHandles(), 0);  // closed again
    auto source = openSectorSource("empty.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->readSector(0, 1, nullptr, 1024), 0u);
    source->close();
    EXPECT_EQ(memfs::openHandles(), 0);
}

// One image size and the geometry it must select, where tracks * sectorsPerTrack * sectorBytes
// equals the size, as in 80 * 16 * 256 = 327680. Rows that must be refused leave the geometry at
// 0, and the test goes no further than the open for them.
struct RawCase {
    std::size_t size;
    bool opens;
    std::uint32_t tracks, sectorsPerTrack, sectorBytes;
};

TEST_F(SectorSourceTest, RawGeometries) {
    const std::vector<RawCase> cases = {
        {327680, true, 80, 16, 256},     {1025024, true, 154, 26, 256}, {1182720, true, 154, 15, 512},
        {1261568, true, 154, 8, 1024},   {1261567, false, 0, 0, 0},     {1261569, false, 0, 0, 0},
        {327679, false, 0, 0, 0},        {0, false, 0, 0, 0},
        // A whole data disk's dump is ardane's geometry, not progdisk's.
        {737280, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Every case uses the same file name, and the handle check expects exactly 0 or 1, so
        // nothing may carry over from the case before.
        memfs::reset();
        memfs::put("disk.img", randomBytes(c.size, static_cast<std::uint32_t>(c.size)));
        auto source = openSectorSource("disk.img", ImageKind::None);
        ASSERT_EQ(static_cast<bool>(source), c.opens) << c.size;
        EXPECT_EQ(memfs::openHandles(), c.opens ? 1 : 0) << c.size;
        if (!source) continue;
        const Bytes& file = memfs::contents("disk.img");
        // The last sector ends exactly at the end of the file, so this checks all three numbers of
        // the geometry at once. The read asks for 1024 bytes, and with smaller sectors it must
        // still stop after one sector.
        const Bytes last(file.end() - c.sectorBytes, file.end());
        EXPECT_EQ(readOne(*source, c.tracks - 1, c.sectorsPerTrack, 1024), last) << c.size;
        // Sector numbers start at 1, so track 1 sector 2 has sectorsPerTrack + 1 sectors before
        // it: 17 * 256 = 4352 bytes for the smallest geometry.
        const std::size_t second = (c.sectorsPerTrack + 1) * c.sectorBytes;  // track 1 sector 2
        EXPECT_EQ(readOne(*source, 1, 2, 100), Bytes(file.begin() + second, file.begin() + second + 100));
        // Only the low 8 bits of the sector number count.
        EXPECT_EQ(readOne(*source, 1, 0x102, 100), Bytes(file.begin() + second, file.begin() + second + 100));
        // Sector 0 would lie before its track, and the number after the last would land on the
        // next track's first sector; both must be refused instead of being turned into a position.
        EXPECT_EQ(readOne(*source, 0, 0, 1024).size(), 0u);
        EXPECT_EQ(readOne(*source, 0, c.sectorsPerTrack + 1, 1024).size(), 0u);
        EXPECT_EQ(readOne(*source, c.tracks, 1, 1024).size(), 0u);
        // Without a buffer the count comes without a file access.
        const int reads = memfs::counts().reads;
        // The count is one sector's size although 4096 bytes are asked for, so a caller can use
        // this form to learn the size.
        EXPECT_EQ(source->readSector(0, 1, nullptr, 4096), c.sectorBytes);
        EXPECT_EQ(memfs::counts().reads, reads);
        source->close();
        EXPECT_EQ(memfs::openHandles(), 0);
    }
}

TEST_F(SectorSourceTest, RawImageThatShrankDeliversShort) {
    memfs::put("disk.img", Bytes(327680, 0x5A));
    auto source = openSectorSource("disk.img", ImageKind::None);
    ASSERT_TRUE(source);
    // The file loses 100 bytes after its size chose the geometry. The last sector starts at 327680
    // - 256 = 327424, which leaves 156 of its bytes; the sector before it ends exactly there and
    // stays whole.
    memfs::contents("disk.img").resize(327680 - 100);
    EXPECT_EQ(readOne(*source, 79, 16, 256).size(), 156u);
    EXPECT_EQ(readOne(*source, 79, 15, 256).size(), 256u);
}

TEST_F(SectorSourceTest, D88DeliversAtMostDataSize) {
    D88Disk disk;
    // Both headers carry n = 3, the code for 1024 bytes, while their data is 256 and 2048 bytes
    // long. The count delivered is the smaller of the stored data size and the size asked for, and
    // n plays no part.
    disk.tracks[0].sectors = {makeSector(0, 0, 1, 3, marked(0, 1, 256)), makeSector(0, 0, 2, 3, marked(0, 2, 2048))};
    memfs::put("d.d88", buildD88Disk(disk));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 0, 1, 1024), marked(0, 1, 256));
    EXPECT_EQ(readOne(*source, 0, 2, 1024), marked(0, 2, 1024));
    EXPECT_EQ(source->readSector(0, 2, nullptr, 4096), 2048u);
}

TEST_F(SectorSourceTest, D88FindsSectorsByRAlone) {
    D88Disk disk;
    // The deleted mark, the status and the mismatched c, h and n must not hide the sector, and its
    // n of 1 must not shorten the 1024 bytes.
    D88Sector odd = makeSector(9, 1, 3, 1, marked(0, 3, 1024));  // c, h, n unlike the track's
    odd.deletedMark = 0x10;
    odd.status = 0xB0;
    disk.tracks[0].sectors = {makeSector(0, 0, 5, 3, marked(0, 5, 1024)), makeSector(0, 0, 5, 3, marked(1, 5, 1024)),
                              odd};
    memfs::put("d.d88", buildD88Disk(disk));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 0, 5, 1024), marked(0, 5, 1024));  // the first of two with r 5
    EXPECT_EQ(readOne(*source, 0, 3, 1024), marked(0, 3, 1024));
    // Only the low 8 bits of the number are compared, as for raw images: 0x105 finds r 5.
    EXPECT_EQ(readOne(*source, 0, 0x105, 1024), marked(0, 5, 1024));
    EXPECT_EQ(readOne(*source, 0, 4, 1024).size(), 0u);
}

TEST_F(SectorSourceTest, D88TrackOutOfRangeOrAbsent) {
    D88Disk disk = plainDisk(2);
    // Gives track 3 real data, so that only its zero offset can be the reason it is not found.
    disk.tracks[3] = disk.tracks[1];
    disk.offsetOverrides[3] = 0;  // stored, but its offset says absent
    memfs::put("d.d88", buildD88Disk(disk));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 164, 1, 1024).size(), 0u);  // nothing cached
    EXPECT_EQ(readOne(*source, 1, 1, 1024), marked(1, 1, 1024));
    EXPECT_EQ(readOne(*source, 164, 1, 1024).size(), 0u);  // track 1 cached
    // The largest 32-bit number must be refused too; a range check that added 1 to it would wrap
    // round to 0.
    EXPECT_EQ(readOne(*source, 0xFFFFFFFF, 1, 1024).size(), 0u);
    EXPECT_EQ(readOne(*source, 2, 1, 1024).size(), 0u);
    EXPECT_EQ(readOne(*source, 3, 1, 1024).size(), 0u);
}

TEST_F(SectorSourceTest, D88ReadsATrackOnce) {
    memfs::put("d.d88", buildD88Disk(plainDisk(3)));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    // Leaves the reading of the disk header out of the counts.
    memfs::counts() = {};
    EXPECT_EQ(readOne(*source, 1, 1, 1024), marked(1, 1, 1024));
    EXPECT_EQ(readOne(*source, 1, 2, 1024), marked(1, 2, 1024));
    EXPECT_EQ(readOne(*source, 1, 8, 1024), marked(1, 8, 1024));
    EXPECT_EQ(memfs::counts().reads, 1);
    EXPECT_EQ(memfs::counts().seeks, 1);
    // One track is held at a time: loading track 2 drops track 1, so going back to track 1 costs a
    // third read.
    EXPECT_EQ(readOne(*source, 2, 1, 1024), marked(2, 1, 1024));
    EXPECT_EQ(readOne(*source, 1, 3, 1024), marked(1, 3, 1024));
    EXPECT_EQ(memfs::counts().reads, 3);
}

TEST_F(SectorSourceTest, D88FailedSeekKeepsTheCache) {
    memfs::put("d.d88", buildD88Disk(plainDisk(2)));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    // Puts track 0 into the cache, so there is something to keep when the seek fails.
    EXPECT_EQ(readOne(*source, 0, 1, 1024), marked(0, 1, 1024));
    memfs::failSeeks(true);
    // The seek fails before any track data is read, so the held track is untouched and must still
    // count as track 0, not as the track asked for.
    EXPECT_EQ(readOne(*source, 1, 1, 1024).size(), 0u);
    EXPECT_EQ(readOne(*source, 0, 2, 1024), marked(0, 2, 1024));  // still track 0, from memory
    memfs::failSeeks(false);
    EXPECT_EQ(readOne(*source, 1, 1, 1024), marked(1, 1, 1024));  // loads afresh
}

TEST_F(SectorSourceTest, D88ShortTrackReadEmptiesTheCache) {
    memfs::put("d.d88", buildD88Disk(plainDisk(2)));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 0, 1, 1024), marked(0, 1, 1024));
    // Track 1 starts at 688 + 8 * 1040 = 9008, so 100 of its 8320 bytes are left.
    memfs::contents("d.d88").resize(688 + 8 * 1040 + 100);  // track 1 cut short
    EXPECT_EQ(readOne(*source, 1, 1, 1024).size(), 0u);
    memfs::counts() = {};
    // Unlike a failed seek, a short read gives up the held track, so track 0 has to come from the
    // file again; serving it from memory could deliver the remains of track 1.
    EXPECT_EQ(readOne(*source, 0, 1, 1024), marked(0, 1, 1024));
    EXPECT_EQ(memfs::counts().reads, 1);  // no track was cached any more
}

TEST_F(SectorSourceTest, D88TrackEndsAtDiskSize) {
    // diskSize equal to track 1's offset: track 1 loads empty.
    D88Disk disk = plainDisk(2);
    // A track's length is the disk size less its offset: 9008 - 688 = 8320 for track 0, just
    // enough for its eight sectors, and 9008 - 9008 = 0 for track 1.
    disk.diskSize = 688 + 8 * 1040;
    memfs::put("equal.d88", buildD88Disk(disk));
    auto equal = openSectorSource("equal.d88", ImageKind::None);
    ASSERT_TRUE(equal);
    EXPECT_EQ(readOne(*equal, 0, 8, 1024), marked(0, 8, 1024));
    EXPECT_EQ(readOne(*equal, 1, 1, 1024).size(), 0u);

    // diskSize 0: every track takes 16,384 bytes, so a track near the end of
    // the file fails to load, while one with enough bytes after it loads.
    disk.diskSize = 0;
    memfs::put("zero.d88", buildD88Disk(disk));
    auto zero = openSectorSource("zero.d88", ImageKind::None);
    ASSERT_TRUE(zero);
    // The file has 688 + 2 * 8320 = 17328 bytes. Track 0 needs them up to 688 + 16384 = 17072, but
    // track 1 would need them up to 9008 + 16384 = 25392, and a track that cannot be read in full
    // is not loaded at all.
    EXPECT_EQ(readOne(*zero, 0, 8, 1024), marked(0, 8, 1024));  // 16,384 bytes follow it
    EXPECT_EQ(readOne(*zero, 1, 1, 1024).size(), 0u);            // the file ends sooner
    // Lengthens the file to 33712 bytes, past the 25392 that track 1 needs. The tail stays in
    // place for the next case as well.
    disk.tail = Bytes(16384, 0);
    memfs::put("zero.d88", buildD88Disk(disk));
    auto padded = openSectorSource("zero.d88", ImageKind::None);
    ASSERT_TRUE(padded);
    EXPECT_EQ(readOne(*padded, 0, 8, 1024), marked(0, 8, 1024));
    EXPECT_EQ(readOne(*padded, 1, 8, 1024), marked(1, 8, 1024));

    // diskSize below a track's offset, not 0: that track too takes 16,384 bytes.
    disk.diskSize = 100;
    memfs::put("below.d88", buildD88Disk(disk));
    auto below = openSectorSource("below.d88", ImageKind::None);
    ASSERT_TRUE(below);
    EXPECT_EQ(readOne(*below, 1, 8, 1024), marked(1, 8, 1024));
}

TEST_F(SectorSourceTest, D88TrackIsCutAt16384Bytes) {
    D88Disk disk;
    // Seventeen sectors take 17 * 1040 = 17680 bytes, more than the 16,384 loaded for one track.
    // Sector 16 starts at 15600 and would end at 16640, so it is refused whole rather than
    // delivered in part.
    for (int r = 1; r <= 17; ++r) disk.tracks[0].sectors.push_back(makeSector(0, 0, r, 3, marked(0, r, 1024)));
    disk.tracks[1].sectors.push_back(makeSector(0, 1, 1, 3, marked(1, 1, 1024)));
    memfs::put("d.d88", buildD88Disk(disk));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 0, 15, 1024), marked(0, 15, 1024));  // ends at 15,600
    EXPECT_EQ(readOne(*source, 0, 16, 1024).size(), 0u);            // runs past 16,384
    EXPECT_EQ(readOne(*source, 0, 17, 1024).size(), 0u);
    // The limit shortens what is loaded of track 0, not where the next track begins: track 1 is
    // found by its own offset.
    EXPECT_EQ(readOne(*source, 1, 1, 1024), marked(1, 1, 1024));
}

TEST_F(SectorSourceTest, D88SectorCountsDecideTheWalk) {
    D88Disk disk;
    // Where a test does not set sectorCount, the builder fills in the number of sectors on the
    // track. Each track here breaks one header field, to show that the walk goes by the headers
    // and not by the data that follows.
    disk.tracks[0].sectors = {makeSector(0, 0, 1, 3, marked(0, 1, 1024)), makeSector(0, 0, 2, 3, marked(0, 2, 1024))};
    disk.tracks[0].sectors[0].sectorCount = 0;  // the first header's count is 0: nothing is counted
    disk.tracks[1].sectors = {makeSector(0, 1, 1, 3, marked(1, 1, 1024)), makeSector(0, 1, 2, 3, marked(1, 2, 1024)),
                              makeSector(0, 1, 3, 3, marked(1, 3, 1024))};
    // The count is taken from the header just reached, not only from the first: the first says 3
    // and lets the walk go on, the second says 2 and ends it.
    disk.tracks[1].sectors[1].sectorCount = 2;  // the walk ends after the second header
    disk.tracks[2].sectors = {makeSector(1, 0, 1, 3, marked(2, 1, 1024))};
    disk.tracks[2].sectors[0].dataSize = 2000;  // its data runs past the track
    memfs::put("d.d88", buildD88Disk(disk));
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 0, 1, 1024).size(), 0u);
    EXPECT_EQ(readOne(*source, 0, 2, 1024).size(), 0u);
    EXPECT_EQ(readOne(*source, 1, 2, 1024), marked(1, 2, 1024));
    EXPECT_EQ(readOne(*source, 1, 3, 1024).size(), 0u);
    // The header claims 2000 bytes but 1024 are left in the track, so the sector is not found at
    // all, instead of being delivered short.
    EXPECT_EQ(readOne(*source, 2, 1, 1024).size(), 0u);
}

TEST_F(SectorSourceTest, D88ReadsOnlyTheFirstDisk) {
    D88Disk first = plainDisk(1);
    D88Disk second;
    // The second disk has the same sector 8 on track 0 and a track 1 that the first disk lacks, so
    // reading on into it would show as 0x77 bytes.
    second.tracks[0].sectors = {makeSector(0, 0, 8, 3, Bytes(1024, 0x77))};
    second.tracks[1].sectors = {makeSector(0, 1, 1, 3, Bytes(1024, 0x77))};
    memfs::put("two.d88", buildD88({first, second}));
    auto source = openSectorSource("two.d88", ImageKind::None);
    ASSERT_TRUE(source);
    EXPECT_EQ(readOne(*source, 0, 8, 1024), marked(0, 8, 1024));
    EXPECT_EQ(readOne(*source, 1, 1, 1024).size(), 0u);
}

// locateSector gives where readSector reads, from the same lookup: for a
// D88 image the sector found in the loaded track, for a raw image the
// computed position without a file access.
TEST_F(SectorSourceTest, D88LocatesTheSectorReadSectorDelivers) {
    D88Disk disk;
    // 300 bytes matches no sector size code, so a count worked out from n could not pass.
    D88Sector odd = makeSector(9, 1, 3, 1, marked(0, 3, 300));
    odd.density = 0x40;
    odd.deletedMark = 0x10;
    odd.status = 0xB0;
    disk.tracks[0].sectors = {makeSector(0, 0, 5, 3, marked(0, 5, 1024)), makeSector(0, 0, 5, 3, marked(1, 5, 1024)),
                              odd};
    disk.tracks[2].sectors = {makeSector(1, 0, 1, 3, marked(2, 1, 1024)), makeSector(1, 0, 2, 3, marked(2, 2, 1024))};
    disk.tracks[2].sectors[0].sectorCount = 1;  // the count ends the walk after the first
    const Bytes image = buildD88Disk(disk);
    memfs::put("d.d88", image);
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    // Track 1 has no sectors and takes no room, so track 2 follows track 0 directly: two sectors
    // of 1040 bytes, then one of 16 + 300 = 316.
    const std::uint32_t track0 = 688, track2 = 688 + 2 * 1040 + 316;
    // The place given is that of the data, 16 bytes past the sector's header, and is counted from
    // the start of the file.
    EXPECT_EQ(source->locateSector(0, 5), (SectorLocation{track0 + 16, 1024}));  // the first of two
    EXPECT_EQ(source->locateSector(0, 0x103), (SectorLocation{track0 + 2 * 1040 + 16, 300}));
    EXPECT_EQ(source->locateSector(0, 4), std::nullopt);
    EXPECT_EQ(source->locateSector(1, 1), std::nullopt);
    EXPECT_EQ(source->locateSector(164, 1), std::nullopt);
    EXPECT_EQ(source->locateSector(2, 1), (SectorLocation{track2 + 16, 1024}));
    EXPECT_EQ(source->locateSector(2, 2), std::nullopt);
    // Asks for more than any of these sectors holds, so the read returns the whole sector and its
    // length must equal the located count.
    for (const auto& [track, sector] : {std::pair{0u, 5u}, {0u, 3u}, {2u, 1u}}) {
        const std::optional<SectorLocation> at = source->locateSector(track, sector);
        ASSERT_TRUE(at);
        EXPECT_EQ(readOne(*source, track, sector, 4096),
                  Bytes(image.begin() + at->offset, image.begin() + at->offset + at->count));
    }

    // The headers the count walks, with every field.
    const auto headers = source->trackHeaders(0);
    ASSERT_TRUE(headers);
    // Both headers with r 5 are listed, although a lookup by number stops at the first of them.
    ASSERT_EQ(headers->size(), 3u);
    EXPECT_EQ((*headers)[0], (SourceTrackHeader{{0, 0, 5, 3, 3, 0, 0, 0, 1024}, track0 + 16}));
    EXPECT_EQ((*headers)[2], (SourceTrackHeader{{9, 1, 3, 1, 3, 0x40, 0x10, 0xB0, 300}, track0 + 2 * 1040 + 16}));
    const auto cut = source->trackHeaders(2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 1u);
    // A track that is absent or out of range gives no list at all, which a caller can tell apart
    // from an empty list.
    EXPECT_FALSE(source->trackHeaders(1));
    EXPECT_FALSE(source->trackHeaders(164));
}

// The disk header is decoded as d88format.h decodes it: track offsets and a
// disk size that need all four bytes, the last tracks of the 164 among them.
TEST_F(SectorSourceTest, D88HeaderDecodedAsTheFormatSays) {
    D88Disk disk;
    // Leaving out tracks 0 to 99 puts zero offsets ahead of the 64 used ones. Those 64 tracks take
    // 64 * 8320 bytes, which with the header makes 533168, enough to push the size and the last
    // offsets past 0x80000.
    for (int t = 100; t < d88::kTrackCount; ++t) {
        for (int r = 1; r <= 8; ++r)
            disk.tracks[t].sectors.push_back(makeSector(t / 2, t % 2, r, 3, marked(t, r, 1024)));
    }
    const Bytes image = buildD88Disk(disk);
    ASSERT_GT(image.size(), 0x80000u);
    memfs::put("d.d88", image);
    auto source = openSectorSource("d.d88", ImageKind::None);
    ASSERT_TRUE(source);
    // The expected offsets come from the format's own parser, so the source and that parser must
    // agree on every one of the 164 entries.
    const d88::DiskHeader header = d88::parseDiskHeader(image.data());
    EXPECT_EQ(header.diskSize, image.size());
    for (std::uint32_t t = 0; t < d88::kTrackCount; ++t) {
        SCOPED_TRACE(t);
        if (header.trackOffsets[t] == 0) {
            EXPECT_EQ(source->locateSector(t, 1), std::nullopt);
            continue;
        }
        EXPECT_EQ(source->locateSector(t, 1), (SectorLocation{header.trackOffsets[t] + 16, 1024}));
        EXPECT_EQ(readOne(*source, t, 8, 1024), marked(static_cast<int>(t), 8, 1024));
    }
    EXPECT_GT(header.trackOffsets[163], 0xFFFFu);
}

TEST_F(SectorSourceTest, RawLocatesByPositionAlone) {
    memfs::put("disk.img", randomBytes(327680, 7));
    auto source = openSectorSource("disk.img", ImageKind::None);
    ASSERT_TRUE(source);
    memfs::counts() = {};
    EXPECT_EQ(source->locateSector(0, 1), (SectorLocation{0, 256}));
    // Track 1 sector 2 has 16 + 1 = 17 sectors before it.
    EXPECT_EQ(source->locateSector(1, 2), (SectorLocation{17 * 256, 256}));
    // The low 8 bits of 0x110 are 16, the last sector of the track, so this is the last sector of
    // the file.
    EXPECT_EQ(source->locateSector(79, 0x110), (SectorLocation{327680 - 256, 256}));
    EXPECT_EQ(source->locateSector(80, 1), std::nullopt);
    EXPECT_EQ(source->locateSector(0, 0), std::nullopt);
    EXPECT_EQ(source->locateSector(0, 17), std::nullopt);
    EXPECT_EQ(memfs::counts().reads + memfs::counts().seeks, 0);
    EXPECT_FALSE(source->trackHeaders(0)) << "a raw dump has no headers";
}

TEST_F(SectorSourceTest, KnowsItsImageFile) {
    memfs::put("disk.img", Bytes(327680, 1));
    memfs::put("disk.d88", buildD88Disk(plainDisk(1)));
    for (const char* name : {"disk.img", "disk.d88"}) {
        auto source = openSectorSource(name, ImageKind::None);
        ASSERT_TRUE(source) << name;
        EXPECT_TRUE(source->isImageFile(name)) << name;
        EXPECT_FALSE(source->isImageFile("other.bin")) << name;
        source->close();
        // A closed source no longer recognises its file, so the question has to be asked while it
        // is open.
        EXPECT_FALSE(source->isImageFile(name)) << name;
    }
}

// The readers over memory (sectorreader.h) are the ones the file sources
// use: every sector, place and header the same, the image's size choosing
// the raw geometry; what is neither kind is refused alike.
TEST_F(SectorSourceTest, TheReadersOverMemoryGiveWhatTheFileGives) {
    // Track 1 gets a sector shorter than the rest, which moves everything stored after it, and
    // track 2 is stored but marked absent, so the comparison covers irregular places as well as
    // regular ones.
    D88Disk odd = plainDisk(3);
    odd.tracks[1].sectors[2] = makeSector(0, 1, 3, 1, marked(1, 3, 256));
    odd.offsetOverrides[2] = 0;
    const struct {
        const char* name;
        Bytes bytes;
    } images[] = {{"d.d88", buildD88Disk(odd)}, {"disk.img", randomBytes(327680, 3)}, {"big.img", randomBytes(1261568, 4)}};
    for (const auto& image : images) {
        memfs::put(image.name, image.bytes);
        auto file = openSectorSource(image.name, ImageKind::None);
        const bool d88 = detectImageKind(image.name) == ImageKind::D88;
        auto stream = std::make_unique<MemorySectorStream>(image.bytes);
        auto memory = d88 ? readD88Sectors(std::move(stream)) : readRawSectors(std::move(stream));
        ASSERT_TRUE(file && memory) << image.name;
        // The ranges go past the valid ones on purpose: sector 0, sectors above 8 or 16, and track
        // 3, which the D88 image lacks. Both sides must refuse the same requests, not just deliver
        // the same data.
        for (std::uint32_t track = 0; track < 4; ++track) {
            EXPECT_EQ(file->trackHeaders(track), memory->trackHeaders(track)) << image.name << " " << track;
            for (std::uint32_t r = 0; r <= 18; ++r) {
                EXPECT_EQ(file->locateSector(track, r), memory->locateSector(track, r)) << image.name;
                EXPECT_EQ(readOne(*file, track, r, 2048), readOne(*memory, track, r, 2048)) << image.name;
            }
        }
    }
    // 100 bytes is too short for a D88 header and is no raw image size either, so both readers
    // must refuse it.
    const Bytes header(100, 0);
    EXPECT_FALSE(readD88Sectors(std::make_unique<MemorySectorStream>(header)));
    EXPECT_FALSE(readRawSectors(std::make_unique<MemorySectorStream>(header)));
}

TEST(RawGeometries, SizesFollowFromTheTable) {
    const std::uint32_t sizes[] = {327680, 1025024, 1182720, 1261568};
    // Stops the test if the table gains or loses an entry, before the loop could index past either
    // array.
    ASSERT_EQ(std::size(kRawGeometries), std::size(sizes));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kRawGeometries[i].imageSize(), sizes[i]);
}

}  // namespace
