/*
 * Answers where sector data lies inside a D88 image, and lists the image's disks, tracks and
 * sectors. Data-disk lookups and directories go through a D88Image that has one disk selected at a
 * time, so they pass through select() first. Program-disk sectors come from a separate
 * SectorSource that ignores that selection. Offsets and sizes come back as file positions, and the
 * data-disk sizes are cut to what the file holds.
 */
#include "imagereader.h"

#include <algorithm>
#include <utility>

#include "d88image.h"
#include "datadirectory.h"
#include "failure.h"
#include "fileio.h"
#include "programdirectory.h"
#include "sectorsource.h"

namespace ardane {

namespace {

constexpr int kDataSizeCode = datadisk::kSizeCode;

// The part of `size` bytes from `offset` that the file holds.
std::uint32_t heldBytes(std::int64_t offset, std::uint32_t size, std::uint64_t fileSize) {
    // The negative test comes first because the casts after it would turn such an offset into a
    // huge one. Past this line the subtraction cannot wrap. With a file of 1200 bytes, 512 bytes
    // at offset 1000 give 200, and at offset 1200 give 0.
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= fileSize) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, fileSize - static_cast<std::uint64_t>(offset)));
}

ImageKind kindOfName(const std::string& name, std::uint64_t size) {
    // The name is tested before the size, so a file named as D88 stays one even when its length
    // equals a raw geometry's.
    if (detectImageKind(name.c_str()) == ImageKind::D88) return ImageKind::D88;
    for (const RawGeometry& geometry : kRawGeometries)
        if (geometry.imageSize() == size) return ImageKind::Beta;
    return ImageKind::D88;
}

// Every disk of a D88 file, as d88dir reads them; the program disk's
// sectors as progdisk's source finds them in the same file.
class D88Reader final : public ImageReader {
public:
    // `source` may be null, and programSector then finds nothing; `image` is used without a test
    // and must be set.
    D88Reader(std::unique_ptr<D88Image> image, std::unique_ptr<SectorSource> source, Layout layout,
              std::uint64_t fileSize)
        : image(std::move(image)), source(std::move(source)), shape(layout), fileSize(fileSize) {}

    Layout layout() const override { return shape; }
    int diskCount() const override { return shape == Layout::Data ? image->getDiskCount() : 1; }

    std::optional<SectorLocation> dataSector(int disk, int logicalSector) const override {
        if (!select(disk)) return std::nullopt;
        const DataSectorId id = dataSectorId(logicalSector);
        const auto at = image->locateSector(id.track, id.cylinder, id.head, id.sector, kDataSizeCode);
        if (!at) return std::nullopt;
        // A sector whose data starts past the end of the file is still returned, with size 0;
        // nullopt means that the disk or the sector was not found.
        return SectorLocation{static_cast<std::uint64_t>(at->offset),
                              heldBytes(at->offset, static_cast<std::uint32_t>(at->dataSize), fileSize)};
    }

    std::optional<SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const override {
        if (!source) return std::nullopt;
        const auto at = source->locateSector(track, sector);
        if (!at) return std::nullopt;
        return SectorLocation{at->offset, at->size};
    }

    std::optional<std::vector<std::uint8_t>> directory(int disk) override {
        if (shape == Layout::Program) return programDirectory(*this);
        std::vector<std::uint8_t> bytes(datadisk::kDirectorySize);
        // A data disk that cannot be selected gives an empty directory, not nullopt.
        if (!select(disk)) return std::vector<std::uint8_t>{};
        const DataSectorId first = dataSectorId(datadisk::kDirectorySector);
        const int got = image->readSectors(first.track, first.cylinder, first.head, first.sector, kDataSizeCode,
                                           bytes.data(), datadisk::kDirectorySize);
        // The buffer is cut to the count actually read, so a short read leaves no zero padding
        // that could pass for entries; a negative count leaves it empty.
        bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
        return bytes;
    }

    ImageInfo structure(const std::string& shownPath) override;

    static std::optional<std::vector<std::uint8_t>> programDirectory(const SectorLocator& locator);

private:
    // Remembers the last disk chosen, so a run of lookups on one disk selects it once. The const
    // lookups change this state without a lock, so threads need a reader each.
    bool select(int disk) const {
        if (disk == selected) return true;
        if (!image->selectDisk(disk)) {
            // After a failure no disk counts as selected, so the next call selects afresh instead
            // of relying on the earlier one.
            selected = -1;
            return false;
        }
        image->setSectorRange(1, datadisk::kSectorsPerTrack);
        selected = disk;
        return true;
    }

    std::unique_ptr<D88Image> image;
    std::unique_ptr<SectorSource> source;
    Layout shape;
    std::uint64_t fileSize;
    mutable int selected = -1;
};

ImageInfo D88Reader::structure(const std::string& shownPath) {
    ImageInfo info;
    info.path = shownPath;
    info.fileSize = fileSize;
    info.format = ImageFormat::D88;
    info.layout = shape;
    for (int d = 0; d < image->getDiskCount(); ++d) {
        const std::optional<D88DiskInfo> disk = image->diskInfo(d);
        // A disk without info is left out, so a position in info.disks can differ from the disk's
        // own index.
        if (!disk) continue;
        DiskInfo out;
        out.index = d;
        out.offset = static_cast<std::uint64_t>(disk->offset);
        out.name = disk->header.name;
        out.writeProtect = disk->header.writeProtect;
        out.mediaType = disk->header.mediaType;
        out.size = disk->header.diskSize;
        out.trackOffsets = disk->header.trackOffsets;
        // trackHeaders takes only a track number, so disk `d` has to be the selected one before
        // the walk.
        select(d);
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (out.trackOffsets[t] == 0) continue;
            TrackInfo track;
            track.index = t;
            track.offset = out.trackOffsets[t];
            const D88TrackWalk walk = image->trackHeaders(t);
            for (const D88TrackHeader& header : walk.headers) {
                // Tested before adding, so a track with exactly the limit is listed whole and
                // unmarked; only a further header sets moreSectors.
                if (track.sectors.size() == kMaxListedSectors) {
                    track.moreSectors = true;
                    break;
                }
                const d88::SectorHeader& f = header.fields;
                track.sectors.push_back({f.c, f.h, f.r, f.n, f.sectorCount, f.density, f.deletedMark, f.status,
                                         f.dataSize, static_cast<std::uint64_t>(header.dataOffset)});
            }
            out.tracks.push_back(std::move(track));
        }
        info.disks.push_back(std::move(out));
    }
    // Forgetting the selection makes the next lookup choose its disk and set the sector range
    // again.
    selected = -1;
    return info;
}

std::optional<std::vector<std::uint8_t>> D88Reader::programDirectory(const SectorLocator& locator) {
    (void)locator;
    return std::nullopt;
}

}  // namespace

}  // namespace ardane
