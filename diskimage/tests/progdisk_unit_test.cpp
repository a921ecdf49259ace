// progdisk's parts in-process: the entry table, spans over an in-memory
// sector source, output files, and the file operations underneath.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <vector>

#include "fileops.h"
#include "files.h"
#include "process.h"
#include "progdisk.h"
#include "scratch.h"
#include "sectorsource.h"

using namespace fixtures;
using namespace progdisk;

namespace {

// Sectors held in a map; a sector delivers its bytes, at most the size asked.
class MapSource : public SectorSource {
public:
    // Counts the call, looks the sector up and copies at most size bytes, returning how many there
    // were. A sector absent from the map gives 0, and one stored shorter or longer than size gives
    // the smaller of the two lengths, which is how the tests stage missing, short and overlong
    // sectors.
    std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                             std::uint32_t size) override {
        ++reads;
        // Only the low eight bits of the sector number select the entry, while the track is
        // matched in full, so a huge track number finds nothing.
        auto it = sectors.find({track, sector & 0xFF});
        if (it == sectors.end()) return 0;
        const auto n = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(it->second.size()));
        // A null buffer skips the copy but still returns the length that would have been
        // delivered.
        if (buffer) std::copy_n(it->second.begin(), n, buffer);
        return n;
    }
    // Sectors in memory lie in no file.
    std::optional<SectorLocation> locateSector(std::uint32_t, std::uint32_t) override { return std::nullopt; }
    std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t) override { return std::nullopt; }
    // No path is ever the image here, so the test on sparing the image opens a real file through
    // openSectorSource instead.
    bool isImageFile(const char*) const override { return false; }
    void close() override {}

    // Keyed by track, then sector, with sectors numbered from 1. Tests edit it directly to remove
    // or resize a sector.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Bytes> sectors;
    // Counts calls, failed lookups included, so a value of 0 proves that the source was never
    // asked.
    int reads = 0;
};

// Makes the bytes depend on track, sector and position, so that a sector read from the wrong place
// shows up. The cast keeps the low eight bits: track 2, sector 8 starts with 2 * 13 + 8 * 5 = 66,
// then 69, 72 and so on.
Bytes marked(std::uint32_t track, std::uint32_t sector, std::size_t size) {
    Bytes b(size);
    for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<std::uint8_t>(track * 13 + sector * 5 + k * 3);
    return b;
}

// Every sector of tracks 0 to 11 for size code N.
MapSource fullSource(int sizeCode) {
    MapSource source;
    const auto [spt, size] = kSizeCodeGeometries[sizeCode];
    // The map ends at track 11, so a span that runs on into track 12 meets a missing sector.
    for (std::uint32_t t = 0; t < 12; ++t)
        for (std::uint32_t s = 1; s <= spt; ++s) source.sectors[{t, s}] = marked(t, s, size);
    return source;
}

// The bytes a span should give: sectors from (track, sector) on, in order.
Bytes expectedSpan(int sizeCode, std::uint32_t track, std::uint32_t sector, std::uint32_t offset, std::uint32_t count) {
    const auto [spt, size] = kSizeCodeGeometries[sizeCode];
    Bytes all;
    // Whole sectors are gathered from the start of the first one until offset + count bytes are
    // there, and the slice is cut out at the end. For size code 3, track 2, sector 8, offset 512
    // and count 1024, that is 1536 bytes, so two sectors are joined and bytes 512 to 1535
    // returned.
    for (std::uint32_t t = track, s = sector; all.size() < offset + count; ++s) {
        // The increment may step past the last sector, so the wrap is done before the sector is
        // built: after track 2, sector 8 comes track 3, sector 1 when a track has 8 sectors.
        if (s > spt) {
            s = 1;
            ++t;
        }
        const Bytes one = marked(t, s, size);
        all.insert(all.end(), one.begin(), one.end());
    }
    return Bytes(all.begin() + offset, all.begin() + offset + count);
}

// Pins both the entry numbers and their order: 2 + 26 + 5 = 33 entries, with gaps between 2 and 10
// and between 35 and 190.
TEST(ProgDiskTable, ThirtyThreeEntriesInTheirOrder) {
    std::vector<int> expected = {1, 2};
    for (int i = 10; i <= 35; ++i) expected.push_back(i);
    for (int i = 190; i <= 194; ++i) expected.push_back(i);
    EXPECT_EQ(std::vector<int>(kExtractedEntries.begin(), kExtractedEntries.end()), expected);
    EXPECT_EQ(kExtractedEntries.size(), 33u);
    // Size codes 1, 2 and 3 must stand for 256, 512 and 1024 bytes, since the array is indexed by
    // the code itself.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(kSizeCodeGeometries[n].sectorSize, 128u << n);
}

