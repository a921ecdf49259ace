#include "overlaps.h"

#include <algorithm>
#include <set>
#include <utility>

namespace diskcore {

std::map<int, std::vector<int>> overlapsOf(std::vector<Extent> extents) {
    std::map<int, std::vector<int>> overlaps;
    for (const Extent& e : extents) overlaps[e.entry];
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.first < b.first; });
    // The extents begun so far that still reach the current start, by their
    // last unit: each one left after the drop shares the start's unit.
    std::set<std::pair<std::uint32_t, int>> open;
    for (const Extent& e : extents) {
        while (!open.empty() && open.begin()->first < e.first) open.erase(open.begin());
        for (const auto& [last, entry] : open) {
            if (entry == e.entry) continue;
            overlaps[entry].push_back(e.entry);
            overlaps[e.entry].push_back(entry);
        }
        open.insert({e.last, e.entry});
    }
    for (auto& [entry, others] : overlaps) {
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
    }
    return overlaps;
}

}  // namespace diskcore
