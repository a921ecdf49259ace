#include "imagereader.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "datadirectory.h"
#include "programdirectory.h"

namespace ardane {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kDataSizeCode = datadisk::kSizeCode;

// The part of `size` bytes from `offset` that the file holds.
std::uint32_t heldBytes(std::int64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= fileSize) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, fileSize - static_cast<std::uint64_t>(offset)));
}

// The geometries of raw dumps, one table of the disk core (rawgeometry.h):
// progdisk's and a whole data disk's (737,280 bytes), which progdisk does
// not read.
using diskcore::kDataDiskGeometry;
using diskcore::rawGeometryOf;

// Whether the first disk header fits a file of `fileSize` bytes, as a D88
// file's does: the file holds the whole header; the disk is at least its
// header; no track begins inside the header, and the first begins inside
// the disk and the file; and either the disk lies inside the file or, for
// a file cut short, every track begins inside the disk. A damaged D88 file
// (a track offset or two out of place, its end cut off, bytes after its
// last disk) fits; text, random bytes and a raw dump's first bytes do not.
bool headerFitsFile(const d88::DiskHeader& header, std::uint64_t fileSize) {
    if (fileSize < d88::kDiskHeaderSize || header.diskSize < d88::kDiskHeaderSize) return false;
    std::uint32_t first = 0;
    bool allInsideDisk = true;
    for (const std::uint32_t offset : header.trackOffsets) {
        if (offset == 0) continue;  // no such track
        if (offset < d88::kDiskHeaderSize) return false;
        if (first == 0 || offset < first) first = offset;
        if (offset >= header.diskSize) allInsideDisk = false;
    }
    if (first != 0 && first >= std::min<std::uint64_t>(header.diskSize, fileSize)) return false;
    return header.diskSize <= fileSize || allInsideDisk;
}

// Whether the disks the reader indexed add up to the file's size.
bool disksAddUp(D88Container& image, std::uint64_t fileSize) {
    std::uint64_t sum = 0;
    for (int d = 0; d < image.getDiskCount(); ++d) {
        const std::optional<D88DiskInfo> disk = image.diskInfo(d);
        if (!disk) return false;
        sum += disk->header.diskSize;
    }
    return sum == fileSize;
}

// The program disk's directory: track 0 sector 8, whole, as progdisk reads it.
std::optional<Bytes> programDirectoryOf(SectorReader& source) {
    Bytes directory(programdisk::kDirectorySize);
    if (source.readSector(programdisk::kDirectoryTrack, programdisk::kDirectorySector, directory.data(),
                          programdisk::kDirectorySize) != programdisk::kDirectorySize)
        return std::nullopt;
    return directory;
}

std::optional<SectorLocation> programSectorOf(SectorReader* source, std::uint32_t track, std::uint32_t sector) {
    if (!source) return std::nullopt;
    const std::optional<::SectorLocation> at = source->locateSector(track, sector);
    if (!at) return std::nullopt;
    return SectorLocation{at->offset, at->count};
}

// A D88 file: every disk as d88dir reads it, and the first disk as
// progdisk's D88 source reads it.
class D88Reader final : public ImageReader {
public:
    D88Reader(std::unique_ptr<D88Container> image, std::unique_ptr<SectorReader> source, Layout layout)
        : image(std::move(image)), source(std::move(source)), shape(layout),
          fileSize(this->image->imageSize().value_or(0)) {}

    Layout layout() const override { return shape; }
    int diskCount() const override { return shape == Layout::Data ? image->getDiskCount() : 1; }

