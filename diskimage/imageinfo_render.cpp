// The image report in words and as JSON: each disk's header and map of its
// tracks, each sector header once, the anomalies by kind.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "extractnames.h"
#include "imageinfo.h"
#include "utf8.h"

namespace ardane {

namespace {

using Json = nlohmann::ordered_json;

// Builds the image report as text or JSON from a finished model and its list of anomalies. Both
// renderers take the track maps from diskMaps, show a few anomalies of each kind in full and fold
// the rest into ranges of disks and tracks. When sector headers are listed, an OffsetSet keyed by
// data offset keeps a header that several tracks reach from being written twice, and a Budget
// admits rows until one no longer fits into what outputBound leaves. The text form refers back to
// repeated headers by count; the JSON form sorts the headers into one table and gives each track
// index ranges into it.
std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string idText(const SectorId& id) { return format("C=%02X H=%02X R=%02X N=%02X", id.c, id.h, id.r, id.n); }

// Numbers put into text as the formats above put them (%u, %d, %02X),
// without a format's parsing, for the hundreds of thousands of rows of a
// large listing.
void appendNumber(std::string& to, std::uint64_t value) {
    // Twenty digits hold the largest 64-bit value, 18446744073709551615. They are filled from the
    // end, as the division yields the lowest digit first.
    char digits[20];
    char* first = digits + sizeof digits;
    // The loop tests at its end so that 0 still gives one digit.
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    to.append(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

void appendSigned(std::string& to, std::int64_t value) {
    if (value < 0) {
        to += '-';
        // Negating after the cast to unsigned is defined for the lowest 64-bit value too, whose
        // positive counterpart does not fit the signed type.
        appendNumber(to, 0 - static_cast<std::uint64_t>(value));
    } else {
        appendNumber(to, static_cast<std::uint64_t>(value));
    }
}

void appendHex2(std::string& to, std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // High half first: 0x3F gives "3F".
    const char pair[2] = {kDigits[value >> 4], kDigits[value & 15]};
    to.append(pair, 2);
}

void appendId(std::string& to, const SectorHeaderInfo& s) {
    to += "C=";
    appendHex2(to, s.c);
    to += " H=";
    appendHex2(to, s.h);
    to += " R=";
    appendHex2(to, s.r);
    to += " N=";
    appendHex2(to, s.n);
}

std::string placeOf(const Anomaly& a) {
    // The disk is tested before the track, since -1 marks the wider scope at each level: no disk
    // means the file, no track means the whole disk.
    if (a.disk < 0) return "the file";
    if (a.track < 0) return format("disk %d", a.disk);
    return format("disk %d track %d", a.disk, a.track);
}

std::string diskName(const DiskInfo& disk, const CharacterDecoder& decode) {
    // The name ends at its first 0 byte or at the end of the array, so a name without a terminator
    // is not read past its 17 bytes.
    std::size_t length = 0;
    while (length < disk.name.size() && disk.name[length] != 0) ++length;
    return readableName(std::string_view(reinterpret_cast<const char*>(disk.name.data()), length), decode);
}

// These names are the headings of the text report and the "kind" values of the JSON, so changing
// one changes what readers of the JSON must match.
const char* kindName(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::DataSizeUnlikeSizeCode: return "dataSizeUnlikeSizeCode";
        case AnomalyKind::DuplicateId: return "duplicateId";
        case AnomalyKind::MoreSectorsThanListed: return "moreSectorsThanListed";
        case AnomalyKind::LayoutTrackMissing: return "layoutTrackMissing";
        case AnomalyKind::LayoutSectorMissing: return "layoutSectorMissing";
        case AnomalyKind::LayoutSectorShort: return "layoutSectorShort";
        case AnomalyKind::TrackOffsetInsideHeader: return "trackOffsetInsideHeader";
        case AnomalyKind::TrackOffsetOutsideDisk: return "trackOffsetOutsideDisk";
        case AnomalyKind::TrackPastDiskEnd: return "trackPastDiskEnd";
        case AnomalyKind::TrackPastFileEnd: return "trackPastFileEnd";
        case AnomalyKind::TrackCountZero: return "trackCountZero";
        case AnomalyKind::SectorDataPastFileEnd: return "sectorDataPastFileEnd";
        case AnomalyKind::IdUnlikeTrack: return "idUnlikeTrack";
        case AnomalyKind::DiskSizeBelowHeader: return "diskSizeBelowHeader";
        case AnomalyKind::DiskPastFileEnd: return "diskPastFileEnd";
        case AnomalyKind::DiskSizesUnlikeFile: return "diskSizesUnlikeFile";
        case AnomalyKind::RawGeometryUnlikeLayout: return "rawGeometryUnlikeLayout";
    }
    return "";
}

const char* endName(TrackEnd end) {
    switch (end) {
        case TrackEnd::LastOfCount: return "lastOfCount";
        case TrackEnd::ShortHeader: return "shortHeader";
        case TrackEnd::CountZero: return "countZero";
        case TrackEnd::NoWalk: return "noWalk";
        case TrackEnd::PastListed: return "pastListed";
    }
    return "";
}

// Words the anomaly from found and expected, whose meaning differs by kind as the enum's comments
// give it. For the program layout, duplicate and missing sectors are named by R alone, read
// straight from a.id, so such an anomaly must carry an ID.
std::string what(const Anomaly& a, Layout layout) {
    const long long found = a.found;
    const long long expected = a.expected;
    // Kept in a named string so that the pointers passed to format below stay valid for the whole
    // call.
    const std::string id = a.id ? idText(*a.id) : "";
    switch (a.kind) {
        case AnomalyKind::DataSizeUnlikeSizeCode:
            if (expected < 0) return format("sector %s holds %lld data bytes; no size fits its size code", id.c_str(), found);
            return format("sector %s holds %lld data bytes; its size code gives %lld", id.c_str(), found, expected);
        case AnomalyKind::DuplicateId:
            if (layout == Layout::Program)
                return format("sector R=%02X is there %lld times; the reader takes the first", a.id->r, found);
            return format("sector %s is there %lld times; the reader takes the first", id.c_str(), found);
        case AnomalyKind::MoreSectorsThanListed:
            return format("the reader walks more than %lld sector headers; only those are shown and checked", expected);
        case AnomalyKind::LayoutTrackMissing:
            return layout == Layout::Data ? "no sectors, where a data disk has sectors 1 to 9"
                                          : "no sectors, where the program disk has sectors 1 to 8";
        case AnomalyKind::LayoutSectorMissing:
            if (layout == Layout::Program) return format("sector R=%02X is missing", a.id->r);
            return format("sector %s is missing", id.c_str());
        case AnomalyKind::LayoutSectorShort:
            return format("sector %s holds %lld data bytes; the layout needs %lld", id.c_str(), found, expected);
        case AnomalyKind::TrackOffsetInsideHeader:
            return format("track offset %lld lies inside the disk header of %lld bytes", found, expected);
        // For example, an offset of 4294967280 is reported as taken for -16.
        case AnomalyKind::TrackOffsetOutsideDisk:
            // The reader holds offsets signed: from 2^31 on, it walks before the disk.
            if (found >= 0x80000000LL)
                return format("track offset %lld lies outside the disk of %lld bytes; the reader takes it as %lld, "
                              "before the disk",
                              found, expected, found - 0x100000000LL);
            return format("track offset %lld lies outside the disk of %lld bytes", found, expected);
        case AnomalyKind::TrackPastDiskEnd:
            return format("sector data runs to byte %lld of the disk, past its size of %lld", found, expected);
        case AnomalyKind::TrackPastFileEnd:
            // With no whole header there is no last count to report, so the wording leaves
            // expected out.
            if (found == 0) return "the file ends before the track's first sector header";
            return format("the file ends after %lld sector header%s, where the last counts %lld sectors", found,
                          found == 1 ? "" : "s", expected);
        case AnomalyKind::TrackCountZero:
            if (found == 0) return "the first sector header counts 0 sectors; the reader finds none on the track";
            // found counts the headers before the one that stops the walk, so 3 names header 4,
            // counted from 1.
            return format("sector header %lld counts 0 sectors; the reader stops before it", found + 1);
        case AnomalyKind::SectorDataPastFileEnd:
            return format("sector %s holds %lld data bytes, where the file ends after %lld of them", id.c_str(), expected,
                          found);
        case AnomalyKind::IdUnlikeTrack:
            // found includes the sector that is named: 3 gives "and 2 more". The track number
            // splits into cylinder and head, so track 5 is cylinder 2 head 1.
            if (found <= 1)
                return format("sector %s is on the track of cylinder %d head %d", id.c_str(), a.track / 2, a.track % 2);
            return format("sector %s and %lld more are on the track of cylinder %d head %d", id.c_str(), found - 1,
                          a.track / 2, a.track % 2);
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

// --- Anomalies by kind -----------------------------------------------------------

struct Group {
    AnomalyKind kind;
    std::vector<const Anomaly*> items;
};

// Groups appear in the order in which their kinds first occur, and items keep their order within a
// group. The groups hold pointers into the given vector, which must outlive them unchanged.
std::vector<Group> groupsOf(const std::vector<Anomaly>& anomalies) {
    std::vector<Group> groups;
    // Maps a kind to its group's index, with SIZE_MAX for none yet. The size is taken from the
    // last enumerator, so a kind added after RawGeometryUnlikeLayout needs this bound moved along.
    std::array<std::size_t, static_cast<std::size_t>(AnomalyKind::RawGeometryUnlikeLayout) + 1> at;
    at.fill(SIZE_MAX);
    for (const Anomaly& a : anomalies) {
        // This refers into the fixed array and not into groups, so it stays valid when push_back
        // moves the groups.
        std::size_t& group = at[static_cast<std::size_t>(a.kind)];
        if (group == SIZE_MAX) {
            group = groups.size();
            groups.push_back({a.kind, {}});
        }
        groups[group].items.push_back(&a);
    }
    return groups;
}

// Runs of consecutive numbers, each [first, last].
std::vector<std::pair<int, int>> runsOf(std::vector<int> values) {
    // The anomalies of a kind come in the order of their tracks, mostly.
    if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
    // Several anomalies can name the same track; a repeat left in would start a new run, as it is
    // not one more than the number before.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<std::pair<int, int>> runs;
    // For 3, 4, 7 the runs are [3,4] and [7,7].
    for (const int v : values) {
        if (!runs.empty() && runs.back().second + 1 == v)
            runs.back().second = v;
        else
            runs.push_back({v, v});
    }
    return runs;
}

// The places of anomalies past the examples: disks with the same tracks
// in one, each as runs of disks and of tracks (no tracks: the disks).
struct Places {
    std::pair<int, int> disks;
    std::vector<std::pair<int, int>> tracks;
    // Set for anomalies of the whole file; disks is then {-1, -1} and tracks is empty.
    bool file = false;
};

std::vector<Places> placesOf(const std::vector<const Anomaly*>& items) {
    // By disk (-1: the file), in order; the anomalies of a kind come in the
    // order of their disks, mostly.
    std::vector<std::pair<int, std::vector<int>>> byDisk;
    // Equal neighbours count as sorted, so it is enough that items of one disk stand together in
    // rising order; one pass then groups them. Otherwise the map below puts the disks in order,
    // with the file's -1 first.
    if (std::is_sorted(items.begin(), items.end(), [](const Anomaly* a, const Anomaly* b) { return a->disk < b->disk; })) {
        for (const Anomaly* a : items) {
            if (byDisk.empty() || byDisk.back().first != a->disk) byDisk.push_back({a->disk, {}});
            byDisk.back().second.push_back(a->track);
        }
    } else {
        std::map<int, std::vector<int>> sorted;
        for (const Anomaly* a : items) sorted[a->disk].push_back(a->track);
        // Moves the track lists out of the map, which is not used again.
        byDisk.assign(std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()));
    }
    std::vector<Places> places;
    for (auto& [disk, trackList] : byDisk) {
        if (disk < 0) {
            places.push_back({{-1, -1}, {}, true});
            continue;
        }
        // A track of -1 stands for the whole disk and must not enter the runs. A disk with no
        // other tracks is left with an empty list, which is printed as the disk alone.
        trackList.erase(std::remove(trackList.begin(), trackList.end(), -1), trackList.end());
        std::vector<std::pair<int, int>> tracks = runsOf(trackList);
        // A disk joins the place before it when it follows directly and has the same runs: disks 1
        // and 2 with tracks 0-79 each become disks 1-2, while disk 4 starts a place of its own.
        // The file test is needed because the file's -1 is directly followed by disk 0, and both
        // can have empty track lists.
        if (!places.empty() && !places.back().file && places.back().disks.second + 1 == disk &&
            places.back().tracks == tracks)
            places.back().disks.second = disk;
        else
            places.push_back({{disk, disk}, std::move(tracks), false});
    }
    return places;
}

std::string runsText(const std::vector<std::pair<int, int>>& runs) {
    std::string text;
    for (const auto& [first, last] : runs)
        text += (text.empty() ? "" : ", ") + (first == last ? std::to_string(first) : format("%d-%d", first, last));
    return text;
}

std::string placesText(const std::vector<Places>& places) {
    std::string text;
    for (const Places& p : places) {
        if (!text.empty()) text += "; ";
        if (p.file) {
            text += "the file";
            continue;
        }
        text += p.disks.first == p.disks.second ? format("disk %d", p.disks.first)
                                                : format("disks %d-%d", p.disks.first, p.disks.second);
        if (p.tracks.empty()) continue;
        // The singular is for a single track only; one run such as 3-4 still takes "tracks".
        const bool one = p.tracks.size() == 1 && p.tracks[0].first == p.tracks[0].second;
        text += (one ? " track " : " tracks ") + runsText(p.tracks);
    }
    return text;
}

Json runsJson(const std::vector<std::pair<int, int>>& runs) {
    Json list = Json::array();
    // Each run becomes a two-element array, also for a single number: track 5 is [5,5].
    for (const auto& [first, last] : runs) list.push_back({first, last});
    return list;
}

// Fields without a meaning are left out instead of written as -1 or 0, so a reader of the JSON
// must test for their presence. The keys keep the order of these assignments, as ordered_json does
// not sort them.
Json anomalyJson(const Anomaly& a, Layout layout) {
    Json item;
    item["kind"] = kindName(a.kind);
    if (a.disk >= 0) item["disk"] = a.disk;
    if (a.track >= 0) item["track"] = a.track;
    if (a.id) item["sector"] = {{"c", a.id->c}, {"h", a.id->h}, {"r", a.id->r}, {"n", a.id->n}};
    if (hasFound(a.kind)) item["found"] = a.found;
    if (hasExpected(a.kind, a.expected)) item["expected"] = a.expected;
    item["message"] = describe(a, layout);
    return item;
}

std::string anomaliesText(const ImageInfo& image, const std::vector<Anomaly>& anomalies) {
    if (anomalies.empty()) return "anomalies: none\n";
    std::string out = format("anomalies: %zu\n", anomalies.size());
    for (const Group& g : groupsOf(anomalies)) {
        out += format("  %s: %zu\n", kindName(g.kind), g.items.size());
        // With 5 anomalies of a kind, 3 are described in full and the other 2 go into the line of
        // places.
        const std::size_t shown = std::min(g.items.size(), kExamplesPerKind);
        for (std::size_t i = 0; i < shown; ++i) out += "    " + describe(*g.items[i], image.layout) + "\n";
        if (g.items.size() > shown) {
            const std::vector<const Anomaly*> rest(g.items.begin() + static_cast<std::ptrdiff_t>(shown), g.items.end());
            out += format("    and %zu more: ", rest.size()) + placesText(placesOf(rest)) + "\n";
        }
    }
    return out;
}

Json anomaliesJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies) {
    Json list = Json::array();
    for (const Group& g : groupsOf(anomalies)) {
        Json group;
        group["kind"] = kindName(g.kind);
        group["count"] = g.items.size();
        Json examples = Json::array();
        const std::size_t shown = std::min(g.items.size(), kExamplesPerKind);
        for (std::size_t i = 0; i < shown; ++i) examples.push_back(anomalyJson(*g.items[i], image.layout));
        group["examples"] = std::move(examples);
        Json more = Json::array();
        // The range is empty when all items are examples; placesOf then returns nothing and "more"
        // is written as an empty array.
        const std::vector<const Anomaly*> rest(g.items.begin() + static_cast<std::ptrdiff_t>(shown), g.items.end());
        for (const Places& p : placesOf(rest)) {
            if (p.file) continue;  // the file has one anomaly of a kind, an example
            Json place;
            place["disks"] = {p.disks.first, p.disks.second};
            if (!p.tracks.empty()) place["tracks"] = runsJson(p.tracks);
            more.push_back(std::move(place));
        }
        group["more"] = std::move(more);
        list.push_back(std::move(group));
    }
    return list;
}

// --- Sector headers, each once ----------------------------------------------------

// "    C=.. H=.. R=.. N=.. size %u status 0x%02X at %llu\n"
void sectorLine(std::string& to, const SectorHeaderInfo& s) {
    to += "    ";
    appendId(to, s);
    to += " size ";
    appendNumber(to, s.dataSize);
    to += " status 0x";
    appendHex2(to, s.status);
    to += " at ";
    appendNumber(to, s.dataOffset);
    to += '\n';
}

// "    %zu as shown above, from C=.. H=.. R=.. N=.. at %llu\n"
void shownAboveLine(std::string& to, std::size_t count, const SectorHeaderInfo& s) {
    to += "    ";
    appendNumber(to, count);
    to += " as shown above, from ";
    appendId(to, s);
    to += " at ";
    appendNumber(to, s.dataOffset);
    to += '\n';
}

std::string trackLine(const TrackInfo& track) {
    // The count is of the headers held for the track, so for a longer walk the words "shown, more
    // walked" follow it.
    return format("  track %d at %u: %zu sector%s%s\n", track.index, track.offset, track.headers().size(),
                  track.headers().size() == 1 ? "" : "s", track.moreSectors ? " shown, more walked" : "");
}

// What is left of the output bound; a part that would pass it is left out.
class Budget {
public:
    explicit Budget(std::uint64_t bytes) : left(bytes) {}
    // Takes the bytes of a part if they fit. A part that does not fit also uses up what is left,
    // so that no later, smaller row slips in behind a gap and the listing simply stops.
    bool take(std::size_t bytes) {
        if (bytes > left) {
            left = 0;
            return false;
        }
        left -= bytes;
        return true;
    }

private:
    std::uint64_t left;
};

}  // namespace

// For an image of 1000000 bytes this gives 40065536.
std::uint64_t outputBound(std::uint64_t fileSize) { return kOutputPerByte * fileSize + kOutputSlack; }

std::string describe(const Anomaly& anomaly, Layout layout) { return placeOf(anomaly) + ": " + what(anomaly, layout); }

std::string renderInfoText(const ImageInfo& image, const std::vector<Anomaly>& anomalies, bool sectors,
                           const CharacterDecoder& decode) {
    std::string out = "image: " + image.path + "\n";
    // The casts match %llu on platforms where std::uint64_t is a different type from unsigned long
    // long.
    out += format("size: %llu bytes\n", static_cast<unsigned long long>(image.fileSize));
    if (image.format == ImageFormat::Raw) {
        // Size code 2 gives 512 bytes and 3 gives 1024.
        out += format("format: raw, %u tracks of %u sectors of %u bytes\n", image.raw.trackCount,
                      image.raw.sectorsPerTrack, 128u << image.raw.sizeCode);
    } else {
        out += format("format: D88, %zu disk%s\n", image.disks.size(), image.disks.size() == 1 ? "" : "s");
    }
    out += "layout: " + std::string(layoutName(image.layout)) + "\n";
    const std::vector<std::vector<std::string>> maps = diskMaps(image);
    std::vector<std::string> disks;
    for (std::size_t d = 0; d < image.disks.size(); ++d) {
        const DiskInfo& disk = image.disks[d];
        // The name is joined on outside format, so it is neither read as a pattern nor cut by the
        // 256-byte buffer.
        std::string text = format("disk %d at %llu: name \"", disk.index, static_cast<unsigned long long>(disk.offset)) +
                           diskName(disk, decode) +
                           format("\", media type 0x%02X, write protect 0x%02X, size %u\n", disk.mediaType,
                                  disk.writeProtect, disk.size);
        for (const std::string& line : maps[d]) text += "  " + line + "\n";
        disks.push_back(std::move(text));
    }
    const std::string legend = image.disks.empty() ? "" : mapLegend(image);
    const std::string tail = anomaliesText(image, anomalies);
    // Without the sector listing no budget applies, and the disks follow one another directly.
    if (!sectors) {
        for (const std::string& d : disks) out += d;
        return out + legend + tail;
    }

    // Each header once, at the first track that walks it; the headers of a
    // track shown before are one line, as many as follow one another.
    std::uint64_t fixed = out.size() + legend.size() + tail.size() + 200;
    // Everything written in any case is counted before the listing starts. The 200 bytes added
    // above leave room for the closing line on sectors not listed.
    for (const std::string& d : disks) fixed += d.size();
    // The sizes are unsigned, so the comparison must come before the subtraction; a difference
    // below 0 would wrap to a huge budget.
    Budget budget(outputBound(image.fileSize) > fixed ? outputBound(image.fileSize) - fixed : 0);
    OffsetSet shown;  // the data offsets of the headers gone through
    // The walks shared by several tracks, gone through: each of their
    // headers is shown above.
    std::unordered_set<const void*> walksShown;
    std::size_t leftOut = 0;
    std::string text;
    for (std::size_t d = 0; d < image.disks.size(); ++d) {
        out += disks[d];
        for (const TrackInfo& track : image.disks[d].tracks) {
            const std::vector<SectorHeaderInfo>& headers = track.headers();
            const std::string line = trackLine(track);
            // A track whose own line does not fit is skipped with its headers. The failed take has
            // emptied the budget, so no later track line fits either.
            if (!budget.take(line.size())) {
                leftOut += headers.size();
                continue;
            }
            out += line;
            // The address of the shared vector identifies the walk. Its first track fails this
            // test and is listed header by header below; the following ones get a single line that
            // refers back.
            if (track.sharesWalk() && !walksShown.insert(track.shared.get()).second) {
                if (!headers.empty()) {
                    text.clear();
                    shownAboveLine(text, headers.size(), headers[0]);
                    // A line that does not fit here adds nothing to leftOut, as the headers it
                    // refers to were already gone through.
                    if (budget.take(text.size())) out += text;
                }
                continue;
            }
            std::size_t i = 0;
            while (i < headers.size()) {
                const SectorHeaderInfo& s = headers[i];
                text.clear();
                // insert records the offset even if the line is then refused, so a header that is
                // left out adds to the count once at this place.
                if (shown.insert(s.dataOffset)) {
                    sectorLine(text, s);
                    if (budget.take(text.size()))
                        out += text;
                    else
                        ++leftOut;
                    ++i;
                    continue;
                }
                // Header i is known already, and the run takes in the known ones after it. Only
                // contains is used, so a new header ends the run unrecorded and gets its own line
                // on the next turn: with A and B known and C new, A B C gives "2 as shown above"
                // and then C.
                std::size_t j = i + 1;
                while (j < headers.size() && shown.contains(headers[j].dataOffset)) ++j;
                shownAboveLine(text, j - i, s);
                if (budget.take(text.size())) out += text;
                i = j;
            }
        }
    }
    if (leftOut > 0)
        out += format("sectors: %zu not listed, past the report's bound of %llu bytes\n", leftOut,
                      static_cast<unsigned long long>(outputBound(image.fileSize)));
    return out + legend + tail;
}

Expected<std::string> renderInfoJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies,
                                     const CharacterDecoder& decode) {
    // nlohmann::json throws when it dumps a string that is not valid UTF-8, so the path is tested
    // before any text is built and refused as a Failure.
    if (!kit::utf8::isValid(image.path)) return Failure{"the image's path is not UTF-8"};
    // Small parts on a line each; the lists of disks, tracks, sectors and
    // anomalies an element per line.
    const Json anomalyList = anomaliesJson(image, anomalies);

    // The table of sector headers: each once, in the order of the file.
    // A walk that several tracks share is gone through once.
    std::vector<std::pair<std::uint64_t, const SectorHeaderInfo*>> table;
    {
        // The table keeps pointers to the headers inside image, which stays in place for the whole
        // call.
        OffsetSet listed;
        std::unordered_set<const void*> walksListed;
        for (const DiskInfo& disk : image.disks)
            for (const TrackInfo& track : disk.tracks) {
                // Skipping a shared walk loses no header, since its first track has entered the
                // same vector.
                if (track.sharesWalk() && !walksListed.insert(track.shared.get()).second) continue;
                for (const SectorHeaderInfo& s : track.headers())
                    if (listed.insert(s.dataOffset)) table.push_back({s.dataOffset, &s});
            }
    }
    // The offsets in the table differ from one another, so this order is complete and the binary
    // search below has one match for each offset.
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The index of a header in the table: mostly the one after the last.
    const auto indexOf = [&table](std::uint64_t offset, std::size_t after) {
        // after may be one past the end, so it is tested first. The search that follows relies on
        // the offset being in the table, which holds for every header of a track's walk.
        if (after < table.size() && table[after].first == offset) return after;
        return static_cast<std::size_t>(
            std::lower_bound(table.begin(), table.end(), offset, [](const auto& e, std::uint64_t o) { return e.first < o; }) -
            table.begin());
    };

    // The sectors are counted from the finished map lines, so the summary agrees with the maps
    // shown.
    std::map<char, std::size_t> counts;
    const std::vector<std::vector<std::string>> maps = diskMaps(image);
    for (const std::vector<std::string>& map : maps) {
        for (const std::string& line : map) {
            const std::size_t space = line.find(' ');
            std::size_t cylinders = 1;
            // A dash before the first space belongs to a label such as c05-78; a later one stands
            // for a missing sector. For that label the line counts 78 - 5 + 1 = 74 times, once for
            // each cylinder folded into it.
            if (const std::size_t dash = line.find('-'); dash < space)
                cylinders = static_cast<std::size_t>(std::stoi(line.substr(dash + 1)) - std::stoi(line.substr(1)) + 1);
            // Starting at the space keeps the label's dash out of the count of missing sectors.
            // The words (empty) and (none) contain none of the characters looked for.
            for (std::size_t i = space; i < line.size(); ++i)
                if (std::string_view(".s-!xD").find(line[i]) != std::string_view::npos) counts[line[i]] += cylinders;
        }
    }
    Json summary;
    // This counts each header of the table once, while the counts below go by place on the maps,
    // so a sector walked by two tracks is in them twice and the numbers need not add up.
    summary["sectors"] = table.size();
    // Indexing the map creates a count of 0 for a character that did not occur, so each key of the
    // summary is present.
    summary["whole"] = counts['.'];
    summary["short"] = counts['s'];
    summary["missing"] = counts['-'];
    summary["status"] = counts['!'];
    summary["deleted"] = counts['x'];
    summary["duplicate"] = counts['D'];
    summary["anomalies"] = anomalies.size();

    std::string head = "{\n";
    head += "  \"image\": " + Json{{"path", image.path}, {"size", image.fileSize}}.dump() + ",\n";
    head += "  \"format\": " + Json(image.format == ImageFormat::Raw ? "raw" : "d88").dump() + ",\n";
    head += "  \"layout\": " + Json(std::string(layoutName(image.layout))).dump() + ",\n";
    if (image.format == ImageFormat::Raw)
        head += "  \"raw\": " +
                Json{{"trackCount", image.raw.trackCount},
                     {"sectorsPerTrack", image.raw.sectorsPerTrack},
                     {"sizeCode", image.raw.sizeCode}}
                    .dump() +
                ",\n";
    head += "  \"summary\": " + summary.dump() + ",\n";
    std::string tail = "  \"anomalies\": [";
    for (std::size_t i = 0; i < anomalyList.size(); ++i) tail += (i ? ",\n    " : "\n    ") + anomalyList[i].dump();
    // Both forms also close the outermost object, so the tail has to come last.
    tail += anomalyList.empty() ? "]\n}\n" : "\n  ]\n}\n";

    std::uint64_t fixed = head.size() + tail.size() + 400;
    for (const auto& map : maps)
        for (const std::string& line : map) fixed += line.size() + 16;
    // Tracks and sectors draw on the same budget, tracks first. If a track row is refused, the
    // budget is empty and no sector row follows.
    Budget budget(outputBound(image.fileSize) > fixed ? outputBound(image.fileSize) - fixed : 0);

    std::string body = "  \"disks\": [";
    std::size_t tracksLeftOut = 0;
    for (std::size_t d = 0; d < image.disks.size(); ++d) {
        const DiskInfo& disk = image.disks[d];
        // "name" is the readable text up to the first 0 byte, while "nameBytes" is made from the
        // whole array.
        Json fields = {{"index", disk.index},        {"offset", disk.offset},         {"name", diskName(disk, decode)},
                       {"nameBytes", lowerHex(disk.name)}, {"mediaType", disk.mediaType}, {"writeProtect", disk.writeProtect},
                       {"size", disk.size}};
        std::string text = fields.dump();
        text.pop_back();  // the object goes on with its map and tracks
        body += (d ? ",\n    " : "\n    ") + text + ",\n     \"map\": [";
        for (std::size_t i = 0; i < maps[d].size(); ++i) body += (i ? ",\n      " : "\n      ") + Json(maps[d][i]).dump();
        body += maps[d].empty() ? "],\n     \"tracks\": [" : "\n     ],\n     \"tracks\": [";
        // The comma before a row depends on whether this disk has had a row written, not on the
        // track's position.
        bool first = true;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        std::string row;
        for (const TrackInfo& track : disk.tracks) {
            runs.clear();
            for (const SectorHeaderInfo& s : track.headers()) {
                // Sectors laid out one after another have neighbouring indexes, so the guess after
                // the last run mostly avoids the search.
                const std::size_t i = indexOf(s.dataOffset, runs.empty() ? 0 : runs.back().second + 1);
                // Indexes 4, 5, 6, 9 become [4,6] and [9,9]. A walk that goes back in the file
                // starts a new run, so reading the runs in turn gives the headers in the order
                // walked.
                if (!runs.empty() && runs.back().second + 1 == i)
                    runs.back().second = i;
                else
                    runs.push_back({i, i});
            }
            // Rows written as nlohmann::json writes them, a row at a time.
            row = "{\"index\":";
            // Nothing in the row needs escaping: it holds numbers, true or false, and the fixed
            // words of endName. A field of free text would have to go through Json and dump.
            appendSigned(row, track.index);
            row += ",\"offset\":";
            appendNumber(row, track.offset);
            row += ",\"sectors\":[";
            for (std::size_t k = 0; k < runs.size(); ++k) {
                row += k ? ",[" : "[";
                appendNumber(row, runs[k].first);
                row += ',';
                appendNumber(row, runs[k].second);
                row += ']';
            }
            row += "],\"walked\":";
            appendNumber(row, track.walked);
            row += ",\"end\":\"";
            row += endName(track.end);
            row += track.moreSectors ? "\",\"moreSectors\":true}" : "\",\"moreSectors\":false}";
            // The 8 extra bytes are the comma, the line break and six spaces written before the
            // row.
            if (!budget.take(row.size() + 8)) {
                ++tracksLeftOut;
                continue;
            }
            body += first ? "\n      " : ",\n      ";
            body += row;
            first = false;
        }
        // Closes the track list and also the disk's object, whose own brace was removed above.
        body += first ? "]}" : "\n     ]}";
    }
    body += image.disks.empty() ? "],\n" : "\n  ],\n";
    std::string rows = "  \"sectors\": [";
    std::size_t sectorsLeftOut = 0;
    std::string row;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const SectorHeaderInfo& s = *table[i].second;
        row = "{\"c\":";
        appendNumber(row, s.c);
        row += ",\"h\":";
        appendNumber(row, s.h);
        row += ",\"r\":";
        appendNumber(row, s.r);
        row += ",\"n\":";
        appendNumber(row, s.n);
        row += ",\"sectorCount\":";
        appendNumber(row, s.sectorCount);
        row += ",\"density\":";
        appendNumber(row, s.density);
        row += ",\"deletedMark\":";
        appendNumber(row, s.deletedMark);
        row += ",\"status\":";
        appendNumber(row, s.status);
        row += ",\"dataSize\":";
        appendNumber(row, s.dataSize);
        row += ",\"dataOffset\":";
        appendNumber(row, s.dataOffset);
        row += '}';
        // Here the comma, line break and four spaces make 6 bytes.
        if (!budget.take(row.size() + 6)) {
            // Counts this row and all after it: a refusal at row 40 of 100 leaves out 60. The
            // track ranges still index the full table, so they can name rows that are not written.
            sectorsLeftOut = table.size() - i;
            break;
        }
        rows += i ? ",\n    " : "\n    ";
        rows += row;
    }
    // The bracket closes on the same line when no row was written, either because the table is
    // empty or because its first row was refused.
    rows += table.empty() || sectorsLeftOut == table.size() ? "],\n" : "\n  ],\n";
    // The key is present only if something was left out, and it gives the bound beside the two
    // counts.
    if (tracksLeftOut > 0 || sectorsLeftOut > 0)
        rows += "  \"leftOut\": " + Json{{"tracks", tracksLeftOut}, {"sectors", sectorsLeftOut}, {"bound", outputBound(image.fileSize)}}.dump() + ",\n";
    // Reserving the full length first lets the three appends run without moving the text again.
    head.reserve(head.size() + body.size() + rows.size() + tail.size());
    // append returns a reference to head, so the move is needed to hand over its buffer instead of
    // copying the whole report.
    return std::move(head.append(body).append(rows).append(tail));
}

}  // namespace ardane
