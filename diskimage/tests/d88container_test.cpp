// The D88 container over bytes held in memory, against the same container
// over the image's file (D88Image): the two sources give the same disks,
// walks and sectors, the memory source never reads past the bytes it is
// given, and a container opened again forgets the image before.
#include "d88container.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88builder.h"
#include "d88image.h"
#include "d88source.h"
#include "files.h"
#include "gamedisk.h"
#include "scratch.h"

using namespace fixtures;

namespace {

// Everything the container tells of an image, in one text, sector data
// included, so that two readers can be compared whole.
std::string describe(D88Container& image) {
    std::string out = "disks " + std::to_string(image.getDiskCount()) + " size " +
                      (image.imageSize() ? std::to_string(*image.imageSize()) : "none") + "\n";
    std::vector<std::uint8_t> buf(70000);
    for (int disk = 0; disk <= image.getDiskCount(); ++disk) {  // one past the last: refused
        const std::optional<D88DiskInfo> info = image.diskInfo(disk);
        out += "disk " + std::to_string(disk) + (info ? " at " + std::to_string(info->offset) : " none") + "\n";
        if (!image.selectDisk(disk)) continue;
        image.setSectorRange(1, 9);
        for (int track = -1; track <= d88::kTrackCount; ++track) {
            const D88TrackWalk walk = image.trackHeaders(track);
            const D88TrackWalk first = image.firstTrackHeaders(track, 2);
            if (walk.end == D88TrackWalk::End::NoTrack && first.end == D88TrackWalk::End::NoTrack) continue;
            out += " track " + std::to_string(track) + " end " + std::to_string(static_cast<int>(walk.end)) +
                   " first2 " + std::to_string(first.headers.size()) + "/" +
                   std::to_string(static_cast<int>(first.end)) + "\n";
            for (const D88TrackHeader& h : walk.headers) {
                const d88::SectorHeader& f = h.fields;
                const int got = image.readSector(track, f.c, f.h, f.r, f.n, buf.data(), 70000);
                out += "  " + std::to_string(f.r) + " at " + std::to_string(h.dataOffset) + " got " +
                       std::to_string(got) + ":" + std::string(buf.begin(), buf.begin() + got) + "\n";
            }
            const int run = image.readSectors(track, track / 2, track % 2, 1, 2, buf.data(), 9 * 512 + 512);
            out += "  run " + std::to_string(run) + "\n";
        }
    }
    return out;
}

struct Case {
    const char* name;
    Bytes image;
    int disks;
};

std::vector<Case> cases() {
    const Bytes twoDisks = buildD88({diskWith({{0, gameTrack(0)}, {1, gameTrack(1)}, {5, gameTrack(5, 3)}}),
                                     diskWith({{2, gameTrack(2)}, {3, gameTrack(3, 1)}})});
    Bytes cutInASector = buildD88({diskWith({{0, gameTrack(0)}, {1, gameTrack(1)}})});
    cutInASector.resize(cutInASector.size() - 700);
    D88Disk odd = diskWith({{0, gameTrack(0, 4)}});
    odd.tracks[0].sectors[1].sectorCount = 2;  // the walk ends at the second header
    odd.tracks[0].sectors[2].dataSize = 40000;
    odd.offsetOverrides = {{1, 688 + 16 + 512 + 8}, {2, 1u << 30}};  // inside a header; past diskSize
    Bytes shortHeader(d88::kDiskHeaderSize - 1, 0);
    return {{"two disks", twoDisks, 2},
            {"cut in a sector", cutInASector, 1},
            {"odd walks", buildD88({odd}), 1},
            {"shorter than a disk header", shortHeader, 0},
            {"empty", {}, 0}};
}

TEST(D88ContainerOverMemory, ReadsWhatTheFileReaderReads) {
    for (const Case& c : cases()) {
        ScratchDir dir;
        writeFile(dir / "x.d88", c.image);
        D88Image file;
        ASSERT_TRUE(file.open((dir / "x.d88").string().c_str())) << c.name;
        d88::MemorySource bytes(c.image);
        D88Container memory;
        ASSERT_TRUE(memory.open(bytes)) << c.name;
        const std::string expected = describe(file);
        EXPECT_EQ(describe(memory), expected) << c.name;
        EXPECT_EQ(memory.getDiskCount(), c.disks) << c.name;
    }
}

TEST(D88ContainerOverMemory, ReadsOnlyTheBytesItIsGiven) {
    const Bytes whole = buildD88({diskWith({{0, gameTrack(0)}})});
    // The image's bytes lie in a larger buffer; the source is given them
    // without the last 100 bytes of the last sector, which follow in the
    // buffer as other bytes.
    Bytes buffer = whole;
    for (std::size_t k = whole.size() - 100; k < whole.size(); ++k) buffer[k] = 0xEE;
    buffer.resize(buffer.size() + 4096, 0xEE);
    d88::MemorySource bytes(std::span<const std::uint8_t>(buffer.data(), whole.size() - 100));
    D88Container image;
    ASSERT_TRUE(image.open(bytes));
    EXPECT_EQ(image.imageSize(), whole.size() - 100);
    ASSERT_TRUE(image.selectDisk(0));
    Bytes got(512, 0);
    EXPECT_EQ(image.readSector(0, 0, 0, 9, 2, got.data(), 512), 412);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 412), Bytes(412, 9));
    EXPECT_EQ(got[412], 0) << "nothing copied past the source's end";
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 2, got.data(), 512), 512);

    std::uint8_t byte = 0x55;
    EXPECT_EQ(bytes.read(-1, {&byte, 1}), 0u);
    EXPECT_EQ(bytes.read(static_cast<std::int64_t>(whole.size() - 100), {&byte, 1}), 0u);
    EXPECT_EQ(bytes.read(INT64_MAX, {&byte, 1}), 0u);
    EXPECT_EQ(byte, 0x55);
}