    // Each answer is kept: list, the rebuild planner and its check ask for
    // the same sectors again, and a disk selected anew walks its tracks
    // again from the file.
    std::optional<SectorLocation> dataSector(int disk, int logicalSector) const override {
        constexpr int kReachable = d88::kTrackCount * datadisk::kSectorsPerTrack;  // past them no track is read
        if (logicalSector < 0 || logicalSector >= kReachable) return locate(disk, logicalSector);
        if (disk < 0 || disk >= image->getDiskCount()) return locate(disk, logicalSector);
        if (known.empty()) known.resize(static_cast<std::size_t>(image->getDiskCount()));
        std::vector<Known>& answers = known[static_cast<std::size_t>(disk)];
        if (answers.empty()) answers.resize(kReachable);
        Known& answer = answers[static_cast<std::size_t>(logicalSector)];
        if (answer.state == Known::Unasked) {
            const std::optional<SectorLocation> at = locate(disk, logicalSector);
            answer = at ? Known{at->offset, at->size, Known::Found} : Known{0, 0, Known::Missing};
        }
        if (answer.state == Known::Missing) return std::nullopt;
        return SectorLocation{answer.offset, answer.size};
    }

    std::optional<SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const override {
        return programSectorOf(source.get(), track, sector);
    }

    std::optional<Bytes> directory(int disk) override {
        if (shape == Layout::Program) return source ? programDirectoryOf(*source) : std::nullopt;
        if (!select(disk)) return Bytes{};
        // As d88dir reads it: whole sectors from logical sector 6 on, up to
        // the first that cannot be read.
        Bytes bytes(datadisk::kDirectorySize);
        const DataSectorId first = dataSectorId(datadisk::kDirectorySector);
        const int got = image->readSectors(first.track, first.cylinder, first.head, first.sector, kDataSizeCode,
                                           bytes.data(), datadisk::kDirectorySize);
        bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
        return bytes;
    }

    ImageInfo structure(const std::string& shownPath) override;

private:
    struct Known {  // 16 bytes, for tens of thousands of sectors
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        enum : std::uint8_t { Unasked, Found, Missing } state = Unasked;
    };

    std::optional<SectorLocation> locate(int disk, int logicalSector) const {
        if (!select(disk)) return std::nullopt;
        const DataSectorId id = dataSectorId(logicalSector);
        const auto at = image->locateSector(id.track, id.cylinder, id.head, id.sector, kDataSizeCode);
        if (!at) return std::nullopt;
        return SectorLocation{static_cast<std::uint64_t>(at->offset),
                              heldBytes(at->offset, static_cast<std::uint64_t>(at->dataSize), fileSize)};
    }

    bool select(int disk) const {
        if (disk == selected) return true;
        selected = -1;
        if (!image->selectDisk(disk)) return false;
        image->setSectorRange(1, datadisk::kSectorsPerTrack);
        selected = disk;
        return true;
    }

    std::unique_ptr<D88Container> image;
    std::unique_ptr<SectorReader> source;
    Layout shape;
    std::uint64_t fileSize;
    mutable int selected = -1;
    mutable std::vector<std::vector<Known>> known;  // by disk, for every logical sector a track holds
};