// The four raw bytes of a directory entry and the span they must decode to; nullopt means the
// entry yields no span.
struct DecodeCase {
    std::uint8_t bytes[4];
    std::optional<EntrySpan> span;
};

TEST(ProgDiskTable, DecodesEntries) {
    // The first two bytes are the start address in 256-byte blocks, low byte first, and the third
    // is the block count. With 8 sectors of 1024 bytes a track holds 32 blocks, so address 35 is
    // track 1 with 3 blocks left over, which is sector 1 at offset 768. Address 0x1E is 30 blocks,
    // or 7680 bytes: seven whole sectors and 512 bytes, hence sector 8 at offset 512.
    const std::vector<DecodeCase> cases = {
        {{0, 0, 5, 0}, std::nullopt},                      // startAddress 0
        {{35, 0, 2, 0xFF}, EntrySpan{1, 1, 768, 512}},     // the spare byte is not read
        {{32, 0, 1, 0}, EntrySpan{1, 1, 0, 256}},
        {{32, 0, 0, 0}, EntrySpan{1, 1, 0, 65536}},        // blockCount 0 means 256 blocks
        {{32, 0, 255, 0}, EntrySpan{1, 1, 0, 65280}},
        {{0x1E, 0, 1, 0}, EntrySpan{0, 8, 512, 256}},
        {{0xFF, 0xFF, 1, 0}, EntrySpan{2047, 8, 768, 256}},
    };
    for (const auto& c : cases) {
        std::uint8_t directory[1024] = {};
        // Entry 17 starts at byte 68. All else in the directory is zero, so decoding from another
        // position would find start address 0 and fail the cases that expect a span.
        std::copy_n(c.bytes, 4, directory + 4 * 17);
        const auto span = decodeEntry(directory, 17);
        ASSERT_EQ(span.has_value(), c.span.has_value());
        // The assertion above has shown that both sides agree, so an empty span here is the
        // expected one and has no fields to compare.
        if (!span) continue;
        EXPECT_EQ(span->track, c.span->track);
        EXPECT_EQ(span->sector, c.span->sector);
        EXPECT_EQ(span->offset, c.span->offset);
        EXPECT_EQ(span->count, c.span->count);
    }
}

struct SpanCase {
    int sizeCode;
    std::uint32_t track, sector, offset, count;
};

TEST(ReadSpan, RunsThroughSectorsAndTracks) {
    // Offsets count from the start of the given sector and may exceed it. Offset 2148 from sector
    // 1 is 2 * 1024 + 100, so reading starts at byte 100 of sector 3. Nine sectors on from track
    // 1, sector 8 is track 3, sector 1.
    const std::vector<SpanCase> cases = {
        {3, 0, 1, 0, 1024},     {3, 1, 1, 768, 512},      // startAddress 35, blockCount 2
        {3, 2, 8, 512, 1024},   // from sector 8 on to sector 1 of the next track
        {3, 0, 1, 2148, 10},    // an offset past one sector
        {3, 1, 8, 9 * 1024, 300},  // an offset past a whole track
        {3, 2, 1, 0, 65536},    // 64 sectors, 8 tracks
        {1, 0, 26, 0, 512},     {1, 3, 25, 200, 600},
        {2, 0, 15, 256, 1024},  {2, 4, 1, 7000, 5000},
    };
    for (const auto& c : cases) {
        MapSource source = fullSource(c.sizeCode);
        const auto data = readSpan(&source, c.track, c.sector, c.sizeCode, c.offset, c.count);
        // Must stay fatal, because the comparison below dereferences the returned buffer for count
        // bytes.
        ASSERT_TRUE(data) << c.sizeCode << " " << c.track << " " << c.sector << " " << c.offset;
        EXPECT_EQ(Bytes(data.get(), data.get() + c.count),
                  expectedSpan(c.sizeCode, c.track, c.sector, c.offset, c.count));
    }
}

