// The image report: anomalies found in synthetic models of well-formed and
// damaged images, their words, and the report as text and JSON.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "disk/hostnames.h"
#include "imageinfo.h"

using namespace ardane;

namespace {

// The size of a disk's header. The first track of a model disk starts here, counted from the start
// of the disk.
constexpr std::uint32_t kHeader = 688;
// A data disk of the model: 160 tracks of 9 sectors of 16 + 512 bytes.
constexpr std::int64_t kDataDiskSize = 688 + 160 * 9 * (16 + 512);

// A stride that visits every sector once: the order they are stored in.
int interleave(int sectors) {
    // Nine sectors take stride 2 and are stored as R 1, 3, 5, 7, 9, 2, 4, 6, 8. Eight share a
    // factor with 2, so they take 3: R 1, 4, 7, 2, 5, 8, 3, 6. Tests below rely on these orders,
    // such as R 8 being the last sector stored on a data disk.
    for (int stride : {2, 3, 5, 7})
        if (stride < sectors && std::gcd(stride, sectors) == 1) return stride;
    // One or two sectors end here, since no stride is below their number; they are stored in
    // order.
    return 1;
}

// A disk of the given shape, its tracks laid out one after another, each
// with its sectors stored interleaved.
DiskInfo makeDisk(int index, std::uint64_t offset, int tracks, int sectors, std::uint8_t n) {
    // Two kinds of offset are kept apart: track offsets count from the start of the disk, data
    // offsets from the start of the file. For a second data disk at 761008 the first track offset
    // is still 688, while its first data offset is 761008 + 688 + 16 = 761712.
    DiskInfo disk;
    disk.index = index;
    disk.offset = offset;
    const char name[] = "DATA DISK";
    // Nine characters, without the terminating 0; the rest of the field stays as DiskInfo sets it.
    std::copy(name, name + 9, disk.name.begin());
    std::uint32_t at = kHeader;
    for (int t = 0; t < tracks; ++t) {
        TrackInfo track;
        track.index = t;
        track.offset = at;
        for (int k = 0; k < sectors; ++k) {
            // With nine sectors k = 4 gives 8 % 9 + 1 = 9 and k = 5 gives 10 % 9 + 1 = 2, where
            // the order wraps round.
            const int r = (k * interleave(sectors)) % sectors + 1;
            SectorHeaderInfo s;
            // Two tracks to a cylinder, one for each head: track 7 is cylinder 3, head 1. The IDs
            // in the expected anomalies follow from this.
            s.c = static_cast<std::uint8_t>(t / 2);
            s.h = static_cast<std::uint8_t>(t % 2);
            s.r = static_cast<std::uint8_t>(r);
            s.n = n;
            s.sectorCount = static_cast<std::uint16_t>(sectors);
            // Size code 2 gives 512 bytes and 3 gives 1024. The code must stay at 8 or below, as
            // 128 << 9 no longer fits the 16-bit field.
            s.dataSize = static_cast<std::uint16_t>(128u << n);
            // The data starts after the sector's own 16-byte header.
            s.dataOffset = offset + at + 16;
            track.sectors.push_back(s);
            at += 16 + s.dataSize;
        }
        // The disk's table and the track itself hold the same offset. A case that adds or drops a
        // track changes both, so that the model does not contradict itself.
        disk.trackOffsets[t] = track.offset;
        disk.tracks.push_back(track);
    }
    // After the last sector this is the end of the disk: 688 + 2 * 528 = 1744 for one track of two
    // 512-byte sectors, the size seen in the report tests.
    disk.size = at;
    return disk;
}

// The file size so far is the offset of the next disk, so disks lie end to end and their sizes add
// up to the file's. Layout and format stay at their defaults, which the report tests show to be
// data and D88.
ImageInfo dataImage(int disks = 2) {
    ImageInfo image;
    image.path = "data.d88";
    for (int d = 0; d < disks; ++d) {
        image.disks.push_back(makeDisk(d, image.fileSize, 160, 9, 2));
        image.fileSize += image.disks.back().size;
    }
    return image;
}

// One disk of 154 tracks of 8 sectors with size code 3, 1024 bytes each. The layout has to be set
// here, as the default is the data disks'.
ImageInfo programImage() {
    ImageInfo image;
    image.path = "program.d88";
    image.layout = Layout::Program;
    image.disks.push_back(makeDisk(0, 0, 154, 8, 3));
    image.fileSize = image.disks[0].size;
    return image;
}

// The first sector stored with this R, by reference so that a case can damage it in place. A later
// insertion into the same track may leave the reference dangling, so copies are taken by value.
// The track is found by its position in the vector, which equals its index as makeDisk builds it.
// An R that is absent throws, so a mistyped case can't pass unnoticed.
SectorHeaderInfo& sectorR(DiskInfo& disk, int track, int r) {
    for (SectorHeaderInfo& s : disk.tracks[track].sectors)
        if (s.r == r) return s;
    throw std::logic_error("no such sector");
}

TEST(ImageInfo, WellFormedImagesHaveNoAnomalies) {
    // The interleave of the model holds every R once.
    const ImageInfo model = dataImage(1);
    // Checks the model before the code under test: a stride sharing a factor with nine would
    // repeat some R and leave others out, and the cases below would then blame findAnomalies.
    for (const TrackInfo& t : model.disks[0].tracks) {
        std::set<int> rs;
        for (const auto& s : t.sectors) rs.insert(s.r);
        ASSERT_EQ(rs.size(), 9u);
    }
    EXPECT_EQ(findAnomalies(dataImage()), std::vector<Anomaly>{});
    EXPECT_EQ(findAnomalies(programImage()), std::vector<Anomaly>{});
    // A raw dump has no disks or headers to model, only its geometry: 154 tracks of 8 sectors with
    // size code 3, and 154 * 8 * 1024 = 1261568 bytes.
    ImageInfo raw;
    raw.format = ImageFormat::Raw;
    raw.layout = Layout::Program;
    raw.fileSize = 1261568;
    raw.raw = {154, 8, 3};
    EXPECT_EQ(findAnomalies(raw), std::vector<Anomaly>{});
}

using A = AnomalyKind;

// The image is built by a function, so each case damages a fresh model. An anomaly reads: kind,
// disk, track, sector ID, value found, value expected; disk or track is -1 where the fault belongs
// to none.
struct DamageCase {
    const char* what;
    std::function<ImageInfo()> image;
    std::vector<Anomaly> anomalies;
};

// The lists are compared in order, so they also fix the order of findings: for a disk the faults
// of its tracks and headers, then what the layout lacks, then the disk's size, and the file's
// total at the end. Tracks 0 and up are walked in turn within each of the first two.
const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        {"a short sector",
         [] {
             ImageInfo i = dataImage(1);
             // Track 3 is cylinder 1, head 1. The header's size alone changes and every offset
             // stays, so one edit gives two findings: 256 is not what code 2 means, and it is less
             // than the layout's 512.
             sectorR(i.disks[0], 3, 5).dataSize = 256;
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 3, SectorId{1, 1, 5, 2}, 256, 512},
          {A::LayoutSectorShort, 0, 3, SectorId{1, 1, 5, 2}, 256, 512}}},
        {"a long sector is only unlike its code",
         [] {
             ImageInfo i = dataImage(1);
             // 1024 bytes cover the 512 the layout needs, so the layout has nothing to say.
             sectorR(i.disks[0], 3, 5).dataSize = 1024;
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 3, SectorId{1, 1, 5, 2}, 1024, 512}}},
        {"a size code no data size fits",
         [] {
             ImageInfo i = dataImage(1);
             // No size belongs to code 200, hence -1 as the expected value. The code is also part
             // of the ID, so the layout's sector with code 2 is no longer found and counts as
             // missing, though its 512 bytes are there.
             sectorR(i.disks[0], 0, 1).n = 200;
             return i;
         },
         {{A::DataSizeUnlikeSizeCode, 0, 0, SectorId{0, 0, 1, 200}, 512, -1},
          {A::LayoutSectorMissing, 0, 0, SectorId{0, 0, 1, 2}, 0, 0}}},
        {"a sector of another cylinder",
         [] {
             ImageInfo i = dataImage(1);
             // The 1 in the first finding is the number of such sectors on the track. The ID the
             // layout looks for, C 2 H 0 R 2, has gone with the change.
             sectorR(i.disks[0], 4, 2).c = 9;
             return i;
         },
         {{A::IdUnlikeTrack, 0, 4, SectorId{9, 0, 2, 2}, 1, 0}, {A::LayoutSectorMissing, 0, 4, SectorId{2, 0, 2, 2}, 0, 0}}},
        {"sectors of other cylinders and heads, told once for their track",
         [] {
             ImageInfo i = dataImage(1);
             // Track 6 is cylinder 3, head 0. R 1 is walked first of the three, so its ID stands
             // for the track with a count of 3, while the layout misses each of the three by
             // itself.
             sectorR(i.disks[0], 6, 1).h = 1;
             sectorR(i.disks[0], 6, 4).c = 0;
             sectorR(i.disks[0], 6, 5).c = 0;
             return i;
         },
         {{A::IdUnlikeTrack, 0, 6, SectorId{3, 1, 1, 2}, 3, 0},
          {A::LayoutSectorMissing, 0, 6, SectorId{3, 0, 1, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 6, SectorId{3, 0, 4, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 6, SectorId{3, 0, 5, 2}, 0, 0}}},
        {"a sector missing on the second disk",
         [] {
             ImageInfo i = dataImage(2);
             // The eight sectors left still carry a sector count of 9; the one finding is the
             // missing sector.
             auto& sectors = i.disks[1].tracks[7].sectors;
             sectors.erase(std::find_if(sectors.begin(), sectors.end(), [](auto& s) { return s.r == 9; }));
             return i;
         },
         {{A::LayoutSectorMissing, 1, 7, SectorId{3, 1, 9, 2}, 0, 0}}},
        {"an ID twice, the first short",
         [] {
             ImageInfo i = dataImage(1);
             // Taken by value before the original is shortened, so the copy at the end of the
             // track is whole. The first of two equal IDs is the one that counts, so the sector is
             // short for the layout all the same.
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
             // Track 2 is head 0, so the copy is out of place, but on a data disk the whole ID
             // decides and head 1 makes it another sector. On the program disk the same change
             // does give a duplicate.
             copy.h = 1;
             i.disks[0].tracks[2].sectors.push_back(copy);
             return i;
         },
         {{A::IdUnlikeTrack, 0, 2, SectorId{1, 1, 6, 2}, 1, 0}}},
        {"a track without sectors, and one absent",
         [] {
             ImageInfo i = dataImage(1);
             // A track that is there without sectors and one that is gone altogether, its offset
             // 0, are told in the same way.
             i.disks[0].tracks[10].sectors.clear();
             i.disks[0].tracks.erase(i.disks[0].tracks.begin() + 159);
             i.disks[0].trackOffsets[159] = 0;
             return i;
         },
         {{A::LayoutTrackMissing, 0, 10, std::nullopt, 0, 0}, {A::LayoutTrackMissing, 0, 159, std::nullopt, 0, 0}}},
        {"a track past the 80 cylinders is no anomaly",
         [] {
             ImageInfo i = dataImage(1);
             // A copy of track 0 made to fit its new place: track 160 is cylinder 80, head 0, so C
             // must be 80 or the IDs would be unlike the track. The layout ends at track 159 and
             // asks nothing of it.
             TrackInfo extra = i.disks[0].tracks[0];
             extra.index = 160;
             for (SectorHeaderInfo& s : extra.sectors) s.c = 80;
             i.disks[0].tracks.push_back(extra);
             i.disks[0].trackOffsets[160] = extra.offset;
             return i;
         },
         {}},
        {"more sectors walked than listed",
         [] {
             ImageInfo i = dataImage(1);
             // The flag alone raises the finding, though the model's track lists nine sectors; 64
             // is the most that a track lists.
             i.disks[0].tracks[1].moreSectors = true;
             return i;
         },
         {{A::MoreSectorsThanListed, 0, 1, std::nullopt, 0, 64}}},
        {"track offsets inside the header, past the disk's end, and at it: an empty track",
         [] {
             ImageInfo i = dataImage(1);
             // Three tracks past the layout, so none can be missing from it. One byte past the
             // disk's size is outside and 100 is inside the header, but an offset equal to the
             // size is accepted.
             i.disks[0].trackOffsets[161] = i.disks[0].size + 1;
             i.disks[0].trackOffsets[162] = 100;
             i.disks[0].trackOffsets[163] = i.disks[0].size;
             TrackInfo empty;
             empty.index = 163;
             empty.offset = i.disks[0].size;
             empty.end = TrackEnd::ShortHeader;  // the file ends there
             i.disks[0].tracks.push_back(empty);
             return i;
         },
         {{A::TrackOffsetOutsideDisk, 0, 161, std::nullopt, kDataDiskSize + 1, kDataDiskSize},
          {A::TrackOffsetInsideHeader, 0, 162, std::nullopt, 100, 688}}},
        {"a track whose walk the file's end cuts",
         [] {
             ImageInfo i = dataImage(1);
             // Leaves R 1 of the last track, whose header promises 16 sectors, and a walk that
             // stopped after one. Found and expected are the headers walked and the last count
             // read; R 2 to 9 are then missing.
             TrackInfo& last = i.disks[0].tracks[159];
             last.sectors.resize(1);
             last.sectors[0].sectorCount = 16;
             last.walked = 1;
             last.lastCount = 16;
             last.end = TrackEnd::ShortHeader;
             return i;
         },
         {{A::TrackPastFileEnd, 0, 159, std::nullopt, 1, 16},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 2, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 3, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 4, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 5, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 6, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 7, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 8, 2}, 0, 0},
          {A::LayoutSectorMissing, 0, 159, SectorId{79, 1, 9, 2}, 0, 0}}},
        {"tracks whose walk meets a count of 0, first or later",
         [] {
             ImageInfo i = dataImage(1);
             // Track 3 meets the 0 before any sector, so the layout misses the track as well.
             // Track 4 meets it after its nine sectors, all still there, and gets the one finding
             // with 9 as the headers walked.
             i.disks[0].tracks[3].sectors.clear();
             i.disks[0].tracks[3].end = TrackEnd::CountZero;
             i.disks[0].tracks[4].end = TrackEnd::CountZero;
             i.disks[0].tracks[4].walked = 9;
             return i;
         },
         {{A::TrackCountZero, 0, 3, std::nullopt, 0, 0},
          {A::TrackCountZero, 0, 4, std::nullopt, 9, 0},
          {A::LayoutTrackMissing, 0, 3, std::nullopt, 0, 0}}},
        {"a track running past the disk",
         [] {
             ImageInfo i = dataImage(1);
             // Disk and file shrink together, so their sizes still agree and no finding concerns
             // the file. The last sector's data ended at the disk's old end, which leaves 512 -
             // 100 = 412 bytes of it.
             i.disks[0].size -= 100;
             i.fileSize -= 100;
             return i;
         },
         // The file ends where the disk does: the last sector stored (R 8)
         // lacks its last 100 bytes.
         {{A::TrackPastDiskEnd, 0, 159, std::nullopt, kDataDiskSize, kDataDiskSize - 100},
          {A::SectorDataPastFileEnd, 0, 159, SectorId{79, 1, 8, 2}, 412, 512},
          {A::LayoutSectorShort, 0, 159, SectorId{79, 1, 8, 2}, 412, 512}}},
        {"bytes after the last disk",
         [] {
             ImageInfo i = dataImage(1);
             // One byte fewer than a disk header holds. The disks add up to 761008 bytes and the
             // file to 761695.
             i.fileSize += 687;
             return i;
         },
         {{A::DiskSizesUnlikeFile, -1, -1, std::nullopt, kDataDiskSize, kDataDiskSize + 687}}},
        {"a disk past the file's end",
         [] {
             ImageInfo i = dataImage(2);
             // Here the disk's size stays as it was, so no track runs past its disk, unlike the
             // case of the shortened disk. The file's end cuts the sector, the second disk and the
             // total, each by one byte.
             i.fileSize -= 1;
             return i;
         },
         // The last sector stored (R 8 of track 159) lacks its last byte.
         {{A::SectorDataPastFileEnd, 1, 159, SectorId{79, 1, 8, 2}, 511, 512},
          {A::LayoutSectorShort, 1, 159, SectorId{79, 1, 8, 2}, 511, 512},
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
    // 700 bytes hold the 688 of a header, yet the disks' sizes add up to 0, which gives the last
    // of the expected findings.
    image.fileSize = 700;
    for (int d = 0; d < 2; ++d) {
        DiskInfo disk;
        disk.index = d;
        image.disks.push_back(disk);
    }
    std::vector<Anomaly> expected;
    // Both disks are without tracks, but these 154 findings name disk 0; for disk 1 its size alone
    // is told.
    for (int t = 0; t < 154; ++t) expected.push_back({A::LayoutTrackMissing, 0, t, std::nullopt, 0, 0});
    expected.push_back({A::DiskSizeBelowHeader, 0, -1, std::nullopt, 0, 688});
    expected.push_back({A::DiskSizeBelowHeader, 1, -1, std::nullopt, 0, 688});
    expected.push_back({A::DiskSizesUnlikeFile, -1, -1, std::nullopt, 0, 700});
    EXPECT_EQ(findAnomalies(image), expected);
}

TEST(ImageInfo, TheProgramDiskIsReadByRAlone) {
    // Track 5 is cylinder 2, head 1. Its R 3 still has 1024 bytes after both edits, so the layout
    // finds it whole and the findings concern the header alone.
    ImageInfo image = programImage();
    sectorR(image.disks[0], 5, 3).c = 77;  // no matter to a reader by R
    sectorR(image.disks[0], 5, 3).n = 2;   // nor this, but the data size is unlike it
    // Copied by value, as the insertion moves the sectors it came from. The twin goes in front and
    // so is the one the reader takes: the duplicate is named with its head 0, although the
    // original has head 1. Both hold 1024 bytes, so nothing is short.
    SectorHeaderInfo twin = sectorR(image.disks[0], 9, 8);
    twin.h = 0;
    image.disks[0].tracks[9].sectors.insert(image.disks[0].tracks[9].sectors.begin(), twin);
    // Track 20: R 1 gone, R 8 twice, the first of them (where R 1 was) short.
    SectorHeaderInfo shortTwin = sectorR(image.disks[0], 20, 8);
    shortTwin.dataSize = 1000;
    // Overwrites R 1, the first sector stored, with the short twin of R 8. That single edit takes
    // R 1 away, makes R 8 a duplicate and puts its short copy ahead of the whole one.
    sectorR(image.disks[0], 20, 1) = shortTwin;
    // Three tracks are far from the 154 of the layout, yet nothing is expected of this disk. The
    // file size must grow with it, or the disks would no longer add up to the file.
    image.disks.push_back(makeDisk(1, image.fileSize, 3, 8, 3));  // a second disk no reader sees
    image.fileSize += image.disks[1].size;
    const std::vector<Anomaly> expected = {
        {A::DataSizeUnlikeSizeCode, 0, 5, SectorId{77, 1, 3, 2}, 1024, 512},
        {A::IdUnlikeTrack, 0, 5, SectorId{77, 1, 3, 2}, 1, 0},
        {A::IdUnlikeTrack, 0, 9, SectorId{4, 0, 8, 3}, 1, 0},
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
    // Geometry reads tracks, sectors and size code: here 80 tracks of 16 sectors of 256 bytes. The
    // file size is left alone throughout the test, and a fitting geometry still has no findings,
    // so the two are not compared.
    image.raw = {80, 16, 1};
    EXPECT_EQ(findAnomalies(image), (std::vector<Anomaly>{{A::RawGeometryUnlikeLayout, -1, -1, std::nullopt, 0, 0}}));
    image.raw = {154, 8, 3};
    // The program disk's geometry is as wrong under the data layout as any other; the check goes
    // by the layout of the image, not by a list of known geometries.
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
    // The anomalies are written out by hand and belong to no model image, so their numbers need
    // not agree with each other. The layout is passed beside them because it changes the words:
    // for the program disk a duplicate or missing sector is named by R alone.
    struct Case {
        Anomaly anomaly;
        Layout layout;
        std::string text;
    };
    // ID bytes are two hex digits: 200 prints as C8 and 79 as 4F. Some numbers are derived: a
    // count of 0 met after 2 headers is header 3, four misplaced sectors are the one named and 3
    // more, and track 5 is cylinder 2, head 1. The offset 4294956768 read as a signed 32-bit
    // number is 4294956768 - 4294967296 = -10528. One header and several differ in their plural.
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
        {{A::TrackOffsetOutsideDisk, 1, 7, std::nullopt, 4294956768, 688}, Layout::Data,
         "disk 1 track 7: track offset 4294956768 lies outside the disk of 688 bytes; the reader takes it as -10528, "
         "before the disk"},
        {{A::TrackOffsetInsideHeader, 0, 161, std::nullopt, 600, 688}, Layout::Data,
         "disk 0 track 161: track offset 600 lies inside the disk header of 688 bytes"},
        {{A::TrackPastFileEnd, 0, 79, std::nullopt, 1, 16}, Layout::Data,
         "disk 0 track 79: the file ends after 1 sector header, where the last counts 16 sectors"},
        {{A::TrackPastFileEnd, 0, 79, std::nullopt, 3, 16}, Layout::Data,
         "disk 0 track 79: the file ends after 3 sector headers, where the last counts 16 sectors"},
        {{A::TrackPastFileEnd, 0, 79, std::nullopt, 0, 0}, Layout::Data,
         "disk 0 track 79: the file ends before the track's first sector header"},
        {{A::TrackCountZero, 0, 4, std::nullopt, 0, 0}, Layout::Data,
         "disk 0 track 4: the first sector header counts 0 sectors; the reader finds none on the track"},
        {{A::TrackCountZero, 0, 4, std::nullopt, 2, 0}, Layout::Data,
         "disk 0 track 4: sector header 3 counts 0 sectors; the reader stops before it"},
        {{A::SectorDataPastFileEnd, 0, 159, SectorId{79, 1, 8, 2}, 40, 512}, Layout::Data,
         "disk 0 track 159: sector C=4F H=01 R=08 N=02 holds 512 data bytes, where the file ends after 40 of them"},
        {{A::IdUnlikeTrack, 0, 5, SectorId{9, 0, 1, 2}, 1, 0}, Layout::Data,
         "disk 0 track 5: sector C=09 H=00 R=01 N=02 is on the track of cylinder 2 head 1"},
        {{A::IdUnlikeTrack, 0, 5, SectorId{9, 0, 1, 2}, 4, 0}, Layout::Data,
         "disk 0 track 5: sector C=09 H=00 R=01 N=02 and 3 more are on the track of cylinder 2 head 1"},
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

// One track of two sectors, R 1 and R 2, small enough for the expected reports to be written out
// in full. The text and the JSON test share it, so a change here alters both.
ImageInfo tinyImage() {
    ImageInfo image;
    image.path = "tiny.d88";
    DiskInfo disk = makeDisk(0, 0, 1, 2, 2);
    // The literal is in two parts because a hex escape runs on for as long as hex digits follow:
    // the D of DISK would otherwise be read into \x4C.
    const char name[] = "\x83\x65\x83\x4C" "DISK";  // テキDISK
    // makeDisk has put a name of nine characters here and the new one has eight bytes, so without
    // clearing the last K would stay behind it.
    std::fill(disk.name.begin(), disk.name.end(), 0);
    std::copy(name, name + 8, disk.name.begin());
    disk.mediaType = 0x20;
    disk.writeProtect = 0x10;
    // R 2 gets both a status and a short size. The map has one character for it, and the expected
    // s shows that short goes before status.
    disk.tracks[0].sectors[1].status = 0xB0;
    disk.tracks[0].sectors[1].dataSize = 256;
    disk.tracks[0].moreSectors = true;
    // Track 1 starts where track 0 does: the same headers, walked twice.
    TrackInfo twin = disk.tracks[0];
    // Track 1 is head 1, but the headers it walks say head 0. On its half of the map the nine
    // places of the layout are therefore missing, and the two sectors stand after the plus.
    twin.index = 1;
    disk.trackOffsets[1] = twin.offset;
    disk.tracks.push_back(twin);
    image.disks.push_back(disk);
    // Three bytes more than the disk: 1747 against 1744.
    image.fileSize = disk.size + 3;
    return image;
}

// Chosen by hand rather than taken from findAnomalies. Six missing tracks are more than the three
// a report spells out, and the rest, 5, 6 and 9, make both a run and a single track in the
// shortened list.
const std::vector<Anomaly>& tinyAnomalies() {
    static const std::vector<Anomaly> anomalies = {
        {A::DataSizeUnlikeSizeCode, 0, 0, SectorId{0, 0, 2, 2}, 256, 512},
        {A::LayoutTrackMissing, 0, 2, std::nullopt, 0, 0},
        {A::LayoutTrackMissing, 0, 3, std::nullopt, 0, 0},
        {A::LayoutTrackMissing, 0, 4, std::nullopt, 0, 0},
        {A::LayoutTrackMissing, 0, 5, std::nullopt, 0, 0},
        {A::LayoutTrackMissing, 0, 6, std::nullopt, 0, 0},
        {A::LayoutTrackMissing, 0, 9, std::nullopt, 0, 0},
        {A::DiskSizesUnlikeFile, -1, -1, std::nullopt, 1744, 1747},
    };
    return anomalies;
}

// What the report prints before any listing of sectors. The expected texts put that listing
// between this part and kTinyTail. Cylinders 1 to 79 look alike and share one line of the map; the
// name has become UTF-8.
const std::string kTinyHead =
    "image: tiny.d88\n"
    "size: 1747 bytes\n"
    "format: D88, 1 disk\n"
    "layout: data\n"
    "disk 0 at 0: name \"\xE3\x83\x86\xE3\x82\xAD" "DISK\", media type 0x20, write protect 0x10, size 1744\n"
    "  c00    .s------- ---------+.s\n"
    "  c01-79 --------- ---------\n";
// Findings are grouped by kind with a count for each, three examples at most and the places of the
// others in runs, as "5-6, 9".
const std::string kTinyTail =
    "map: a line per cylinder (c), head 0 then head 1, a character per sector:\n"
    "  sectors 1 to 9 of the data disks' layout in order, then after + the others walked\n"
    "  . whole  s short  - missing  ! status not 0  x deleted mark  D ID there more than once\n"
    "anomalies: 8\n"
    "  dataSizeUnlikeSizeCode: 1\n"
    "    disk 0 track 0: sector C=00 H=00 R=02 N=02 holds 256 data bytes; its size code gives 512\n"
    "  layoutTrackMissing: 6\n"
    "    disk 0 track 2: no sectors, where a data disk has sectors 1 to 9\n"
    "    disk 0 track 3: no sectors, where a data disk has sectors 1 to 9\n"
    "    disk 0 track 4: no sectors, where a data disk has sectors 1 to 9\n"
    "    and 3 more: disk 0 tracks 5-6, 9\n"
    "  diskSizesUnlikeFile: 1\n"
    "    the file: the disks' sizes add up to 1744 bytes; the file holds 1747\n";

TEST(ImageInfo, TheReportAsText) {
    const ImageInfo image = tinyImage();
    // Without the third argument the sectors are not listed, and the two parts meet directly.
    EXPECT_EQ(renderInfoText(image, tinyAnomalies()), kTinyHead + kTinyTail);
    // Each header once: track 1 walks those of track 0.
    EXPECT_EQ(renderInfoText(image, tinyAnomalies(), true),
              kTinyHead +
                  "  track 0 at 688: 2 sectors shown, more walked\n"
                  "    C=00 H=00 R=01 N=02 size 512 status 0x00 at 704\n"
                  "    C=00 H=00 R=02 N=02 size 256 status 0xB0 at 1232\n"
                  "  track 1 at 688: 2 sectors shown, more walked\n"
                  "    2 as shown above, from C=00 H=00 R=01 N=02 at 704\n" +
                  kTinyTail);

    ImageInfo raw;
    raw.path = "PROGRAM.dsk";
    raw.format = ImageFormat::Raw;
    raw.layout = Layout::Program;
    raw.fileSize = 1261568;
    raw.raw = {154, 8, 3};
    // A raw image has neither disk lines nor a map, and an empty list of findings prints as none.
    EXPECT_EQ(renderInfoText(raw, {}),
              "image: PROGRAM.dsk\nsize: 1261568 bytes\nformat: raw, 154 tracks of 8 sectors of 1024 bytes\n"
              "layout: program\nanomalies: none\n");
}

TEST(ImageInfo, TheMapOfEachKindOfSector) {
    // Track 0 of a data disk, stored as R 1, 3, 5, 7, 9, 2, 4, 6, 8: R 1
    // whole, R 2 short, R 3 missing (it is R 30), R 4 with a status, R 5
    // deleted, R 6 twice, R 7 cut by the file's end; then an ID outside
    // the layout twice, its second copy short.
    ImageInfo image = dataImage(1);
    // Refers into the image, so the edits through sectorR and the sectors pushed here are on the
    // same track.
    TrackInfo& track = image.disks[0].tracks[0];
    sectorR(image.disks[0], 0, 2).dataSize = 500;
    sectorR(image.disks[0], 0, 3).r = 30;
    sectorR(image.disks[0], 0, 4).status = 0xA0;
    sectorR(image.disks[0], 0, 5).deletedMark = 0x10;
    // The argument is an element of the vector it is pushed to, which push_back allows. Both
    // copies of R 6 are whole, so D shows in the place of R 6 and again after the plus.
    track.sectors.push_back(sectorR(image.disks[0], 0, 6));
    // The header still says 512 bytes but the file holds 100 of them, and the map shows the sector
    // as short.
    sectorR(image.disks[0], 0, 7).dataOffset = image.fileSize - 100;
    SectorHeaderInfo small = sectorR(image.disks[0], 0, 1);
    small.r = 40;
    // Code 1 means 256 bytes, so the first copy of R 40 is whole by its own size although a layout
    // sector needs 512. It shows D as one of two; the second copy has 100 bytes and shows s, so
    // short goes before duplicate too.
    small.n = 1;
    small.dataSize = 256;
    track.sectors.push_back(small);
    small.dataSize = 100;
    track.sectors.push_back(small);
    // After the plus come the headers outside the nine places as they are walked: R 30, the second
    // R 6 and the two of R 40.
    EXPECT_EQ(trackMap(&track, 0, true, Layout::Data, image.fileSize), ".s-!xDs..+.DDs");
    // Outside the layout: every header walked, by its own size.
    EXPECT_EQ(trackMap(&track, 0, false, Layout::Data, image.fileSize), "..xs.s!D.DDs");
    // No track at all is nine missing sectors where the layout applies, and nothing where it does
    // not.
    EXPECT_EQ(trackMap(nullptr, 3, true, Layout::Data, image.fileSize), "---------");
    EXPECT_EQ(trackMap(nullptr, 3, false, Layout::Data, image.fileSize), "");
    // The program disk: R alone, 1 to 8 of 1024 bytes.
    ImageInfo program = programImage();
    TrackInfo& first = program.disks[0].tracks[5];
    // Cylinder 40 on a track of cylinder 2 changes nothing here, as R alone finds the sector. The
    // characters go by R, so the short R 8 comes last although it is stored sixth.
    sectorR(program.disks[0], 5, 3).c = 40;
    sectorR(program.disks[0], 5, 8).dataSize = 512;
    EXPECT_EQ(trackMap(&first, 5, true, Layout::Program, program.fileSize), ".......s");
}

TEST(ImageInfo, TheMapsCellsTellTheSectorOfEachCharacter) {
    // The track of the case above: stored as R 1, 3, 5, 7, 9, 2, 4, 6, 8,
    // then R 6 again and two headers of R 40.
    ImageInfo image = dataImage(1);
    TrackInfo& track = image.disks[0].tracks[0];
    sectorR(image.disks[0], 0, 2).dataSize = 500;
    sectorR(image.disks[0], 0, 3).r = 30;
    sectorR(image.disks[0], 0, 4).status = 0xA0;
    track.sectors.push_back(sectorR(image.disks[0], 0, 6));
    SectorHeaderInfo small = sectorR(image.disks[0], 0, 1);
    small.r = 40;
    track.sectors.push_back(small);
    // Puts the cells back into the map's text. The plus goes in just before the first cell past
    // the slots, so a track without further headers gets none; with npos as the number of slots it
    // never appears.
    const auto states = [](const std::vector<MapCell>& cells, std::size_t slots) {
        std::string text;
        for (const MapCell& cell : cells) {
            if (text.size() == slots) text += '+';
            text += cell.state;
        }
        return text;
    };
    // A cell's header is the position of its sector in the track's list, or -1 for a missing one.
    const auto headers = [](const std::vector<MapCell>& cells) {
        std::vector<std::int32_t> out;
        for (const MapCell& cell : cells) out.push_back(cell.header);
        return out;
    };
    // Twelve cells for eleven headers: nine places of the layout, one of them empty, and three
    // headers beyond them. R 2 is stored sixth, for instance, so the second cell points to header
    // 5.
    const std::vector<MapCell> cells = trackCells(&track, 0, true, Layout::Data, image.fileSize);
    EXPECT_EQ(states(cells, 9), trackMap(&track, 0, true, Layout::Data, image.fileSize));
    // R 1 to 9 where they are stored (R 3 missing), then R 30 and R 40 and
    // the second R 6 in the order walked.
    EXPECT_EQ(headers(cells), (std::vector<std::int32_t>{0, 5, -1, 6, 2, 7, 3, 8, 4, 1, 9, 10}));
    const std::vector<MapCell> walked = trackCells(&track, 0, false, Layout::Data, image.fileSize);
    EXPECT_EQ(states(walked, std::string::npos), trackMap(&track, 0, false, Layout::Data, image.fileSize));
    // Outside the layout the cells follow the walk, so each header stands at its own position and
    // none is missing.
    EXPECT_EQ(headers(walked), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(headers(trackCells(nullptr, 3, true, Layout::Data, image.fileSize)), std::vector<std::int32_t>(9, -1));
    EXPECT_TRUE(trackCells(nullptr, 3, false, Layout::Data, image.fileSize).empty());
    // The layout's sectors on every data disk; on the first disk alone for
    // the program disk, whose reader sees no other.
    ImageInfo two = dataImage(2);
    EXPECT_TRUE(layoutAppliesTo(two, two.disks[1]));
    two.layout = Layout::Program;
    EXPECT_TRUE(layoutAppliesTo(two, two.disks[0]));
    EXPECT_FALSE(layoutAppliesTo(two, two.disks[1]));
}

TEST(ImageInfo, TheReportAsJson) {
    const ImageInfo image = tinyImage();
    const auto text = renderInfoJson(image, tinyAnomalies());
    ASSERT_TRUE(text.ok()) << text.error();
    const nlohmann::json json = nlohmann::json::parse(text.value());
    EXPECT_EQ(json["image"]["path"], "tiny.d88");
    EXPECT_EQ(json["image"]["size"], 1747);
    EXPECT_EQ(json["format"], "d88");
    EXPECT_EQ(json["layout"], "data");
    EXPECT_FALSE(json.contains("raw"));
    const auto& disk = json["disks"][0];
    EXPECT_EQ(disk["name"], "\xE3\x83\x86\xE3\x82\xAD" "DISK");
    // The raw bytes of the name as hex, with the zeros that fill the field, beside the decoded
    // text above.
    EXPECT_EQ(disk["nameBytes"], "8365834c4449534b000000000000000000");
    EXPECT_EQ(disk["mediaType"], 0x20);
    EXPECT_EQ(disk["writeProtect"], 0x10);
    EXPECT_EQ(disk["size"], 1744);
    EXPECT_EQ(disk["map"], nlohmann::json::parse(R"(["c00    .s------- ---------+.s", "c01-79 --------- ---------"])"));
    // Both tracks walk the same two headers, listed once.
    EXPECT_EQ(json["sectors"], nlohmann::json::parse(R"([
        {"c":0,"h":0,"r":1,"n":2,"sectorCount":2,"density":0,"deletedMark":0,"status":0,"dataSize":512,"dataOffset":704},
        {"c":0,"h":0,"r":2,"n":2,"sectorCount":2,"density":0,"deletedMark":0,"status":176,"dataSize":256,"dataOffset":1232}])"));
    ASSERT_EQ(disk["tracks"].size(), 2u);
    // The tracks point into the image's list of sectors by runs of positions; [0,1] is the first
    // header to the second. Both tracks give the same run. The count walked is 0 because makeDisk
    // does not set it.
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(disk["tracks"][t], nlohmann::json::parse(R"({"index":)" + std::to_string(t) +
                                                             R"(,"offset":688,"sectors":[[0,1]],"walked":0,
                                                             "end":"lastOfCount","moreSectors":true})"));
    // Sectors counts distinct headers, the states count characters of the map. R 1 and R 2 show on
    // both tracks, hence 2 whole and 2 short. Missing is 7 on track 0, 9 on track 1 and 158 * 9 =
    // 1422 on the others: 1438. Status stays 0, as the sector that has one is counted as short.
    EXPECT_EQ(json["summary"], nlohmann::json::parse(R"({"sectors":2,"whole":2,"short":2,"missing":1438,
        "status":0,"deleted":0,"duplicate":0,"anomalies":8})"));
    // The anomalies by kind: a few in full, the places of the others.
    ASSERT_EQ(json["anomalies"].size(), 3u);
    EXPECT_EQ(json["anomalies"][0], nlohmann::json::parse(R"({"kind":"dataSizeUnlikeSizeCode","count":1,
        "examples":[{"kind":"dataSizeUnlikeSizeCode","disk":0,"track":0,"sector":{"c":0,"h":0,"r":2,"n":2},
        "found":256,"expected":512,"message":"disk 0 track 0: sector C=00 H=00 R=02 N=02 holds 256 data bytes; its size code gives 512"}],
        "more":[]})"));
    const auto& missing = json["anomalies"][1];
    EXPECT_EQ(missing["count"], 6);
    ASSERT_EQ(missing["examples"].size(), 3u);
    EXPECT_EQ(missing["examples"][2], nlohmann::json::parse(R"({"kind":"layoutTrackMissing","disk":0,"track":4,
        "message":"disk 0 track 4: no sectors, where a data disk has sectors 1 to 9"})"));
    // The fourth to sixth missing tracks as runs with both ends included: disk 0 to 0, tracks 5 to
    // 6 and 9 to 9.
    EXPECT_EQ(missing["more"], nlohmann::json::parse(R"([{"disks":[0,0],"tracks":[[5,6],[9,9]]}])"));
    const auto& last = json["anomalies"][2]["examples"][0];
    EXPECT_EQ(last["kind"], "diskSizesUnlikeFile");
    // A finding with disk -1 belongs to the file, and the key is left out rather than written as
    // -1.
    EXPECT_FALSE(last.contains("disk"));
    EXPECT_EQ(last["found"], 1744);
    EXPECT_EQ(last["expected"], 1747);

    // Values without a meaning for their kind are left out.
    const std::vector<Anomaly> bare = {{A::TrackPastFileEnd, 0, 5, std::nullopt, 0, 0},
                                       {A::DataSizeUnlikeSizeCode, 0, 0, SectorId{0, 0, 1, 200}, 512, -1},
                                       {A::DuplicateId, 0, 1, SectorId{0, 1, 1, 2}, 2, 0}};
    const nlohmann::json examples = nlohmann::json::parse(renderInfoJson(image, bare).value())["anomalies"];
    ASSERT_EQ(examples.size(), 3u);
    // A found value of 0 is kept, as it tells that no header was walked. The expected 0 goes,
    // since without a header there is no count to give; so do the -1 of a code without a size and
    // the 0 of a duplicate.
    EXPECT_EQ(examples[0]["examples"][0]["found"], 0);
    EXPECT_FALSE(examples[0]["examples"][0].contains("expected"));
    EXPECT_EQ(examples[1]["examples"][0]["found"], 512);
    EXPECT_FALSE(examples[1]["examples"][0].contains("expected"));
    EXPECT_EQ(examples[2]["examples"][0]["found"], 2);
    EXPECT_FALSE(examples[2]["examples"][0].contains("expected"));

    ImageInfo badPath = image;
    // 0x83 can't begin a UTF-8 character, so the path can't go into JSON. The result is an error
    // with a message, not a report with the path altered.
    badPath.path = "\x83\x65.d88";
    EXPECT_EQ(renderInfoJson(badPath, {}).error(), "the image's path is not UTF-8");
}

TEST(ImageInfo, TheSetOfOffsetsTold) {
    // Offsets at a stride, as headers lie, through many growths; each is
    // new once, and 0 is an offset like any other.
    OffsetSet set;
    for (std::uint64_t k = 0; k < 100000; ++k) ASSERT_TRUE(set.insert(k * 16)) << k;
    // Inserting all of them again must find every one, which shows that growing the set lost none.
    for (std::uint64_t k = 0; k < 100000; ++k) ASSERT_FALSE(set.insert(k * 16)) << k;
    // 8 is no multiple of 16, so it lies between two offsets already held and is new.
    EXPECT_TRUE(set.insert(8));
    EXPECT_FALSE(set.insert(8));
    // Cut to 32 bits this would be 0, which is already in the set, so the insertion succeeds only
    // if all 64 bits count.
    EXPECT_TRUE(set.insert(std::uint64_t{1} << 40));
}

// What a report prints stays within its bound for a crowd of tracks over
// few headers of a small image, text with every sector and JSON alike.
TEST(ImageInfo, TheReportStaysWithinItsBound) {
    ImageInfo image;
    image.path = "crowd.d88";
    // 45056 bytes: 64 disk headers and 64 sector headers. The model built on them has 64 * 164 =
    // 10496 tracks of 64 sectors, 671744 sectors walked in all.
    image.fileSize = 64 * 688 + 64 * 16;
    for (int d = 0; d < 64; ++d) {
        DiskInfo disk;
        disk.index = d;
        disk.offset = static_cast<std::uint64_t>(d) * 688;
        // Each disk is nothing but its header, so the track offset of 688 lies exactly at its end.
        disk.size = 688;
        for (int t = 0; t < 164; ++t) {
            TrackInfo track;
            track.index = t;
            track.offset = 688;
            for (int k = 0; k < 64; ++k) {
                SectorHeaderInfo s{0xFF, 0xFF, 0xFF, 0xFF, 65535, 0, 0, 0, 0, 688 + 16 * (k + 1) + 0u};
                // Does not depend on disk or track, so all tracks share the same 64 data offsets,
                // 704 to 1712 in steps of 16. This is what makes them the same headers to the
                // report. No size fits their code 0xFF, so each has a fault to tell.
                s.dataOffset = 688 + 16 * static_cast<std::uint64_t>(k) + 16;
                track.sectors.push_back(s);
            }
            track.moreSectors = true;
            disk.trackOffsets[t] = 688;
            disk.tracks.push_back(track);
        }
        image.disks.push_back(disk);
    }
    const std::vector<Anomaly> anomalies = findAnomalies(image);
    // Each header's own faults once, at the first track that walks it.
    EXPECT_EQ(std::count_if(anomalies.begin(), anomalies.end(),
                            [](const Anomaly& a) {
                                // Counted twice, for the first track of the first disk and then
                                // over the whole image. Both must be 64, which leaves no such
                                // finding for a later track.
                                return a.kind == A::DataSizeUnlikeSizeCode && a.disk == 0 && a.track == 0;
                            }),
              64);
    EXPECT_EQ(std::count_if(anomalies.begin(), anomalies.end(),
                            [](const Anomaly& a) { return a.kind == A::DataSizeUnlikeSizeCode; }),
              64);
    // The bound follows from the file's size and not from the number of tracks, so the report has
    // to avoid repeating shared headers.
    const std::uint64_t bound = outputBound(image.fileSize);
    EXPECT_LE(renderInfoText(image, anomalies).size(), bound);
    EXPECT_LE(renderInfoText(image, anomalies, true).size(), bound);
    const auto json = renderInfoJson(image, anomalies);
    ASSERT_TRUE(json.ok());
    EXPECT_LE(json.value().size(), bound);
    // The headers are listed once, not once for each of the 10,496 tracks.
    EXPECT_EQ(nlohmann::json::parse(json.value())["sectors"].size(), 64u);

    // Past the bound a listing stops, saying so.
    image.fileSize = 2000;
    const std::string cut = renderInfoText(image, anomalies, true);
    EXPECT_NE(cut.find(" not listed, past the report's bound of 145536 bytes\n"), std::string::npos);
    const auto cutJson = nlohmann::json::parse(renderInfoJson(image, anomalies).value());
    // The JSON names the bound and how many tracks it left out, and must still parse after being
    // cut.
    EXPECT_EQ(cutJson["leftOut"]["bound"], 145536);
    EXPECT_GT(cutJson["leftOut"]["tracks"], 0);
}

}  // namespace