ImageInfo D88Reader::structure(const std::string& shownPath) {
    ImageInfo info;
    info.path = shownPath;
    info.fileSize = fileSize;
    info.format = ImageFormat::D88;
    info.layout = shape;
    // The track that first walked from each file position: disk and track slots.
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> walkedAt;
    for (int d = 0; d < image->getDiskCount(); ++d) {
        const std::optional<D88DiskInfo> disk = image->diskInfo(d);
        if (!disk || !select(d)) continue;
        DiskInfo out;
        out.index = d;
        out.offset = static_cast<std::uint64_t>(disk->offset);
        out.name = disk->header.name;
        out.writeProtect = disk->header.writeProtect;
        out.mediaType = disk->header.mediaType;
        out.size = disk->header.diskSize;
        out.trackOffsets = disk->header.trackOffsets;
        // The program disk's reader, the SectorSource, walks the first
        // disk's tracks its own way (a track whose read runs past the file
        // is not there, one longer than its buffer is cut): those are the
        // sectors it finds.
        const bool bySource = shape == Layout::Program && d == 0 && source;
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (out.trackOffsets[t] == 0) continue;
            TrackInfo track;
            track.index = t;
            track.offset = out.trackOffsets[t];
            const auto add = [&](const d88::SectorHeader& f, std::uint64_t dataOffset) {
                if (track.sectors.size() == kMaxListedSectors) {
                    track.moreSectors = true;
                    return false;
                }
                track.sectors.push_back({f.c, f.h, f.r, f.n, f.sectorCount, f.density, f.deletedMark, f.status,
                                         f.dataSize, dataOffset});
                return true;
            };
            // The reader's walk as far as it is listed, and how it ends
            // there: never the whole of a walk that runs on through
            // thousands of headers. A walk follows from where it starts in
            // the file alone: tracks that start at one place, on any disk,
            // read it once.
            const auto start = static_cast<std::int32_t>(out.trackOffsets[t]);
            const std::int64_t at = std::int64_t{disk->offset} + start;
            const bool shareable = !bySource && start != 0 && start <= static_cast<std::int32_t>(out.size);
            if (shareable) {
                if (const auto known = walkedAt.find(at); known != walkedAt.end()) {
                    const auto [diskSlot, trackSlot] = known->second;
                    const TrackInfo& same = diskSlot == info.disks.size() ? out.tracks[trackSlot]
                                                                          : info.disks[diskSlot].tracks[trackSlot];
                    track.shared = same.shared;
                    track.moreSectors = same.moreSectors;
                    track.walked = same.walked;
                    track.lastCount = same.lastCount;
                    track.end = same.end;
                    track.start = at;
                    out.tracks.push_back(std::move(track));
                    continue;
                }
                walkedAt.emplace(at, std::pair{info.disks.size(), out.tracks.size()});
                track.start = at;
            }
            const D88TrackWalk walk = image->firstTrackHeaders(t, kMaxListedSectors);
            track.walked = walk.headers.size();
            if (!walk.headers.empty()) track.lastCount = walk.headers.back().fields.sectorCount;
            switch (walk.end) {
                case D88TrackWalk::End::NoTrack: track.end = TrackEnd::NoWalk; break;
                case D88TrackWalk::End::ShortHeader: track.end = TrackEnd::ShortHeader; break;
                case D88TrackWalk::End::CountZero: track.end = TrackEnd::CountZero; break;
                case D88TrackWalk::End::LastOfCount: track.end = TrackEnd::LastOfCount; break;
                case D88TrackWalk::End::PastLimit: track.end = TrackEnd::PastListed; break;
            }
            if (bySource) {
                for (const SourceTrackHeader& header : source->trackHeaders(static_cast<std::uint32_t>(t)).value_or(
                         std::vector<SourceTrackHeader>{}))
                    if (!add(header.fields, header.dataOffset)) break;
            } else {
                track.sectors.reserve(walk.headers.size());
                for (const D88TrackHeader& header : walk.headers) add(header.fields, static_cast<std::uint64_t>(header.dataOffset));
                track.moreSectors = walk.end == D88TrackWalk::End::PastLimit;
            }
            // Held once for every track of its start.
            if (shareable)
                track.shared = std::make_shared<const std::vector<SectorHeaderInfo>>(std::move(track.sectors));
            out.tracks.push_back(std::move(track));
        }
        info.disks.push_back(std::move(out));
    }
    return info;
}

// A raw dump: track t holds sectors 1 to sectorsPerTrack of the geometry's
// size one after another, as C = t / 2, H = t % 2. The program disk is read
// as progdisk's raw source reads it (which opens its four geometries
// only); data disks as d88dir would read the same disk in a D88 file,
// logical sector s on track s / 9 as sector s % 9 + 1 of 512 bytes.
class RawReader final : public ImageReader {
public:
    RawReader(std::unique_ptr<d88::ByteSource> bytes, std::unique_ptr<SectorReader> source, RawGeometry geometry,
              std::uint64_t fileSize, Layout layout)
        : bytes(std::move(bytes)), source(std::move(source)), geometry(geometry), fileSize(fileSize), shape(layout) {}

    Layout layout() const override { return shape; }
    int diskCount() const override { return 1; }

