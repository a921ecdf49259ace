// A sector locator over a flat buffer standing in for an image: each sector
// the "reader" finds is a stretch of the buffer, placed where a test says.
#pragma once

#include <map>
#include <utility>

#include "files.h"
#include "sectorlocator.h"

namespace ardanetest {

class FakeLocator : public ardane::SectorLocator {
public:
    std::optional<ardane::SectorLocation> dataSector(int disk, int logicalSector) const override {
        const auto it = data.find({disk, logicalSector});
        if (it == data.end()) return std::nullopt;
        return it->second;
    }
    std::optional<ardane::SectorLocation> programSector(std::uint32_t track, std::uint32_t sector) const override {
        const auto it = program.find({track, sector});
        if (it == program.end()) return std::nullopt;
        return it->second;
    }

    std::map<std::pair<int, int>, ardane::SectorLocation> data;
    std::map<std::pair<std::uint32_t, std::uint32_t>, ardane::SectorLocation> program;
};

// The bytes of the buffer that the pieces name, in order.
inline fixtures::Bytes gather(const fixtures::Bytes& image, const std::vector<ardane::Piece>& pieces) {
    fixtures::Bytes out;
    for (const ardane::Piece& p : pieces) out.insert(out.end(), image.begin() + p.offset, image.begin() + p.offset + p.length);
    return out;
}

}  // namespace ardanetest
