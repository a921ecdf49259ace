// The image report: anomalies found in synthetic models of well-formed and
// damaged images, their words, and the report as text and JSON.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "imageinfo.h"

using namespace ardane;

namespace {

constexpr std::uint32_t kHeader = 688;
// A data disk of the model: 160 tracks of 9 sectors of 16 + 512 bytes.
constexpr std::int64_t kDataDiskSize = 688 + 160 * 9 * (16 + 512);

// A stride that visits every sector once: the order they are stored in.
int interleave(int sectors) {
    for (int stride : {2, 3, 5, 7})
        if (stride < sectors && std::gcd(stride, sectors) == 1) return stride;
    return 1;
}

// A disk of the given shape, its tracks laid out one after another, each
// with its sectors stored interleaved.
DiskInfo makeDisk(int index, std::uint64_t offset, int tracks, int sectors, std::uint8_t n) {
    DiskInfo disk;
    disk.index = index;
    disk.offset = offset;
    const char name[] = "DATA DISK";
    std::copy(name, name + 9, disk.name.begin());
    std::uint32_t at = kHeader;
    for (int t = 0; t < tracks; ++t) {
        TrackInfo track;
        track.index = t;
        track.offset = at;
        for (int k = 0; k < sectors; ++k) {
            const int r = (k * interleave(sectors)) % sectors + 1;
            SectorHeaderInfo s;
            s.c = static_cast<std::uint8_t>(t / 2);
            s.h = static_cast<std::uint8_t>(t % 2);
            s.r = static_cast<std::uint8_t>(r);
            s.n = n;
            s.sectorCount = static_cast<std::uint16_t>(sectors);
            s.dataSize = static_cast<std::uint16_t>(128u << n);
            s.dataOffset = offset + at + 16;
            track.sectors.push_back(s);
            at += 16 + s.dataSize;
        }
        disk.trackOffsets[t] = track.offset;
        disk.tracks.push_back(track);
    }
    disk.size = at;
    return disk;
}

ImageInfo dataImage(int disks = 2) {
    ImageInfo image;
    image.path = "data.d88";
    for (int d = 0; d < disks; ++d) {
        image.disks.push_back(makeDisk(d, image.fileSize, 160, 9, 2));
        image.fileSize += image.disks.back().size;
    }
    return image;
}

ImageInfo programImage() {
    ImageInfo image;
    image.path = "program.d88";
    image.layout = Layout::Program;
    image.disks.push_back(makeDisk(0, 0, 154, 8, 3));
    image.fileSize = image.disks[0].size;
    return image;
}

SectorHeaderInfo& sectorR(DiskInfo& disk, int track, int r) {
    for (SectorHeaderInfo& s : disk.tracks[track].sectors)
        if (s.r == r) return s;
    throw std::logic_error("no such sector");
}

TEST(ImageInfo, WellFormedImagesHaveNoAnomalies) {
    // The interleave of the model holds every R once.
    const ImageInfo model = dataImage(1);
    for (const TrackInfo& t : model.disks[0].tracks) {
        std::set<int> rs;
        for (const auto& s : t.sectors) rs.insert(s.r);
        ASSERT_EQ(rs.size(), 9u);
    }
    EXPECT_EQ(findAnomalies(dataImage()), std::vector<Anomaly>{});
    EXPECT_EQ(findAnomalies(programImage()), std::vector<Anomaly>{});
    ImageInfo raw;
    raw.format = ImageFormat::Raw;
    raw.layout = Layout::Program;
    raw.fileSize = 1261568;
    raw.raw = {154, 8, 3};
    EXPECT_EQ(findAnomalies(raw), std::vector<Anomaly>{});
}

using A = AnomalyKind;

struct DamageCase {
    const char* what;
    std::function<ImageInfo()> image;
    std::vector<Anomaly> anomalies;
};

const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        {"a short sector",
         [] {
             ImageInfo i = dataImage(1);
             sectorR(i.disks[0], 3, 5).dataSize = 256;
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 3, SectorId{1, 1, 5, 2}, 256, 512},
          {A::LayoutSectorShort, 0, 3, SectorId{1, 1, 5, 2}, 256, 512}}},
        {"a long sector is only unlike its code",
         [] {
             ImageInfo i = dataImage(1);
             sectorR(i.disks[0], 3, 5).dataSize = 1024;
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 3, SectorId{1, 1, 5, 2}, 1024, 512}}},
        {"a size code no data size fits",
         [] {
             ImageInfo i = dataImage(1);
             sectorR(i.disks[0], 0, 1).n = 200;
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 0, SectorId{0, 0, 1, 200}, 512, -1},
          {A::LayoutSectorMissing, 0, 0, SectorId{0, 0, 1, 2}, 0, 0}}},
        {"a sector of another cylinder",
         [] {
             ImageInfo i = dataImage(1);
             sectorR(i.disks[0], 4, 2).c = 9;
             return i;
         },
         {{A::LayoutSectorMissing, 0, 4, SectorId{2, 0, 2, 2}, 0, 0}}},
        {"a sector missing on the second disk",
         [] {
             ImageInfo i = dataImage(2);
             auto& sectors = i.disks[1].tracks[7].sectors;
             sectors.erase(std::find_if(sectors.begin(), sectors.end(), [](auto& s) { return s.r == 9; }));
             return i;
         },
         {{A::LayoutSectorMissing, 1, 7, SectorId{3, 1, 9, 2}, 0, 0}}},
        {"an ID twice, the first short",
         [] {
             ImageInfo i = dataImage(1);
             SectorHeaderInfo copy = sectorR(i.disks[0], 2, 6);
             sectorR(i.disks[0], 2, 6).dataSize = 128;
             i.disks[0].tracks[2].sectors.push_back(copy);
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 2, SectorId{1, 0, 6, 2}, 128, 512},
          {A::DuplicateId, 0, 2, SectorId{1, 0, 6, 2}, 2, 0},
          {A::LayoutSectorShort, 0, 2, SectorId{1, 0, 6, 2}, 128, 512}}},
        {"the same R with another ID is no duplicate on a data disk",
         [] {
             ImageInfo i = dataImage(1);
             SectorHeaderInfo copy = sectorR(i.disks[0], 2, 6);
             copy.h = 1;
             i.disks[0].tracks[2].sectors.push_back(copy);
             return i;
         },
         {}},
        {"a track without sectors, and one absent",
         [] {
             ImageInfo i = dataImage(1);
             i.disks[0].tracks[10].sectors.clear();
             i.disks[0].tracks.erase(i.disks[0].tracks.begin() + 159);
             i.disks[0].trackOffsets[159] = 0;
             return i;
         },
         {{A::LayoutTrackMissing, 0, 10, std::nullopt, 0, 0}, {A::LayoutTrackMissing, 0, 159, std::nullopt, 0, 0}}},
        {"a track past the 80 cylinders is no anomaly",
         [] {
             ImageInfo i = dataImage(1);
             TrackInfo extra = i.disks[0].tracks[0];
             extra.index = 160;
             i.disks[0].tracks.push_back(extra);
             i.disks[0].trackOffsets[160] = extra.offset;
             return i;
         },
         {}},
        {"more sectors walked than listed",
         [] {
             ImageInfo i = dataImage(1);
             i.disks[0].tracks[1].moreSectors = true;
             return i;
         },
         {{A::MoreSectorsThanListed, 0, 1, std::nullopt, 0, 64}}},
        {"track offsets inside the header and at the disk's end",
         [] {
             ImageInfo i = dataImage(1);
             i.disks[0].trackOffsets[162] = 100;
             i.disks[0].trackOffsets[163] = i.disks[0].size;
             return i;
         },
         {{A::TrackOffsetOutsideDisk, 0, 162, std::nullopt, 100, kDataDiskSize},
          {A::TrackOffsetOutsideDisk, 0, 163, std::nullopt, kDataDiskSize, kDataDiskSize}}},
        {"a track running past the disk",
         [] {
             ImageInfo i = dataImage(1);
             i.disks[0].size -= 100;
             i.fileSize -= 100;
             return i;
         },
         // The file ends where the disk does: the last sector stored (R 8)
         // lacks its last 100 bytes.
         {{A::TrackPastDiskEnd, 0, 159, std::nullopt, kDataDiskSize, kDataDiskSize - 100},
          {A::LayoutSectorShort, 0, 159, SectorId{79, 1, 8, 2}, 412, 512}}},
        {"bytes after the last disk",
         [] {
             ImageInfo i = dataImage(1);
             i.fileSize += 687;
             return i;
         },
         {{A::DiskSizesUnlikeFile, -1, -1, std::nullopt, kDataDiskSize, kDataDiskSize + 687}}},
        {"a disk past the file's end",
         [] {
             ImageInfo i = dataImage(2);
             i.fileSize -= 1;
             return i;
         },
         // The last sector stored (R 8 of track 159) lacks its last byte.
         {{A::LayoutSectorShort, 1, 159, SectorId{79, 1, 8, 2}, 511, 512},
          {A::DiskPastFileEnd, 1, -1, std::nullopt, 2 * kDataDiskSize, 2 * kDataDiskSize - 1},
          {A::DiskSizesUnlikeFile, -1, -1, std::nullopt, 2 * kDataDiskSize, 2 * kDataDiskSize - 1}}},
    };
    return cases;
}