    std::optional<SectorLocation> dataSector(int disk, int logicalSector) const override {
        if (disk != 0 || logicalSector < 0 || geometry.sizeCode != kDataSizeCode) return std::nullopt;
        const auto track = static_cast<std::uint32_t>(logicalSector / datadisk::kSectorsPerTrack);
        const auto sector = static_cast<std::uint32_t>(logicalSector % datadisk::kSectorsPerTrack + 1);
        if (track >= geometry.trackCount || sector > geometry.sectorsPerTrack) return std::nullopt;
        const std::uint64_t offset =
            (static_cast<std::uint64_t>(track) * geometry.sectorsPerTrack + sector - 1) * geometry.sectorBytes();
        return SectorLocation{offset, heldBytes(static_cast<std::int64_t>(offset), geometry.sectorBytes(), fileSize)};
    }

    std::optional<SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const override {
        return programSectorOf(source.get(), track, sector);
    }

    std::optional<Bytes> directory(int disk) override {
        if (shape == Layout::Program) return source ? programDirectoryOf(*source) : std::nullopt;
        // Whole sectors from logical sector 6 on, up to the first that is
        // not there, as for a D88 file.
        Bytes directory;
        for (int s = datadisk::kDirectorySector;
             directory.size() < static_cast<std::size_t>(datadisk::kDirectorySize); ++s) {
            const std::optional<SectorLocation> at = dataSector(disk, s);
            if (!at || at->size < datadisk::kSectorSize) break;
            const std::size_t had = directory.size();
            directory.resize(had + datadisk::kSectorSize);
            const std::size_t got = bytes->read(static_cast<std::int64_t>(at->offset),
                                                std::span(directory.data() + had, datadisk::kSectorSize));
            if (got != static_cast<std::size_t>(datadisk::kSectorSize)) {
                directory.resize(had);
                break;
            }
        }
        return directory;
    }

    ImageInfo structure(const std::string& shownPath) override {
        ImageInfo info;
        info.path = shownPath;
        info.fileSize = fileSize;
        info.format = ImageFormat::Raw;
        info.layout = shape;
        info.raw = {geometry.trackCount, geometry.sectorsPerTrack, geometry.sizeCode};
        return info;
    }

private:
    std::unique_ptr<d88::ByteSource> bytes;
    std::unique_ptr<SectorReader> source;  // progdisk's raw reader; none for a geometry it does not open
    RawGeometry geometry;
    std::uint64_t fileSize;
    Layout shape;
};

// The layout a raw dump's first track tells, as a D88 file's would: sector
// 7 of 512 bytes makes data disks, sector 8 of 1024 bytes the program disk;
// anything else is read as data disks.
Layout layoutOf(const RawGeometry& geometry) {
    if (geometry.sizeCode == kDataSizeCode && geometry.sectorsPerTrack >= 7) return Layout::Data;
    if (geometry.sectorBytes() == programdisk::kSectorSize &&
        geometry.sectorsPerTrack >= programdisk::kDirectorySector)
        return Layout::Program;
    return Layout::Data;
}

// The layout a D88 file's first track tells: the data disks' 512-byte
// sectors 1 to 9 with their directory's first sector (7), or the program
// disk's sector 8 of 1024 bytes.
std::optional<Layout> recognise(D88Container& image, SectorReader* source) {
    if (image.getDiskCount() > 1) return Layout::Data;
    if (image.getDiskCount() == 1 && image.selectDisk(0)) {
        for (const D88TrackHeader& header : image.trackHeaders(0).headers) {
            const d88::SectorHeader& f = header.fields;
            if (f.c == 0 && f.h == 0 && f.r == 7 && f.n == kDataSizeCode && f.dataSize >= datadisk::kSectorSize)
                return Layout::Data;
        }
    }
    if (source && programDirectoryOf(*source)) return Layout::Program;
    return std::nullopt;
}

std::string noImage(const std::string& name) {
    return name + " is not a disk image: neither a D88 file whose first disk header fits it, nor a raw dump of a "
                  "known size";
}