// One bad sector anywhere in the span makes the whole read fail, with no partial result. The edits
// to the source add up through the test, so each later span has to keep clear of the sectors
// damaged before it.
TEST(ReadSpan, IsAllOrNothing) {
    MapSource source = fullSource(3);
    source.sectors.erase({3, 1});
    EXPECT_FALSE(readSpan(&source, 2, 8, 3, 0, 2048));   // the second sector is missing
    // The same start succeeds when the span ends within sector 8, so the missing sector after it
    // is not needed.
    EXPECT_TRUE(readSpan(&source, 2, 8, 3, 0, 1024));
    // 1000 bytes where 1024 are due counts as a failure, even though the sectors around it are
    // complete.
    source.sectors[{5, 2}] = Bytes(1000, 1);              // delivered short
    EXPECT_FALSE(readSpan(&source, 5, 1, 3, 0, 4096));
    source.sectors[{6, 2}] = Bytes(2048, 1);              // longer than asked: only 1024 come
    EXPECT_TRUE(readSpan(&source, 6, 2, 3, 0, 1024));
    EXPECT_FALSE(readSpan(&source, 11, 8, 3, 0, 2048));  // past the last track
}

TEST(ReadSpan, RefusesWhatItCannotRead) {
    MapSource source = fullSource(3);
    EXPECT_FALSE(readSpan(nullptr, 0, 1, 3, 0, 1024));
    EXPECT_FALSE(readSpan(&source, 0, 1, 3, 0, 0));
    EXPECT_FALSE(readSpan(&source, 0, 1, 0, 0, 1024));
    EXPECT_FALSE(readSpan(&source, 0, 1, 4, 0, 1024));
    // The bad arguments above must be turned down before the source is touched. This check has to
    // precede the sector 0 call, which may reach the source.
    EXPECT_EQ(source.reads, 0);
    // Sector 0 wraps to a track far past the disk; nothing is read out of bounds.
    EXPECT_FALSE(readSpan(&source, 0, 0, 3, 0, 1024));
}

// A folder is accepted with or without a trailing slash, and exactly the given number of bytes is
// written. A null buffer, a zero size, a null name or a folder that does not exist makes the call
// return false.
TEST(WriteOutputFile, WritesFolderSeparatorAndName) {
    ScratchDir dir;
    const Bytes data = randomBytes(300, 1);
    const std::string folder = dir.path().string();
    EXPECT_TRUE(writeOutputFile(folder.c_str(), "file_01.bin", data.data(), 300));
    EXPECT_EQ(readFile(dir / "file_01.bin"), data);
    EXPECT_TRUE(writeOutputFile((folder + "/").c_str(), "file_02.bin", data.data(), 10));
    EXPECT_EQ(readFile(dir / "file_02.bin"), Bytes(data.begin(), data.begin() + 10));
    EXPECT_FALSE(writeOutputFile(folder.c_str(), "file_03.bin", nullptr, 10));
    EXPECT_FALSE(writeOutputFile(folder.c_str(), "file_03.bin", data.data(), 0));
    EXPECT_FALSE(writeOutputFile(folder.c_str(), nullptr, data.data(), 10));
    EXPECT_FALSE(writeOutputFile((folder + "/nosuch").c_str(), "file_03.bin", data.data(), 10));
    // The listing also proves that the refused calls left no empty file_03.bin behind and did not
    // create the folder nosuch.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"file_01.bin", "file_02.bin"}));
}

// The image being read is never an output: by its own name, or through a
// link, it is a file that cannot be written, and it keeps its bytes.
TEST(WriteOutputFile, NeverReplacesTheImage) {
    ScratchDir dir;
    const Bytes image = randomBytes(327680, 6);
    writeFile(dir / "file_01.bin", image);
    const std::string folder = dir.path().string();
    auto source = openSectorSource((dir / "file_01.bin").string().c_str(), ImageKind::None);
    ASSERT_TRUE(source);
    const Bytes data = randomBytes(300, 7);
    EXPECT_FALSE(writeOutputFile(folder.c_str(), "file_01.bin", data.data(), 300, source.get()));
    EXPECT_TRUE(writeOutputFile(folder.c_str(), "file_02.bin", data.data(), 300, source.get()));
    // Taking an error code keeps a file system without hard links from failing the test; the
    // checks that need the link are then skipped.
    std::error_code linked;
    std::filesystem::create_hard_link(dir / "file_01.bin", dir / "file_0a.bin", linked);
    if (!linked) {
        EXPECT_FALSE(writeOutputFile(folder.c_str(), "file_0a.bin", data.data(), 300, source.get()));
        EXPECT_EQ(readFile(dir / "file_0a.bin"), image);
    }
    if (kCanMakeSymlinks) {
        // The target is relative and so resolves against the link's own folder, where the image
        // lies.
        std::filesystem::create_symlink("file_01.bin", dir / "file_0b.bin");
        EXPECT_FALSE(writeOutputFile(folder.c_str(), "file_0b.bin", data.data(), 300, source.get()));
        // Refusing must also leave the link in place, not swap it for a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "file_0b.bin"));
    }
    EXPECT_EQ(readFile(dir / "file_01.bin"), image);
    EXPECT_EQ(readFile(dir / "file_02.bin"), data);
    // Without a source to spare, the same name is written (the image is replaced, not written through).
    source->close();
    // Once closed, the source no longer protects the image, even though the same object is still
    // passed in.
    EXPECT_TRUE(writeOutputFile(folder.c_str(), "file_01.bin", data.data(), 300, source.get()));
    EXPECT_EQ(readFile(dir / "file_01.bin"), data);
    // The second hard link still shows the old bytes, which proves that a new file took over the
    // name. Writing into the existing file would have changed both names.
    if (!linked) {
        EXPECT_EQ(readFile(dir / "file_0a.bin"), image);
    }
}

