// The image report in words and as JSON.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "extractnames.h"
#include "imageinfo.h"
#include "utf8.h"

namespace ardane {

namespace {

// Cuts its result to 159 characters, so text of unknown length, such as a path or a disk name, is
// joined on outside it. The values pass through C varargs: each has to match its conversion
// exactly, and a std::string has to go in as c_str().
std::string format(const char* pattern, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Two hex digits per field, so R 10 shows as R=0A.
std::string idText(const SectorId& id) { return format("C=%02X H=%02X R=%02X N=%02X", id.c, id.h, id.r, id.n); }

// The disk is tested first, since an anomaly of the whole file has -1 for its track as well.
std::string placeOf(const Anomaly& a) {
    if (a.disk < 0) return "the file";
    if (a.track < 0) return format("disk %d", a.disk);
    return format("disk %d track %d", a.disk, a.track);
}

// The name field may use all 17 bytes with no zero at the end, so the scan is bounded by the
// array. Bytes after the first zero are left out here.
std::string diskName(const DiskInfo& disk) {
    std::size_t length = 0;
    while (length < disk.name.size() && disk.name[length] != 0) ++length;
    return readableName(std::string_view(reinterpret_cast<const char*>(disk.name.data()), length));
}

// These strings are the "kind" values of the JSON report, so changing one changes the format for
// whoever reads it. They are written out by hand and do not depend on the order of the enum.
const char* kindName(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::DataSizeUnlikeSizeCode: return "dataSizeUnlikeSizeCode";
        case AnomalyKind::DuplicateId: return "duplicateId";
        case AnomalyKind::MoreSectorsThanListed: return "moreSectorsThanListed";
        case AnomalyKind::LayoutTrackMissing: return "layoutTrackMissing";
        case AnomalyKind::LayoutSectorMissing: return "layoutSectorMissing";
        case AnomalyKind::LayoutSectorShort: return "layoutSectorShort";
        case AnomalyKind::TrackOffsetOutsideDisk: return "trackOffsetOutsideDisk";
        case AnomalyKind::TrackPastDiskEnd: return "trackPastDiskEnd";
        case AnomalyKind::DiskSizeBelowHeader: return "diskSizeBelowHeader";
        case AnomalyKind::DiskPastFileEnd: return "diskPastFileEnd";
        case AnomalyKind::DiskSizesUnlikeFile: return "diskSizesUnlikeFile";
        case AnomalyKind::RawGeometryUnlikeLayout: return "rawGeometryUnlikeLayout";
    }
    return "";
}

// The sentence without its place, which describe puts in front. What `found` and `expected` mean
// differs by kind, so each case reads them in its own way.
std::string what(const Anomaly& a, Layout layout) {
    // %lld needs exactly long long, while std::int64_t is plain long on some platforms.
    const long long found = a.found;
    const long long expected = a.expected;
    // Stays empty for an anomaly without a sector. The cases that read a.id->r directly rely on
    // the check having set an ID.
    const std::string id = a.id ? idText(*a.id) : "";
    switch (a.kind) {
        case AnomalyKind::DataSizeUnlikeSizeCode:
            // sectorAnomalies passes -1 when the size code gives more than 16 bits can hold, as
            // N=9 does with 65536, so there is no number to print.
            if (expected < 0) return format("sector %s holds %lld data bytes; no size fits its size code", id.c_str(), found);
            return format("sector %s holds %lld data bytes; its size code gives %lld", id.c_str(), found, expected);
        case AnomalyKind::DuplicateId:
            // The program disk's reader goes by R alone, so the copies may differ in C, H and N,
            // and printing one whole ID would mislead.
            if (layout == Layout::Program)
                return format("sector R=%02X is there %lld times; the reader takes the first", a.id->r, found);
            return format("sector %s is there %lld times; the reader takes the first", id.c_str(), found);
        case AnomalyKind::MoreSectorsThanListed:
            // `expected` carries the listing limit here, not a count of what was walked.
            return format("the reader walks more than %lld sector headers; only those are shown and checked", expected);
        case AnomalyKind::LayoutTrackMissing:
            return layout == Layout::Data ? "no sectors, where a data disk has sectors 1 to 9"
                                          : "no sectors, where the program disk has sectors 1 to 8";
        case AnomalyKind::LayoutSectorMissing:
            // C, H and N were not part of the search on this layout, so only R is named.
            if (layout == Layout::Program) return format("sector R=%02X is missing", a.id->r);
            return format("sector %s is missing", id.c_str());
        case AnomalyKind::LayoutSectorShort:
            return format("sector %s holds %lld data bytes; the layout needs %lld", id.c_str(), found, expected);
        case AnomalyKind::TrackOffsetOutsideDisk:
            return format("track offset %lld lies outside the disk of %lld bytes", found, expected);
        case AnomalyKind::TrackPastDiskEnd:
            return format("sector data runs to byte %lld of the disk, past its size of %lld", found, expected);
        case AnomalyKind::DiskSizeBelowHeader:
            return format("disk size %lld is below the %lld bytes of its header", found, expected);
        case AnomalyKind::DiskPastFileEnd:
            return format("the disk runs to byte %lld of the file, which holds %lld", found, expected);
        case AnomalyKind::DiskSizesUnlikeFile:
            return format("the disks' sizes add up to %lld bytes; the file holds %lld", found, expected);
        case AnomalyKind::RawGeometryUnlikeLayout:
            return layout == Layout::Data ? "a raw dump of another geometry than a data disk's "
                                            "160 tracks of 9 sectors of 512 bytes"
                                          : "a raw dump of another geometry than the program disk's "
                                            "154 tracks of 8 sectors of 1024 bytes";
    }
    return "";
}

}  // namespace

// Both reports take their wording from here, so an anomaly reads the same in text and in JSON.
std::string describe(const Anomaly& anomaly, Layout layout) { return placeOf(anomaly) + ": " + what(anomaly, layout); }

std::string renderInfoText(const ImageInfo& image, const std::vector<Anomaly>& anomalies) {
    // Joined directly, as format would cut a long path.
    std::string out = "image: " + image.path + "\n";
    out += format("size: %llu bytes\n", static_cast<unsigned long long>(image.fileSize));
    if (image.format == ImageFormat::Raw) {
        // The size code becomes bytes: 2 gives 512 and 3 gives 1024.
        out += format("format: raw, %u tracks of %u sectors of %u bytes\n", image.raw.trackCount,
                      image.raw.sectorsPerTrack, 128u << image.raw.sizeCode);
    } else {
        out += format("format: D88, %zu disk%s\n", image.disks.size(), image.disks.size() == 1 ? "" : "s");
    }
    out += "layout: " + std::string(layoutName(image.layout)) + "\n";
    for (const DiskInfo& disk : image.disks) {
        // The line is built in two format calls with the name joined between them, which keeps the
        // name clear of the buffer's limit.
        out += format("disk %d at %llu: name \"", disk.index, static_cast<unsigned long long>(disk.offset)) + diskName(disk) +
               format("\", media type 0x%02X, write protect 0x%02X, size %u\n", disk.mediaType, disk.writeProtect, disk.size);
        for (const TrackInfo& track : disk.tracks) {
            // The count is of the headers listed. With moreSectors set the line reads, for
            // example, "64 sectors shown, more walked".
            out += format("  track %d at %u: %zu sector%s%s\n", track.index, track.offset, track.sectors.size(),
                          track.sectors.size() == 1 ? "" : "s", track.moreSectors ? " shown, more walked" : "");
            for (const SectorHeaderInfo& s : track.sectors)
                out += format("    %s size %u status 0x%02X at %llu\n", idText({s.c, s.h, s.r, s.n}).c_str(), s.dataSize,
                              s.status, static_cast<unsigned long long>(s.dataOffset));
        }
    }
    if (anomalies.empty()) return out + "anomalies: none\n";
    out += format("anomalies: %zu\n", anomalies.size());
    // The layout goes along because the wording for some kinds depends on it.
    for (const Anomaly& a : anomalies) out += "  " + describe(a, image.layout) + "\n";
    return out;
}

Expected<std::string> renderInfoJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies) {
    // Tested before anything is built: JSON text has to be UTF-8, and dump at the end throws on a
    // string that is not.
    if (!kit::utf8::isValid(image.path)) return Failure{"the image's path is not UTF-8"};
    using Json = nlohmann::ordered_json;
    // The ordered type writes keys in the order they are added here, where the plain one would
    // sort them by name.
    Json root;
    root["image"] = {{"path", image.path}, {"size", image.fileSize}};
    root["format"] = image.format == ImageFormat::Raw ? "raw" : "d88";
    root["layout"] = std::string(layoutName(image.layout));
    if (image.format == ImageFormat::Raw)
        root["raw"] = {{"trackCount", image.raw.trackCount},
                       {"sectorsPerTrack", image.raw.sectorsPerTrack},
                       {"sizeCode", image.raw.sizeCode}};
    // Assigning an empty array first makes the key appear even with no disks. The reference is
    // good only until another key is added to root: ordered_json keeps members in a vector, which
    // may then move them. So `disks` must not be used once "anomalies" is added below.
    Json& disks = root["disks"] = Json::array();
    for (const DiskInfo& disk : image.disks) {
        Json tracks = Json::array();
        for (const TrackInfo& track : disk.tracks) {
            Json sectors = Json::array();
            for (const SectorHeaderInfo& s : track.sectors)
                sectors.push_back({{"c", s.c}, {"h", s.h}, {"r", s.r}, {"n", s.n}, {"sectorCount", s.sectorCount},
                                   {"density", s.density}, {"deletedMark", s.deletedMark}, {"status", s.status},
                                   {"dataSize", s.dataSize}, {"dataOffset", s.dataOffset}});
            // `sectors` is moved in rather than copied, which is fine as each track starts with a
            // new array.
            tracks.push_back({{"index", track.index}, {"offset", track.offset}, {"sectors", std::move(sectors)},
                              {"moreSectors", track.moreSectors}});
        }
        // The name is given twice: as readable text up to its first zero, and as all 17 raw bytes
        // in 34 hex digits, so nothing in the field is lost.
        disks.push_back({{"index", disk.index}, {"offset", disk.offset}, {"name", diskName(disk)},
                         {"nameBytes", lowerHex(disk.name)}, {"mediaType", disk.mediaType},
                         {"writeProtect", disk.writeProtect}, {"size", disk.size}, {"tracks", std::move(tracks)}});
    }
    Json& list = root["anomalies"] = Json::array();
    for (const Anomaly& a : anomalies) {
        Json item;
        item["kind"] = kindName(a.kind);
        // -1 stands for "no single disk" or "no single track", and the key is then left out, so a
        // reader should test for it.
        if (a.disk >= 0) item["disk"] = a.disk;
        if (a.track >= 0) item["track"] = a.track;
        if (a.id) item["sector"] = {{"c", a.id->c}, {"h", a.id->h}, {"r", a.id->r}, {"n", a.id->n}};
        item["found"] = a.found;
        item["expected"] = a.expected;
        item["message"] = describe(a, image.layout);
        // `item` is moved from here and not used again; the next round makes its own.
        list.push_back(std::move(item));
    }
    return root.dump(2) + "\n";
}

}  // namespace ardane
