// Seeds for the music splitters: offset-table archives and size-table
// archives made by our own builders, whole and damaged.
#include <cstdint>

#include "musicarchive.h"
#include "seeds.h"
#include "sizetables.h"

using namespace fixtures;

namespace fuzzseeds {

namespace {

// Each seed is a name and the raw bytes of one archive, with no mode byte in front, unlike the
// sizesplit seeds.
std::vector<Seed> offsplitSeeds() {
    std::vector<Seed> seeds;
    const std::vector<Bytes> three = {musicPiece("one\n", 40, 1), musicPiece("two\n", 7, 2),
                                      musicPiece("three\n", 100, 3)};
    seeds.push_back({"three-segments", offsetTableArchive(three)});
    // The worked example: an empty slot, then two segments; T = 12.
    seeds.push_back({"empty-slot", offsetTableArchive({12, 12, 20}, Bytes(18, 0x5A))});
    // T not a multiple of 4, entries that go backwards and past the end.
    seeds.push_back({"odd-table", offsetTableArchive({10, 30, 20}, Bytes(30, 0x11))});
    // The middle entry, 500, lies far beyond the 20 bytes of body, and the entry after it goes
    // back to 16.
    seeds.push_back({"past-the-end", offsetTableArchive({12, 500, 16}, Bytes(20, 0x22))});
    // A first entry of 40 promises a table of 40 bytes, but the data ends after two entries and
    // two more bytes.
    seeds.push_back({"table-cut", offsetTableArchive({40, 44}, Bytes(2, 0x33))});
    std::vector<Bytes> many;
    // The loop index goes in as the last argument, so the pieces are not all made from the same
    // values.
    for (int i = 0; i < 120; ++i) many.push_back(musicPiece("", 3, static_cast<std::uint32_t>(i)));
    seeds.push_back({"over-a-hundred", offsetTableArchive(many)});
    // Three bytes are too few for even one four-byte entry.
    seeds.push_back({"tiny", Bytes{4, 0, 0}});
    return seeds;
}

// Puts the mode byte before the archive, the layout the sizesplit target takes apart: it reads
// data[0] % 4 as the choice and the rest as the file.
Seed sizeSeed(const std::string& name, std::uint8_t mode, const Bytes& archive) {
    // The braces make a vector of one byte holding the mode; parentheses would make a vector of
    // that many zero bytes.
    Bytes bytes{mode};
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return {name, bytes};
}

std::vector<Seed> sizesplitSeeds() {
    using namespace musicsplit;
    const Bytes small = concatenate(sizeTableSegments(musicSizes24272, 10));
    const Bytes large = concatenate(sizeTableSegments(musicSizes37114, 20));
    const Bytes mdt = concatenate(sizeTableSegments(mdtSizes, 30));
    const Bytes mdtDat = concatenate(sizeTableSegments(mdtDatSizes, 40));
    // The table's segments must total at least 9000 bytes, or this range would run past the end of
    // mdtDat.
    Bytes shortDat(mdtDat.begin(), mdtDat.begin() + 9000);
    return {
        sizeSeed("music-24272", 0, small),
        sizeSeed("music-37114", 0, large),
        sizeSeed("music-other-size", 0, Bytes(small.begin(), small.end() - 1)),
        sizeSeed("music-padded", 1, Bytes(small.begin(), small.begin() + 2000)),
        sizeSeed("mdt", 2, mdt),
        sizeSeed("mdt-long", 2, concatenate({mdt, Bytes(100, 0x77)})),
        sizeSeed("mdt-dat", 3, mdtDat),
        sizeSeed("mdt-dat-short", 3, shortDat),
        sizeSeed("mdt-empty", 2, {}),
    };
}

}  // namespace

// The mode byte is part of the sizesplit seeds only, so the two lists cannot be swapped between
// the target names.
std::vector<TargetSeeds> musicSeeds() {
    return {{"offsplit", offsplitSeeds()}, {"sizesplit", sizesplitSeeds()}};
}

}  // namespace fuzzseeds