TEST(WriteOutputFile, NeverUsesAPathCutShort) {
    ScratchDir dir;
    const Bytes data = randomBytes(16, 2);
    // folder + "/" + name: 259 bytes fit, 260 do not.
    const std::string base = dir.path().string() + "/";
    for (const std::size_t total : {259u, 260u}) {
        // The 1 is the separator and 11 the length of file_01.bin. With a base of 20 bytes and a
        // total of 259, the folder name gets 227 letters: 20 + 227 + 12 = 259. The base must stay
        // below 247 bytes, or the unsigned subtraction leaves no name or wraps.
        const std::string folder = base + std::string(total - base.size() - 1 - 11, 'f');
        std::filesystem::create_directory(folder);
        EXPECT_EQ(writeOutputFile(folder.c_str(), "file_01.bin", data.data(), 16), total == 259) << total;
    }
    const std::string fits = std::string(259 - base.size() - 12, 'f');
    const std::string cut = std::string(260 - base.size() - 12, 'f');
    // The longer folder must be empty: a file under a shortened name would appear in this listing.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{fits + "/", fits + "/file_01.bin", cut + "/"}));
}

TEST(ProgDiskRun, WithoutItsOwnPath) {
    // Writable arrays are used because run takes its arguments as char pointers, which string
    // literals cannot supply. The usage text shows only the last part of this path.
    char name[] = "/some/where/pdname";
    char image[] = "image.d88";
    char* withImage[] = {name, image, nullptr};
    testing::internal::CaptureStdout();
    // A count of 1 hides the image argument although the array holds it. The usage message wins
    // over the missing program path, so the argument count is judged first.
    EXPECT_EQ(progdisk::run(std::nullopt, 1, withImage), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "usage: pdname [program disk image]\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(progdisk::run(std::nullopt, 2, withImage), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "progdisk couldn't find its own folder.\n");
}

TEST(FileOps, ReadWriteSeekAndSize) {
    ScratchDir dir;
    const std::string path = (dir / "f.bin").string();
    EXPECT_EQ(fileops::openForRead(path.c_str()), fileops::kInvalidHandle);
    auto out = fileops::createForWrite(path.c_str());
    ASSERT_NE(out, fileops::kInvalidHandle);
    const Bytes data = randomBytes(5000, 3);
    EXPECT_EQ(fileops::writeBytes(out, data.data(), 5000), 5000u);
    EXPECT_EQ(fileops::fileSize(out), 5000u);
    // The writer is closed before the file is opened for reading, because where sharing modes
    // exist the open would otherwise fail.
    fileops::closeFile(out);

    auto in = fileops::openForRead(path.c_str());
    ASSERT_NE(in, fileops::kInvalidHandle);
    EXPECT_EQ(fileops::fileSize(in), 5000u);
    Bytes buffer(100);
    EXPECT_EQ(fileops::seekTo(in, 4950), 4950u);
    // From 4950 only 50 of the 5000 bytes remain, so a read across the end returns a short count
    // and not an error.
    EXPECT_EQ(fileops::readBytes(in, buffer.data(), 100), 50u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 50), Bytes(data.end() - 50, data.end()));
    // Seeking beyond the end is allowed and reports the position asked for; the read that follows
    // returns 0 bytes.
    EXPECT_EQ(fileops::seekTo(in, 6000), 6000u);
    EXPECT_EQ(fileops::readBytes(in, buffer.data(), 100), 0u);
    fileops::closeFile(in);

    // An open file is the file its name denotes.
    in = fileops::openForRead(path.c_str());
    ASSERT_NE(in, fileops::kInvalidHandle);
    EXPECT_TRUE(fileops::denotes(path.c_str(), in));
    writeFile(dir / "other", std::string("x"));
    EXPECT_FALSE(fileops::denotes((dir / "other").string().c_str(), in));
    // A name with no file behind it is simply not the open file, so the answer is false.
    EXPECT_FALSE(fileops::denotes((dir / "missing").string().c_str(), in));
    fileops::closeFile(in);

    // An existing file is replaced by an empty one.
    out = fileops::createForWrite(path.c_str());
    ASSERT_NE(out, fileops::kInvalidHandle);
    EXPECT_EQ(fileops::fileSize(out), 0u);
    fileops::closeFile(out);
    EXPECT_EQ(readFile(path), Bytes{});
}