TEST(ImageInfo, DamagedImagesAndTheirAnomalies) {
    for (const DamageCase& c : damageCases()) EXPECT_EQ(findAnomalies(c.image()), c.anomalies) << c.what;
}

TEST(ImageInfo, DisksOfSizeZero) {
    // What D88Image indexes from a header whose diskSize is 0: the same
    // empty header again. The program disk's layout is told for the first
    // disk alone: 154 tracks without sectors.
    ImageInfo image;
    image.layout = Layout::Program;
    image.fileSize = 700;
    for (int d = 0; d < 2; ++d) {
        DiskInfo disk;
        disk.index = d;
        image.disks.push_back(disk);
    }
    std::vector<Anomaly> expected;
    for (int t = 0; t < 154; ++t) expected.push_back({A::LayoutTrackMissing, 0, t, std::nullopt, 0, 0});
    expected.push_back({A::DiskSizeBelowHeader, 0, -1, std::nullopt, 0, 688});
    expected.push_back({A::DiskSizeBelowHeader, 1, -1, std::nullopt, 0, 688});
    expected.push_back({A::DiskSizesUnlikeFile, -1, -1, std::nullopt, 0, 700});
    EXPECT_EQ(findAnomalies(image), expected);
}

TEST(ImageInfo, TheProgramDiskIsReadByRAlone) {
    ImageInfo image = programImage();
    sectorR(image.disks[0], 5, 3).c = 77;  // no matter to a reader by R
    sectorR(image.disks[0], 5, 3).n = 2;   // nor this, but the data size is unlike it
    SectorHeaderInfo twin = sectorR(image.disks[0], 9, 8);
    twin.h = 0;
    image.disks[0].tracks[9].sectors.insert(image.disks[0].tracks[9].sectors.begin(), twin);
    // Track 20: R 1 gone, R 8 twice, the first of them (where R 1 was) short.
    SectorHeaderInfo shortTwin = sectorR(image.disks[0], 20, 8);
    shortTwin.dataSize = 1000;
    sectorR(image.disks[0], 20, 1) = shortTwin;
    image.disks.push_back(makeDisk(1, image.fileSize, 3, 8, 3));  // a second disk no reader sees
    image.fileSize += image.disks[1].size;
    const std::vector<Anomaly> expected = {
        {A::DataSizeUnlikeSizeCode, 0, 5, SectorId{77, 1, 3, 2}, 1024, 512},
        {A::DuplicateId, 0, 9, SectorId{4, 0, 8, 3}, 2, 0},
        {A::DataSizeUnlikeSizeCode, 0, 20, SectorId{10, 0, 8, 3}, 1000, 1024},
        {A::DuplicateId, 0, 20, SectorId{10, 0, 8, 3}, 2, 0},
        {A::LayoutSectorMissing, 0, 20, SectorId{10, 0, 1, 3}, 0, 0},
        {A::LayoutSectorShort, 0, 20, SectorId{10, 0, 8, 3}, 1000, 1024},
    };
    EXPECT_EQ(findAnomalies(image), expected);
}

