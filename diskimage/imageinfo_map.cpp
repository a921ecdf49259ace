// The map of a disk's tracks that `ardane info` prints: a character per
// sector, a line per cylinder.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <tuple>

#include "imageinfo.h"

namespace ardane {

namespace {

// Turns the tracks of a disk into text with a character per sector, joins the two heads of a
// cylinder into a line and folds runs of alike cylinders into one. mapLines drives this: it places
// the tracks by index, asks mapOf for each one's text and writes a line once the next cylinder
// differs. mapOf judges the sectors, filling the layout's slots first and then listing the headers
// that took none; for trackCells it records a cell beside each sector's character. A MapMemo
// handed through mapLines keeps the text of shared walks, across all disks when diskMaps is the
// caller.
std::string format(const char* pattern, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The maps of tracks that walk from one start, by start, index and
// whether the layout applies; and a buffer for each track in turn.
struct MapBuffers {
    std::vector<std::uint32_t> firstOf;
    // mapOf sizes and zeroes both anew for each track, so nothing but their room carries over to
    // the next.
    std::vector<std::uint8_t> repeated, used;
};

struct MapMemo {
    // The flag is in the key because one start and index can need two maps: with the program
    // layout, a walk is put into slots on disk 0 but listed header by header on disk 1. Layout and
    // file size are not in the key, so a memo must serve a single image.
    std::map<std::tuple<std::int64_t, int, bool>, std::string> maps;
    MapBuffers buffers;
};

std::string mapOf(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize,
                  MapBuffers& buffers, std::vector<MapCell>* cells = nullptr);

std::vector<std::string> mapLines(const ImageInfo& image, const DiskInfo& disk, MapMemo& memo);

}  // namespace

bool layoutAppliesTo(const ImageInfo& image, const DiskInfo& disk) {
    // The program disk's reader sees the first disk of a file only.
    return image.layout == Layout::Data || disk.index == 0;
}

std::vector<std::string> diskMap(const ImageInfo& image, const DiskInfo& disk) {
    MapMemo memo;
    return mapLines(image, disk, memo);
}

std::vector<std::vector<std::string>> diskMaps(const ImageInfo& image) {
    MapMemo memo;
    std::vector<std::vector<std::string>> maps;
    maps.reserve(image.disks.size());
    for (const DiskInfo& disk : image.disks) maps.push_back(mapLines(image, disk, memo));
    return maps;
}

namespace {

// The lines of a disk's map: a line per cylinder, head 0 then head 1, the
// cylinders of identical lines in one.
std::vector<std::string> mapLines(const ImageInfo& image, const DiskInfo& disk, MapMemo& memo) {
    const bool applies = layoutAppliesTo(image, disk);
    const LayoutShape shape = layoutShapeOf(image.layout);
    std::array<const TrackInfo*, 164> tracks{};
    // With a layout the map covers its full range of tracks, present or not; without one it
    // reaches only to the last track that has headers.
    int last = applies ? shape.tracks - 1 : -1;
    for (const TrackInfo& t : disk.tracks) {
        // An index without a place in the array is left out before it can be used as a subscript.
        if (t.index < 0 || t.index >= 164) continue;
        tracks[static_cast<std::size_t>(t.index)] = &t;
        if (!t.headers().empty()) last = std::max(last, t.index);
    }
    std::vector<std::string> lines;
    // Rounds up to whole cylinders: last = 153 gives 77, last = 0 gives 1, and last = -1 gives 0
    // and so no lines.
    const int cylinders = (last + 2) / 2;
    int from = 0;
    std::string previous;
    const auto flush = [&](int to) {
        const std::string label = from == to ? format("c%02d", from) : format("c%02d-%02d", from, to);
        // The label is padded to the width of "c05-78" so that the maps line up. renderInfoJson
        // reads these lines back and takes the first space as the label's end.
        lines.push_back(format("%-6s ", label.c_str()) + previous);
    };
    for (int c = 0; c < cylinders; ++c) {
        std::string line;
        for (int h = 0; h < 2; ++h) {
            const int t = c * 2 + h;
            const bool expected = applies && t < shape.tracks;
            const TrackInfo* track = tracks[static_cast<std::size_t>(t)];
            std::string own;
            const std::string* map = &own;
            if (track && track->sharesWalk()) {
                // The added flag, not the text, tells whether a map is known, since a walk without
                // headers can have an empty map. The pointer taken below stays good because
                // std::map does not move its nodes.
                const auto [known, added] = memo.maps.try_emplace({track->start, t, expected});
                if (added) known->second = mapOf(track, t, expected, image.layout, image.fileSize, memo.buffers);
                map = &known->second;
            } else if (track || expected) {
                own = mapOf(track, t, expected, image.layout, image.fileSize, memo.buffers);
            }
            if (h) line += ' ';
            // Only a track outside the layout can end up here, as an expected one without headers
            // still yields a dash per sector.
            if (map->empty())
                line += track ? "(empty)" : "(none)";
            else
                line += *map;
        }
        // A run is written when a different line follows it: with cylinders 0 to 2 alike and 3
        // different, c = 3 writes c00-02 and starts the next run at 3.
        if (c > 0 && line != previous) flush(c - 1);
        if (c == 0 || line != previous) from = c;
        previous = std::move(line);
    }
    // The last run has no differing line after it, so it is written here.
    if (cylinders > 0) flush(cylinders - 1);
    return lines;
}

}  // namespace

std::string mapLegend(const ImageInfo& image) {
    std::string text = "map: a line per cylinder (c), head 0 then head 1, a character per sector:\n";
    text += image.layout == Layout::Data ? "  sectors 1 to 9 of the data disks' layout in order, then after + the others walked\n"
                                         : "  sectors 1 to 8 of the program disk's layout in order, then after + the others walked\n";
    if (image.layout == Layout::Program && image.disks.size() > 1)
        text += "  (on the disks after the first, which its reader never reads, every sector walked)\n";
    return text + "  . whole  s short  - missing  ! status not 0  x deleted mark  D ID there more than once\n";
}

std::string trackMap(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize) {
    MapBuffers buffers;
    return mapOf(track, index, layoutApplies, layout, fileSize, buffers);
}

std::vector<MapCell> trackCells(const TrackInfo* track, int index, bool layoutApplies, Layout layout,
                                std::uint64_t fileSize) {
    MapBuffers buffers;
    std::vector<MapCell> cells;
    mapOf(track, index, layoutApplies, layout, fileSize, buffers, &cells);
    return cells;
}

namespace {

std::string mapOf(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize,
                  MapBuffers& buffers, std::vector<MapCell>* cells) {
    const LayoutShape shape = layoutShapeOf(layout);
    static const std::vector<SectorHeaderInfo> none;
    const std::vector<SectorHeaderInfo>& sectors = track ? track->headers() : none;
    // Which headers carry an ID that is there more than once.
    std::vector<std::uint32_t>& firstOf = buffers.firstOf;
    firstOfIds(sectors, layout, firstOf);
    std::vector<std::uint8_t>& repeated = buffers.repeated;
    repeated.assign(sectors.size(), 0);
    // Marks the first header of an ID as well as its repeats: for firstOf = 0, 1, 0 the marks
    // become 1, 0, 1.
    for (std::size_t i = 0; i < firstOf.size(); ++i)
        if (firstOf[i] != i) repeated[i] = repeated[firstOf[i]] = 1;
    const auto state = [&](std::size_t i, std::int64_t needed) {
        const SectorHeaderInfo& s = sectors[i];
        // The order of the tests decides which character wins when several apply: a short sector
        // with a bad status shows as s, a deleted duplicate as x.
        if (heldBytes(s, fileSize) < needed) return 's';
        if (s.status != 0) return '!';
        if (s.deletedMark != 0) return 'x';
        if (repeated[i]) return 'D';
        return '.';
    };
    const auto ownSize = [&](const SectorHeaderInfo& s) {
        // A size code that no 16-bit size fits makes no sector whole.
        const std::int64_t nominal = s.n <= 9 ? (std::int64_t{128} << s.n) : 0x10000;
        // The larger of the two sizes is needed, so N = 2 with a dataSize of 256 is short of 512,
        // and one with a dataSize of 1024 must hold all 1024 bytes.
        return std::max<std::int64_t>(s.dataSize, nominal);
    };
    std::string map;
    map.reserve(sectors.size() + 10);
    std::vector<std::uint8_t>& used = buffers.used;
    used.assign(sectors.size(), 0);
    if (layoutApplies) {
        // The first sector of each of the layout's IDs, as its reader finds it.
        std::array<std::size_t, 10> slot;
        // sectors.size() is no header's index and so stands for an empty slot. Slots are numbered
        // by R, which leaves slot 0 unused.
        slot.fill(sectors.size());
        const auto c = static_cast<std::uint8_t>(index / 2), h = static_cast<std::uint8_t>(index % 2);
        const std::uint8_t n = shape.byIdAlone ? 2 : 3;
        for (std::size_t i = 0; i < sectors.size(); ++i) {
            const SectorHeaderInfo& s = sectors[i];
            // The range test must come first, as it keeps slot[s.r] inside the array. A filled
            // slot is not replaced, so a later header of the same ID stays unused and is listed
            // after the plus sign.
            if (s.r < 1 || s.r > shape.sectorsPerTrack || slot[s.r] != sectors.size()) continue;
            if (shape.byIdAlone && (s.c != c || s.h != h || s.n != n)) continue;
            slot[s.r] = i;
            used[i] = 1;
        }
        for (int r = 1; r <= shape.sectorsPerTrack; ++r) {
            const std::size_t at = slot[static_cast<std::size_t>(r)];
            // A slot is measured against the layout's sector size, not the header's own N and
            // dataSize as the leftover headers are.
            map += at == sectors.size() ? '-' : state(at, shape.sectorSize);
            if (cells) cells->push_back({map.back(), at == sectors.size() ? -1 : static_cast<std::int32_t>(at)});
        }
    }
    bool first = true;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (used[i]) continue;
        // The plus sign goes into the text alone, so from here on a cell's position is one less
        // than its character's.
        if (layoutApplies && first) map += '+';
        first = false;
        map += state(i, ownSize(sectors[i]));
        if (cells) cells->push_back({map.back(), static_cast<std::int32_t>(i)});
    }
    return map;
}

}  // namespace

}  // namespace ardane