// A source that reads its bytes but tells that a read failed.
class FailingSource final : public d88::ByteSource {
public:
    explicit FailingSource(const Bytes& bytes) : inner(bytes) {}
    std::size_t read(std::int64_t offset, std::span<std::uint8_t> to) override { return inner.read(offset, to); }
    std::optional<std::uint64_t> size() const override { return inner.size(); }
    bool failed() const override { return true; }

private:
    d88::MemorySource inner;
};

TEST(D88ContainerOverMemory, ASourceThatFailsIsNoImage) {
    const Bytes image = buildD88({diskWith({{0, gameTrack(0)}})});
    FailingSource failing(image);
    D88Container container;
    EXPECT_FALSE(container.open(failing));
    EXPECT_FALSE(container.isOpen());
    EXPECT_EQ(container.getDiskCount(), 0);
    EXPECT_FALSE(container.selectDisk(0));
    EXPECT_FALSE(container.imageSize());
}

// Opened again, the container reads the new image alone: no disk is
// selected and no walk of the image before is used for it.
TEST(D88ContainerOverMemory, OpenedAgainForgetsTheImageBefore) {
    const Bytes first = buildD88({diskWith({{0, gameTrack(0)}, {1, gameTrack(1)}})});
    D88Disk shifted = diskWith({{1, gameTrack(1, 2)}});
    shifted.name = "SECOND";
    const Bytes second = buildD88({shifted, shifted});
    d88::MemorySource a(first), b(second);
    D88Container image;
    ASSERT_TRUE(image.open(a));
    ASSERT_TRUE(image.selectDisk(0));
    std::uint8_t buf[512];
    ASSERT_EQ(image.readSector(1, 0, 1, 5, 2, buf, 512), 512);
    ASSERT_EQ(image.trackHeaders(0).headers.size(), 9u);

    ASSERT_TRUE(image.open(b));
    EXPECT_EQ(image.getDiskCount(), 2);
    EXPECT_EQ(image.readSector(1, 0, 1, 1, 2, buf, 512), 0) << "no disk selected";
    EXPECT_EQ(image.trackHeaders(0).end, D88TrackWalk::End::NoTrack);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_EQ(image.readSector(1, 0, 1, 5, 2, buf, 512), 0);
    ASSERT_EQ(image.readSector(1, 0, 1, 2, 2, buf, 512), 512);
    EXPECT_EQ(buf[0], 16 + 2);
    EXPECT_EQ(image.trackHeaders(1).headers.size(), 2u);

    image.close();
    EXPECT_FALSE(image.isOpen());
    EXPECT_EQ(image.getDiskCount(), 0);
    EXPECT_EQ(image.readSector(1, 0, 1, 2, 2, buf, 512), 0);
}

// The same for the file reader, whose file is replaced by the next one.
TEST(D88ImageOpenedAgain, ReadsTheNewFileAlone) {
    ScratchDir dir;
    writeFile(dir / "a.d88", buildD88({diskWith({{0, gameTrack(0)}, {1, gameTrack(1)}})}));
    writeFile(dir / "b.d88", buildD88({diskWith({{1, gameTrack(1, 2)}})}));
    D88Image image;
    ASSERT_TRUE(image.open((dir / "a.d88").string().c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    std::uint8_t buf[512];
    ASSERT_EQ(image.readSector(1, 0, 1, 5, 2, buf, 512), 512);
    ASSERT_TRUE(image.open((dir / "b.d88").string().c_str()));
    EXPECT_EQ(image.readSector(1, 0, 1, 2, 2, buf, 512), 0) << "no disk selected";
    EXPECT_TRUE(image.isImageFile((dir / "b.d88").string().c_str()));
    EXPECT_FALSE(image.isImageFile((dir / "a.d88").string().c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(image.readSector(1, 0, 1, 5, 2, buf, 512), 0);
    EXPECT_EQ(image.readSector(1, 0, 1, 2, 2, buf, 512), 512);
    EXPECT_FALSE(image.open((dir / "missing.d88").string().c_str()));
    EXPECT_EQ(image.readSector(1, 0, 1, 2, 2, buf, 512), 512) << "a file that cannot be opened leaves the open one";
}

}  // namespace