// A link at the name is replaced, its target untouched.
TEST(FileOps, CreateForWriteReplacesALink) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "the tests cannot make symbolic links on this host";
    ScratchDir dir;
    writeFile(dir / "target", std::string("target's bytes"));
    std::filesystem::create_symlink(dir / "target", dir / "file_01.bin");
    const fileops::FileHandle out = fileops::createForWrite((dir / "file_01.bin").string().c_str());
    ASSERT_NE(out, fileops::kInvalidHandle);
    EXPECT_EQ(fileops::writeBytes(out, "new", 3), 3u);
    fileops::closeFile(out);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "file_01.bin"));
    EXPECT_EQ(toString(readFile(dir / "file_01.bin")), "new");
    EXPECT_EQ(toString(readFile(dir / "target")), "target's bytes");
}

TEST(FileOps, FoldersAndWhatCannotBeOpened) {
    ScratchDir dir;
    const std::string folder = (dir / "sub").string();
    // 0 means the folder was created and 1 that it was not. An existing folder also gives 1, so
    // that result alone does not mean the folder is unusable. Missing parents are not created.
    EXPECT_EQ(fileops::createFolder(folder.c_str()), 0);
    EXPECT_EQ(fileops::createFolder(folder.c_str()), 1);  // exists already
    EXPECT_EQ(fileops::createFolder((dir / "no/such").string().c_str()), 1);
    // A plain POSIX open for reading accepts a folder, so openForRead has to turn folders away
    // itself.
    EXPECT_EQ(fileops::openForRead(folder.c_str()), fileops::kInvalidHandle);
    EXPECT_EQ(fileops::createForWrite(folder.c_str()), fileops::kInvalidHandle);
    writeFile(dir / "plain", std::string("x"));
    EXPECT_EQ(fileops::createForWrite((dir / "plain/under").string().c_str()), fileops::kInvalidHandle);
}

// The sharing of the file operations: an image open for reading may be
// read by others but not written; a file being written may not be opened by
// anyone else (Windows' sharing modes; POSIX has none).
TEST(FileOps, SharingModes) {
    ScratchDir dir;
    const std::string path = (dir / "image.d88").string();
    writeFile(path, randomBytes(1000, 4));

    const fileops::FileHandle in = fileops::openForRead(path.c_str());
    ASSERT_NE(in, fileops::kInvalidHandle);
    EXPECT_TRUE(othersMayOpen(path, OpenFor::reading));
    // Where the host has sharing modes, others must be kept from writing; where it has none, they
    // must succeed. Comparing with the negated flag covers both hosts in one line.
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(path, OpenFor::writing));
    // A second reader of our own, as progdisk never needs but may have.
    const fileops::FileHandle again = fileops::openForRead(path.c_str());
    EXPECT_NE(again, fileops::kInvalidHandle);
    fileops::closeFile(again);
    fileops::closeFile(in);
    // The restriction lasts only as long as the handles, so writing is possible again once both
    // readers are closed.
    EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));

    const std::string outPath = (dir / "file_01.bin").string();
    const fileops::FileHandle out = fileops::createForWrite(outPath.c_str());
    ASSERT_NE(out, fileops::kInvalidHandle);
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(outPath, OpenFor::reading));
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(outPath, OpenFor::writing));
    // Our own process is shut out as well: on a host with sharing modes, this open fails while the
    // writer is still open.
    const fileops::FileHandle reader = fileops::openForRead(outPath.c_str());
    EXPECT_EQ(!kHasSharingModes, reader != fileops::kInvalidHandle);
    // Where that open failed, reader is kInvalidHandle, so closeFile is called here with an
    // invalid handle too.
    fileops::closeFile(reader);
    fileops::closeFile(out);
    EXPECT_TRUE(othersMayOpen(outPath, OpenFor::reading));
}

}  // namespace
