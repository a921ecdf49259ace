// The track walks against a plain walk that steps header by header from
// its start, on pools of headers built here: many walks over shared
// headers, started in random orders, at header starts and inside headers.
#include "d88walks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PoolHeader {
    std::uint32_t id = 0;  // c, h, r, n as d88::packId packs them
    std::uint16_t sectorCount = 1;
    std::uint16_t dataSize = 0;
};

// The headers back to back from offset 0 on, each followed by its data;
// `at` gets each header's position.
Bytes buildPool(const std::vector<PoolHeader>& headers, std::vector<std::int64_t>& at) {
    Bytes out;
    at.clear();
    for (const PoolHeader& h : headers) {
        at.push_back(static_cast<std::int64_t>(out.size()));
        std::uint8_t b[16] = {static_cast<std::uint8_t>(h.id >> 24), static_cast<std::uint8_t>(h.id >> 16),
                              static_cast<std::uint8_t>(h.id >> 8), static_cast<std::uint8_t>(h.id)};
        kit::putLe16(b + 4, h.sectorCount);
        kit::putLe16(b + 0x0E, h.dataSize);
        out.insert(out.end(), b, b + 16);
        out.insert(out.end(), h.dataSize, static_cast<std::uint8_t>(h.id));
    }
    return out;
}

struct PlainWalk {
    std::vector<d88::WalkHeader> headers;
    d88::WalkEnd end = d88::WalkEnd::ShortHeader;
    std::vector<std::int64_t> reads;  // positions of every header it reads
};

// Header after header from `start`, each examined in turn.
PlainWalk plainWalk(const Bytes& file, std::int64_t start) {
    PlainWalk walk;
    std::int64_t position = start;
    for (std::uint64_t i = 0;; ++i) {
        walk.reads.push_back(position);
        if (position < 0 || position + 16 > static_cast<std::int64_t>(file.size())) {
            walk.end = d88::WalkEnd::ShortHeader;
            return walk;
        }
        const std::uint8_t* b = file.data() + position;
        const std::uint16_t count = kit::le16(b + 4);
        if (count == 0) {
            walk.end = d88::WalkEnd::CountZero;
            return walk;
        }
        const std::uint16_t dataSize = kit::le16(b + 0x0E);
        walk.headers.push_back({position, d88::packId(b[0], b[1], b[2], b[3]), count, dataSize});
        if (i + 1 == count) {
            walk.end = d88::WalkEnd::LastOfCount;
            return walk;
        }
        position += 16 + dataSize;
    }
}

bool sameHeader(const d88::WalkHeader& a, const d88::WalkHeader& b) {
    return a.position == b.position && a.id == b.id && a.sectorCount == b.sectorCount && a.dataSize == b.dataSize;
}

struct Rng {
    std::uint64_t state;
    std::uint32_t operator()(std::uint32_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    }
};

// Makes every walk of `starts` in the given order (twice, the second time
// in reverse), then holds each against the plain walk: its headers, its
// end, the first header of each ID in `ids`, and that the file was read
// only where some plain walk reads a header, each header examined once.
void expectLikePlainWalks(const Bytes& file, const std::vector<std::int64_t>& starts,
                          const std::vector<std::uint32_t>& ids, const char* what) {
    std::map<std::int64_t, int> readsAt;
    d88::TrackWalks walks([&](std::int64_t offset, std::uint8_t* to, std::size_t n) {
        ++readsAt[offset];
        if (offset < 0 || offset >= static_cast<std::int64_t>(file.size())) return std::size_t{0};
        const std::size_t got = std::min(n, file.size() - static_cast<std::size_t>(offset));
        std::copy_n(file.begin() + offset, got, to);
        return got;
    });
    std::map<std::int64_t, std::uint32_t> made;
    for (const std::int64_t start : starts) made.try_emplace(start, walks.walkFrom(start));
    for (auto s = starts.rbegin(); s != starts.rend(); ++s)
        ASSERT_EQ(walks.walkFrom(*s), made.at(*s)) << what << ": the walk from " << *s << " made again";

    std::set<std::int64_t> plainReads, examined;
    for (const auto& [start, walk] : made) {
        const PlainWalk plain = plainWalk(file, start);
        plainReads.insert(plain.reads.begin(), plain.reads.end());
        for (const d88::WalkHeader& h : plain.headers) examined.insert(h.position);
        const std::vector<d88::WalkHeader> got = walks.headers(walk);
        ASSERT_EQ(got.size(), plain.headers.size()) << what << ": the walk from " << start;
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_TRUE(sameHeader(got[k], plain.headers[k])) << what << ": the walk from " << start << ", header " << k;
        EXPECT_EQ(walks.end(walk), plain.end) << what << ": the walk from " << start;
        for (const std::uint32_t id : ids) {
            const auto first = std::find_if(plain.headers.begin(), plain.headers.end(),
                                            [id](const d88::WalkHeader& h) { return h.id == id; });
            const std::optional<d88::WalkHeader> found = walks.find(walk, id);
            ASSERT_EQ(found.has_value(), first != plain.headers.end()) << what << ": " << start << " id " << id;
            if (found) {
                EXPECT_TRUE(sameHeader(*found, *first)) << what << ": " << start << " id " << id;
            }
        }
    }
    for (const auto& [offset, times] : readsAt) {
        EXPECT_TRUE(plainReads.count(offset)) << what << ": read at " << offset << ", where no walk reads";
        if (examined.count(offset)) {
            EXPECT_EQ(times, 1) << what << ": the header at " << offset << " read again";
        }
    }
}

