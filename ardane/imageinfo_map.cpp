// The map of a disk's tracks that `ardane info` prints: a character per
// sector, a line per cylinder.
#include <algorithm>
#include <array>
#include <cstdio>

#include "imageinfo.h"

namespace ardane {

namespace {

std::string format(const char* pattern, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

struct MapShape {
    int tracks;
    int sectors;
    std::uint32_t sectorSize;
    bool byIdAlone;  // false: found by R alone
};

MapShape mapShapeOf(Layout layout) {
    return layout == Layout::Data ? MapShape{160, 9, 512, true} : MapShape{154, 8, 1024, false};
}

std::int64_t heldBytes(const SectorHeaderInfo& s, std::uint64_t fileSize) {
    if (s.dataOffset >= fileSize) return 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(s.dataSize, fileSize - s.dataOffset));
}

bool layoutAppliesTo(const ImageInfo& image, const DiskInfo& disk) {
    // The program disk's reader sees the first disk of a file only.
    return image.layout == Layout::Data || disk.index == 0;
}

// Which headers of a track carry an ID that is there more than once: kept
// for the track after, which walks the same headers where tracks start at
// one place.
struct Repeats {
    const std::vector<SectorHeaderInfo>* sectors = nullptr;  // of the model, which outlives the map
    std::vector<bool> repeated;
    std::vector<bool> used;  // a buffer for each track in turn
};

const std::vector<bool>& repeatsOf(const std::vector<SectorHeaderInfo>& sectors, Layout layout, Repeats& cache) {
    if (cache.sectors && *cache.sectors == sectors) return cache.repeated;
    const auto key = [&](const SectorHeaderInfo& s) {
        return layout == Layout::Program ? std::uint32_t{s.r}
                                         : static_cast<std::uint32_t>(s.c) << 24 | static_cast<std::uint32_t>(s.h) << 16 |
                                               static_cast<std::uint32_t>(s.r) << 8 | s.n;
    };
    // The keys sorted: equal keys side by side.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
    keys.reserve(sectors.size());
    for (std::size_t i = 0; i < sectors.size(); ++i) keys.push_back({key(sectors[i]), static_cast<std::uint32_t>(i)});
    std::sort(keys.begin(), keys.end());
    cache.repeated.assign(sectors.size(), false);
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].first == keys[i - 1].first) cache.repeated[keys[i].second] = cache.repeated[keys[i - 1].second] = true;
    cache.sectors = &sectors;
    return cache.repeated;
}

std::string mapOf(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize,
                  Repeats& cache);

}  // namespace

// The lines of a disk's map: a line per cylinder, head 0 then head 1, the
// cylinders of identical lines in one.
std::vector<std::string> diskMap(const ImageInfo& image, const DiskInfo& disk) {
    const bool applies = layoutAppliesTo(image, disk);
    Repeats cache;
    const MapShape shape = mapShapeOf(image.layout);
    std::array<const TrackInfo*, 164> tracks{};
    int last = applies ? shape.tracks - 1 : -1;
    for (const TrackInfo& t : disk.tracks) {
        if (t.index < 0 || t.index >= 164) continue;
        tracks[static_cast<std::size_t>(t.index)] = &t;
        if (!t.sectors.empty()) last = std::max(last, t.index);
    }
    std::vector<std::string> lines;
    const int cylinders = (last + 2) / 2;
    int from = 0;
    std::string previous;
    const auto flush = [&](int to) {
        const std::string label = from == to ? format("c%02d", from) : format("c%02d-%02d", from, to);
        lines.push_back(format("%-6s ", label.c_str()) + previous);
    };
    for (int c = 0; c < cylinders; ++c) {
        std::string line;
        for (int h = 0; h < 2; ++h) {
            const int t = c * 2 + h;
            const bool expected = applies && t < shape.tracks;
            std::string map = tracks[static_cast<std::size_t>(t)] || expected
                                  ? mapOf(tracks[static_cast<std::size_t>(t)], t, expected, image.layout, image.fileSize, cache)
                                  : std::string();
            if (map.empty()) map = tracks[static_cast<std::size_t>(t)] ? "(empty)" : "(none)";
            line += (h ? " " : "") + map;
        }
        if (c > 0 && line != previous) flush(c - 1);
        if (c == 0 || line != previous) from = c;
        previous = line;
    }
    if (cylinders > 0) flush(cylinders - 1);
    return lines;
}

std::string mapLegend(const ImageInfo& image) {
    std::string text = "map: a line per cylinder (c), head 0 then head 1, a character per sector:\n";
    text += image.layout == Layout::Data ? "  sectors 1 to 9 of the data disks' layout in order, then after + the others walked\n"
                                         : "  sectors 1 to 8 of the program disk's layout in order, then after + the others walked\n";
    if (image.layout == Layout::Program && image.disks.size() > 1)
        text += "  (on the disks after the first, which its reader never reads, every sector walked)\n";
    return text + "  . whole  s short  - missing  ! status not 0  x deleted mark  D ID there more than once\n";
}

std::string trackMap(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize) {
    Repeats cache;
    return mapOf(track, index, layoutApplies, layout, fileSize, cache);
}

namespace {

std::string mapOf(const TrackInfo* track, int index, bool layoutApplies, Layout layout, std::uint64_t fileSize,
                  Repeats& cache) {
    const MapShape shape = mapShapeOf(layout);
    static const std::vector<SectorHeaderInfo> none;
    const std::vector<SectorHeaderInfo>& sectors = track ? track->sectors : none;
    const std::vector<bool>& repeated = repeatsOf(sectors, layout, cache);
    const auto state = [&](std::size_t i, std::int64_t needed) {
        const SectorHeaderInfo& s = sectors[i];
        if (heldBytes(s, fileSize) < needed) return 's';
        if (s.status != 0) return '!';
        if (s.deletedMark != 0) return 'x';
        if (repeated[i]) return 'D';
        return '.';
    };
    const auto ownSize = [&](const SectorHeaderInfo& s) {
        // A size code that no 16-bit size fits makes no sector whole.
        const std::int64_t nominal = s.n <= 9 ? (std::int64_t{128} << s.n) : 0x10000;
        return std::max<std::int64_t>(s.dataSize, nominal);
    };
    std::string map;
    map.reserve(sectors.size() + 10);
    std::vector<bool>& used = cache.used;
    used.assign(sectors.size(), false);
    if (layoutApplies) {
        // The first sector of each of the layout's IDs, as its reader finds it.
        std::array<std::size_t, 10> slot;
        slot.fill(sectors.size());
        const auto c = static_cast<std::uint8_t>(index / 2), h = static_cast<std::uint8_t>(index % 2);
        const std::uint8_t n = shape.byIdAlone ? 2 : 3;
        for (std::size_t i = 0; i < sectors.size(); ++i) {
            const SectorHeaderInfo& s = sectors[i];
            if (s.r < 1 || s.r > shape.sectors || slot[s.r] != sectors.size()) continue;
            if (shape.byIdAlone && (s.c != c || s.h != h || s.n != n)) continue;
            slot[s.r] = i;
            used[i] = true;
        }
        for (int r = 1; r <= shape.sectors; ++r)
            map += slot[static_cast<std::size_t>(r)] == sectors.size() ? '-' : state(slot[static_cast<std::size_t>(r)], shape.sectorSize);
    }
    bool first = true;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (used[i]) continue;
        if (layoutApplies && first) map += '+';
        first = false;
        map += state(i, ownSize(sectors[i]));
    }
    return map;
}

}  // namespace

}  // namespace ardane