TEST(ImageInfo, RawDumpsOfAnotherGeometry) {
    ImageInfo image;
    image.format = ImageFormat::Raw;
    image.layout = Layout::Program;
    image.raw = {80, 16, 1};
    EXPECT_EQ(findAnomalies(image), (std::vector<Anomaly>{{A::RawGeometryUnlikeLayout, -1, -1, std::nullopt, 0, 0}}));
    image.raw = {154, 8, 3};
    image.layout = Layout::Data;
    EXPECT_EQ(findAnomalies(image), (std::vector<Anomaly>{{A::RawGeometryUnlikeLayout, -1, -1, std::nullopt, 0, 0}}));
    // Each layout's own geometry is none.
    image.raw = {160, 9, 2};
    EXPECT_EQ(findAnomalies(image), std::vector<Anomaly>{});
    image.layout = Layout::Program;
    EXPECT_EQ(findAnomalies(image), (std::vector<Anomaly>{{A::RawGeometryUnlikeLayout, -1, -1, std::nullopt, 0, 0}}));
    image.raw = {154, 8, 3};
    EXPECT_EQ(findAnomalies(image), std::vector<Anomaly>{});
}

TEST(ImageInfo, AnomaliesInWords) {
    struct Case {
        Anomaly anomaly;
        Layout layout;
        std::string text;
    };
    const Case cases[] = {
        {{A::DataSizeUnlikeSizeCode, 0, 3, SectorId{1, 1, 5, 2}, 256, 512}, Layout::Data,
         "disk 0 track 3: sector C=01 H=01 R=05 N=02 holds 256 data bytes; its size code gives 512"},
        {{A::DataSizeUnlikeSizeCode, 2, 0, SectorId{0, 0, 1, 200}, 512, -1}, Layout::Data,
         "disk 2 track 0: sector C=00 H=00 R=01 N=C8 holds 512 data bytes; no size fits its size code"},
        {{A::DuplicateId, 0, 2, SectorId{1, 0, 6, 2}, 2, 0}, Layout::Data,
         "disk 0 track 2: sector C=01 H=00 R=06 N=02 is there 2 times; the reader takes the first"},
        {{A::DuplicateId, 0, 9, SectorId{4, 0, 8, 3}, 3, 0}, Layout::Program,
         "disk 0 track 9: sector R=08 is there 3 times; the reader takes the first"},
        {{A::MoreSectorsThanListed, 1, 1, std::nullopt, 0, 64}, Layout::Data,
         "disk 1 track 1: the reader walks more than 64 sector headers; only those are shown and checked"},
        {{A::LayoutTrackMissing, 0, 10, std::nullopt, 0, 0}, Layout::Data,
         "disk 0 track 10: no sectors, where a data disk has sectors 1 to 9"},
        {{A::LayoutTrackMissing, 0, 10, std::nullopt, 0, 0}, Layout::Program,
         "disk 0 track 10: no sectors, where the program disk has sectors 1 to 8"},
        {{A::LayoutSectorMissing, 1, 7, SectorId{3, 1, 9, 2}, 0, 0}, Layout::Data,
         "disk 1 track 7: sector C=03 H=01 R=09 N=02 is missing"},
        {{A::LayoutSectorMissing, 0, 20, SectorId{10, 0, 1, 3}, 0, 0}, Layout::Program,
         "disk 0 track 20: sector R=01 is missing"},
        {{A::LayoutSectorShort, 0, 20, SectorId{4, 0, 8, 3}, 1000, 1024}, Layout::Program,
         "disk 0 track 20: sector C=04 H=00 R=08 N=03 holds 1000 data bytes; the layout needs 1024"},
        {{A::TrackOffsetOutsideDisk, 0, 162, std::nullopt, 100, 760448}, Layout::Data,
         "disk 0 track 162: track offset 100 lies outside the disk of 760448 bytes"},
        {{A::TrackPastDiskEnd, 0, 159, std::nullopt, 760448, 760348}, Layout::Data,
         "disk 0 track 159: sector data runs to byte 760448 of the disk, past its size of 760348"},
        {{A::DiskSizeBelowHeader, 3, -1, std::nullopt, 0, 688}, Layout::Data,
         "disk 3: disk size 0 is below the 688 bytes of its header"},
        {{A::DiskPastFileEnd, 1, -1, std::nullopt, 1520896, 1520895}, Layout::Data,
         "disk 1: the disk runs to byte 1520896 of the file, which holds 1520895"},
        {{A::DiskSizesUnlikeFile, -1, -1, std::nullopt, 760448, 761135}, Layout::Data,
         "the file: the disks' sizes add up to 760448 bytes; the file holds 761135"},
        {{A::RawGeometryUnlikeLayout, -1, -1, std::nullopt, 0, 0}, Layout::Program,
         "the file: a raw dump of another geometry than the program disk's 154 tracks of 8 sectors of 1024 bytes"},
        {{A::RawGeometryUnlikeLayout, -1, -1, std::nullopt, 0, 0}, Layout::Data,
         "the file: a raw dump of another geometry than a data disk's 160 tracks of 9 sectors of 512 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.anomaly, c.layout), c.text);
}

ImageInfo tinyImage() {
    ImageInfo image;
    image.path = "tiny.d88";
    DiskInfo disk = makeDisk(0, 0, 1, 2, 2);
    const char name[] = "\x83\x65\x83\x4C" "DISK";  // テキDISK
    std::fill(disk.name.begin(), disk.name.end(), 0);
    std::copy(name, name + 8, disk.name.begin());
    disk.mediaType = 0x20;
    disk.writeProtect = 0x10;
    disk.tracks[0].sectors[1].status = 0xB0;
    disk.tracks[0].sectors[1].dataSize = 256;
    disk.tracks[0].moreSectors = true;
    image.disks.push_back(disk);
    image.fileSize = disk.size + 3;
    return image;
}

TEST(ImageInfo, TheReportAsText) {
    const ImageInfo image = tinyImage();
    const std::string expected =
        "image: tiny.d88\n"
        "size: 1747 bytes\n"
        "format: D88, 1 disk\n"
        "layout: data\n"
        "disk 0 at 0: name \"\xE3\x83\x86\xE3\x82\xAD" "DISK\", media type 0x20, write protect 0x10, size 1744\n"
        "  track 0 at 688: 2 sectors shown, more walked\n"
        "    C=00 H=00 R=01 N=02 size 512 status 0x00 at 704\n"
        "    C=00 H=00 R=02 N=02 size 256 status 0xB0 at 1232\n"
        "anomalies: 2\n"
        "  disk 0 track 0: sector C=00 H=00 R=02 N=02 holds 256 data bytes; its size code gives 512\n"
        "  the file: the disks' sizes add up to 1744 bytes; the file holds 1747\n";
    const std::vector<Anomaly> anomalies = {
        {A::DataSizeUnlikeSizeCode, 0, 0, SectorId{0, 0, 2, 2}, 256, 512},
        {A::DiskSizesUnlikeFile, -1, -1, std::nullopt, 1744, 1747},
    };
    EXPECT_EQ(renderInfoText(image, anomalies), expected);

    ImageInfo raw;
    raw.path = "PROGRAM.dsk";
    raw.format = ImageFormat::Raw;
    raw.layout = Layout::Program;
    raw.fileSize = 1261568;
    raw.raw = {154, 8, 3};
    EXPECT_EQ(renderInfoText(raw, {}),
              "image: PROGRAM.dsk\nsize: 1261568 bytes\nformat: raw, 154 tracks of 8 sectors of 1024 bytes\n"
              "layout: program\nanomalies: none\n");
}

TEST(ImageInfo, TheReportAsJson) {
    const ImageInfo image = tinyImage();
    const std::vector<Anomaly> anomalies = findAnomalies(image);
    const auto text = renderInfoJson(image, anomalies);
    ASSERT_TRUE(text.ok()) << text.error();
    const nlohmann::json json = nlohmann::json::parse(text.value());
    EXPECT_EQ(json["image"]["path"], "tiny.d88");
    EXPECT_EQ(json["image"]["size"], 1747);
    EXPECT_EQ(json["format"], "d88");
    EXPECT_EQ(json["layout"], "data");
    EXPECT_FALSE(json.contains("raw"));
    const auto& disk = json["disks"][0];
    EXPECT_EQ(disk["name"], "\xE3\x83\x86\xE3\x82\xAD" "DISK");
    EXPECT_EQ(disk["nameBytes"], "8365834c4449534b000000000000000000");
    EXPECT_EQ(disk["mediaType"], 0x20);
    EXPECT_EQ(disk["writeProtect"], 0x10);
    EXPECT_EQ(disk["size"], 1744);
    const auto& sector = disk["tracks"][0]["sectors"][1];
    EXPECT_EQ(disk["tracks"][0]["moreSectors"], true);
    EXPECT_EQ(sector, nlohmann::json::parse(R"({"c":0,"h":0,"r":2,"n":2,"sectorCount":2,"density":0,
        "deletedMark":0,"status":176,"dataSize":256,"dataOffset":1232})"));
    ASSERT_EQ(json["anomalies"].size(), anomalies.size());
    const auto& first = json["anomalies"][0];
    EXPECT_EQ(first["kind"], "dataSizeUnlikeSizeCode");
    EXPECT_EQ(first["disk"], 0);
    EXPECT_EQ(first["track"], 0);
    EXPECT_EQ(first["sector"], nlohmann::json::parse(R"({"c":0,"h":0,"r":2,"n":2})"));
    EXPECT_EQ(first["message"], describe(anomalies[0], Layout::Data));
    const auto& last = json["anomalies"].back();
    EXPECT_EQ(last["kind"], "diskSizesUnlikeFile");
    EXPECT_FALSE(last.contains("disk"));
    EXPECT_EQ(last["found"], 1744);
    EXPECT_EQ(last["expected"], 1747);

    ImageInfo badPath = image;
    badPath.path = "\x83\x65.d88";
    EXPECT_EQ(renderInfoJson(badPath, {}).error(), "the image's path is not UTF-8");
}

}  // namespace