// A D88 container over an image in memory.
class MemoryContainer final : public D88Container {
public:
    explicit MemoryContainer(std::span<const std::uint8_t> image) : source(image) { open(source); }

private:
    d88::MemorySource source;
};

// The parts of an image held in memory.
class MemoryOpener final : public ImageOpener {
public:
    explicit MemoryOpener(std::span<const std::uint8_t> image) : image(image) {}

    std::uint64_t size() override { return image.size(); }
    std::unique_ptr<D88Container> container() override { return std::make_unique<MemoryContainer>(image); }
    std::unique_ptr<d88::ByteSource> bytes() override { return std::make_unique<d88::MemorySource>(image); }
    std::unique_ptr<SectorReader> sectors(bool d88) override {
        auto stream = std::make_unique<MemorySectorStream>(image);
        return d88 ? readD88Sectors(std::move(stream)) : readRawSectors(std::move(stream));
    }

private:
    std::span<const std::uint8_t> image;
};

}  // namespace

// A file of a raw dump's size is one unless it reads as a D88 file whose
// disks add up to it; any other file is a D88 file when its first disk
// header fits it.
std::optional<ImageFormat> imageFormatOf(D88Container& image, std::uint64_t size) {
    const std::optional<D88DiskInfo> first = image.diskInfo(0);
    const bool d88 = first && headerFitsFile(first->header, size);
    if (rawGeometryOf(size) && !(d88 && disksAddUp(image, size))) return ImageFormat::Raw;
    if (d88) return ImageFormat::D88;
    return std::nullopt;
}

Expected<ImageFormat> imageFormat(ImageOpener& opener, const std::string& name) {
    const std::uint64_t size = opener.size();
    const std::optional<ImageFormat> format = imageFormatOf(*opener.container(), size);
    if (!format) return Failure{noImage(name)};
    return *format;
}

Expected<std::unique_ptr<ImageReader>> openImage(ImageOpener& opener, std::optional<ImageFormat> format,
                                                 std::optional<Layout> forced, const std::string& name) {
    const std::uint64_t size = opener.size();
    std::unique_ptr<D88Container> image = opener.container();
    if (!format) format = imageFormatOf(*image, size);
    if (!format) return Failure{noImage(name)};
    if (*format == ImageFormat::Raw) {
        image.reset();
        const std::optional<RawGeometry> geometry = rawGeometryOf(size);
        if (!geometry) return Failure{noImage(name)};
        std::unique_ptr<d88::ByteSource> bytes = opener.bytes();
        std::unique_ptr<SectorReader> source;
        if (geometry->imageSize() != kDataDiskGeometry.imageSize()) {
            source = opener.sectors(false);
            if (!source) return Failure{name + " cannot be read as a raw dump"};
        }
        return std::unique_ptr<ImageReader>(std::make_unique<RawReader>(
            std::move(bytes), std::move(source), *geometry, size, forced.value_or(layoutOf(*geometry))));
    }
    std::unique_ptr<SectorReader> source = opener.sectors(true);
    // What tells neither layout is read as data disks, as d88dir reads any
    // file: its directories then give what they hold, often nothing.
    const Layout layout = forced ? *forced : recognise(*image, source.get()).value_or(Layout::Data);
    if (layout == Layout::Program && !source) return Failure{name + " is shorter than a D88 disk header"};
    return std::unique_ptr<ImageReader>(std::make_unique<D88Reader>(std::move(image), std::move(source), layout));
}

Expected<std::unique_ptr<ImageReader>> openImage(std::span<const std::uint8_t> image, const std::string& name,
                                                 std::optional<Layout> forced, std::optional<ImageFormat> format) {
    MemoryOpener opener(image);
    return openImage(opener, format, forced, name);
}

std::optional<ImageFormat> imageFormatOf(std::span<const std::uint8_t> image) {
    MemoryOpener opener(image);
    return imageFormatOf(*opener.container(), image.size());
}

bool isDiskImage(std::span<const std::uint8_t> image) { return imageFormatOf(image).has_value(); }

}  // namespace ardane
