// Inputs for the patch core's tests, fuzz seeds and benchmark: image-like
// bytes (random stretches, zero-filled sectors, repeated records, text)
// from a seed, and the edits a translation makes to them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace patchtest {

using Bytes = std::vector<std::uint8_t>;

// Bytes from a seeded engine, whose sequence the standard fixes.
inline Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(engine() >> 24);
    return out;
}

// `size` bytes in 256-byte sectors: random code, zeros, a repeated
// record, text-like lines, in turns picked by the seed.
inline Bytes imageLike(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    const Bytes record = randomBytes(32, seed + 1);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const std::uint32_t kind = engine() % 4;
        for (int k = 0; k < 256 && out.size() < size; ++k) {
            switch (kind) {
            case 0:
                out.push_back(static_cast<std::uint8_t>(engine() >> 24));
                break;
            case 1:
                out.push_back(0);
                break;
            case 2:
                out.push_back(record[k % 32]);
                break;
            default:
                out.push_back(static_cast<std::uint8_t>("the quick brown fox, "[k % 21] ^ (engine() % 97 == 0)));
                break;
            }
        }
    }
    return out;
}

struct Edit {
    std::size_t at;
    std::size_t remove;  // bytes taken out at `at`
    Bytes insert;        // bytes put in their place
};

// `original` with the edits made, each `at` counted in the original, in
// increasing order and not overlapping.
inline Bytes applyEdits(const Bytes& original, const std::vector<Edit>& edits) {
    Bytes out;
    std::size_t from = 0;
    for (const Edit& e : edits) {
        out.insert(out.end(), original.begin() + from, original.begin() + e.at);
        out.insert(out.end(), e.insert.begin(), e.insert.end());
        from = e.at + e.remove;
    }
    out.insert(out.end(), original.begin() + from, original.end());
    return out;
}

struct EditCase {
    std::string name;
    Bytes original;
    Bytes edited;
};

// The edits of the round trips: none, empty files, replacements,
// insertions, deletions, growth, shrinking, moved blocks, runs.
inline std::vector<EditCase> editCases() {
    const Bytes base = imageLike(20000, 7);
    const Bytes fresh = randomBytes(300, 99);
    const Bytes text(fresh.begin(), fresh.begin() + 40);
    std::vector<EditCase> cases;
    cases.push_back({"both_empty", {}, {}});
    cases.push_back({"from_empty", {}, base});
    cases.push_back({"to_empty", base, {}});
    cases.push_back({"unchanged", base, base});
    cases.push_back({"one_byte", base, applyEdits(base, {{5000, 1, {0xAA}}})});
    cases.push_back({"replaced_same_length", base, applyEdits(base, {{100, 40, text}, {15000, 40, text}})});
    cases.push_back({"inserted", base, applyEdits(base, {{3000, 0, fresh}})});
    cases.push_back({"deleted", base, applyEdits(base, {{3000, 700, {}}, {9000, 1, {}}})});
    cases.push_back({"grown_at_end", base, applyEdits(base, {{base.size(), 0, fresh}})});
    cases.push_back({"shrunk_at_end", base, Bytes(base.begin(), base.begin() + 12345)});
    cases.push_back({"cut_at_start", base, Bytes(base.begin() + 777, base.end())});
    cases.push_back({"longer_text", base, applyEdits(base, {{500, 20, fresh}, {8000, 10, text}, {19990, 10, fresh}})});
    Bytes swapped(base.begin() + 10000, base.end());
    swapped.insert(swapped.end(), base.begin(), base.begin() + 10000);
    cases.push_back({"halves_swapped", base, swapped});
    Bytes repeated = fresh;
    for (int k = 0; k < 5; ++k) repeated.insert(repeated.end(), fresh.begin(), fresh.end());
    cases.push_back({"new_bytes_repeated", base, applyEdits(base, {{4000, 0, repeated}})});
    cases.push_back({"run_of_zeros", Bytes(5000, 0), Bytes(9000, 0)});
    cases.push_back({"tiny", {1, 2, 3}, {1, 2, 3, 4}});
    return cases;
}

}  // namespace patchtest