TEST(TrackWalks, AgreeWithAPlainWalkOnRandomPools) {
    Rng next{2024};
    for (int round = 0; round < 300; ++round) {
        // Small pools with small counts end walks anywhere; larger ones with
        // larger counts make long walks over what others read.
        const bool longWalks = round % 3 == 2;
        const std::uint32_t size = 1 + next(longWalks ? 3000 : 120);
        const std::uint32_t largest = longWalks ? 1 + next(2500) : 1 + next(12);
        std::vector<PoolHeader> headers(size);
        for (PoolHeader& h : headers) {
            h.id = d88::packId(0, 0, static_cast<std::uint8_t>(next(5)), 2);
            h.sectorCount = static_cast<std::uint16_t>(next(40) == 0 ? 0 : 1 + next(largest));
            h.dataSize = static_cast<std::uint16_t>(next(4) == 0 ? next(48) : 0);
        }
        std::vector<std::int64_t> at;
        Bytes file = buildPool(headers, at);
        if (next(3) == 0) file.resize(file.size() - std::min<std::size_t>(file.size(), next(40)));

        std::vector<std::int64_t> starts;
        const std::uint32_t walkCount = 1 + next(60);
        for (std::uint32_t w = 0; w < walkCount; ++w) {
            // Mostly header starts, sometimes a byte inside a header or
            // past the end of the file.
            const std::int64_t start = at[next(size)];
            const std::uint32_t kind = next(12);
            starts.push_back(kind == 0 ? start + 1 + next(15) : kind == 1 ? static_cast<std::int64_t>(file.size()) - next(20) : start);
        }
        const std::vector<std::uint32_t> ids = {d88::packId(0, 0, 0, 2), d88::packId(0, 0, 3, 2),
                                                d88::packId(0, 0, 4, 2), d88::packId(9, 9, 9, 9)};
        expectLikePlainWalks(file, starts, ids, ("round " + std::to_string(round)).c_str());
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Walks of more than 65,535 headers: no count ends a walk past position
// 65,534, also where the walk comes to headers others read with counts
// that would end it there.
TEST(TrackWalks, AgreeWithAPlainWalkPastTheLargestCount) {
    Rng next{77};
    constexpr std::uint32_t size = 70000;
    std::vector<PoolHeader> headers(size);
    // About a third of the walks meet no count that ends them.
    for (PoolHeader& h : headers) h.sectorCount = static_cast<std::uint16_t>(60000 + next(5536));
    std::vector<std::int64_t> at;
    buildPool(headers, at);
    std::vector<std::int64_t> starts;
    for (std::uint32_t w = 0; w < 24; ++w) starts.push_back(at[next(size)]);
    // Some end at their last possible header.
    for (std::size_t w = 0; w < 6; ++w) {
        const auto s = static_cast<std::size_t>(starts[w] / 16);
        if (s + 65534 < size) headers[s + 65534].sectorCount = 65535;
    }
    const Bytes file = buildPool(headers, at);
    expectLikePlainWalks(file, starts, {0, 1}, "in order made");
    std::sort(starts.begin(), starts.end());
    expectLikePlainWalks(file, starts, {0}, "from the first");
    std::reverse(starts.begin(), starts.end());
    expectLikePlainWalks(file, starts, {0}, "from the last");
}

}  // namespace
