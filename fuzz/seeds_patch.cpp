// Seeds for the patch core's targets: ardane's BPS patches and file-level
// patches of edited image-like bytes, patches of the reference encoder,
// and the inputs they were made from.
#include <cstdint>

#include "bps.h"
#include "editcases.h"
#include "filedelta.h"
#include "patchfile.h"
#include "referencebps.h"
#include "seeds.h"
#include "testcrc32.h"

namespace fuzzseeds {

namespace {

using patchtest::Bytes;

// Wraps the test checksum for the encoders that take one as an argument; modelOf calls the same
// function directly, so the sums in the model and in the patch agree.
const patch::Crc32 kCrc = [](std::span<const std::uint8_t> b) { return patchtest::crc32(b); };

// The mode byte, the first part's length (u16) and both parts.
Bytes framed(std::uint8_t mode, const Bytes& first, const Bytes& second) {
    // The length is stored low byte first: 3000 becomes B8 0B. Only 16 bits are kept, so the first
    // part must stay below 65536 bytes, which the cut in smallCases ensures. The second part has
    // no length and runs to the end.
    Bytes out = {mode, static_cast<std::uint8_t>(first.size()), static_cast<std::uint8_t>(first.size() >> 8)};
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Small versions of the round trips' edits, within a seed's size.
std::vector<patchtest::EditCase> smallCases() {
    std::vector<patchtest::EditCase> cases;
    // Taken by value, so that the case can be cut and moved from. An edit that lies wholly past
    // byte 3000 disappears with the cut.
    for (auto c : patchtest::editCases()) {
        if (c.original.size() > 3000) c.original.resize(3000);
        if (c.edited.size() > 3000) c.edited.resize(3000);
        cases.push_back(std::move(c));
    }
    return cases;
}

patch::FilePatch modelOf(const patchtest::EditCase& c) {
    patch::FilePatch m;
    m.title = c.name;
    m.originalImage = {c.original.size(), patchtest::crc32(c.original), {}};
    m.editedImage = {c.edited.size(), patchtest::crc32(c.edited), {}};
    patch::FileRecord f;
    f.name = {'F', 'I', 'L', 'E'};
    f.before = patch::DataPlace{1, 6, static_cast<std::uint32_t>(c.original.size())};
    f.after = patch::DataPlace{1, 6, static_cast<std::uint32_t>(c.edited.size())};
    f.original = {c.original.size(), patchtest::crc32(c.original), {}};
    f.editedSize = c.edited.size();
    f.editedCrc32 = patchtest::crc32(c.edited);
    f.delta = *patch::encodeFileDelta(c.original, c.edited).value;
    m.files.push_back(f);
    // push_back copied the first record, so f is used again: the second keeps the name, checksums
    // and delta, and differs only in its places and entry.
    f.before = patch::ProgramPlace{0x40, 3};
    f.after = patch::ProgramPlace{0x40, 4};
    f.entry = 1;
    m.files.push_back(f);
    return m;
}

}  // namespace

std::vector<TargetSeeds> patchSeeds() {
    TargetSeeds bps{"patch_bps", {}};
    TargetSeeds file{"patch_file", {}};
    for (const auto& c : smallCases()) {
        const Bytes p = *patch::encodeBps(c.original, c.edited, kCrc).value;
        bps.seeds.push_back({c.name + ".apply", framed(0, c.original, p)});
        bps.seeds.push_back({c.name + ".actions", framed(1, c.original, p)});
        bps.seeds.push_back({c.name + ".make", framed(2, c.original, c.edited)});
        // The same mode and framing as the .apply seed, with the reference encoder's patch in
        // place of encodeBps's.
        bps.seeds.push_back(
            {c.name + ".plain", framed(0, c.original, patchtest::referenceTargetReadOnly(c.original, c.edited))});
        const Bytes whole = *patch::writePatch(modelOf(c), kCrc).value;
        Bytes plain = {0};
        plain.insert(plain.end(), whole.begin(), whole.end());
        file.seeds.push_back({c.name + ".read", plain});
        // Mode 1 takes the patch without its first kHeaderSize bytes, so the body starts right
        // after the mode byte.
        Bytes body = {1};
        body.insert(body.end(), whole.begin() + patch::kHeaderSize, whole.end());
        file.seeds.push_back({c.name + ".body", body});
        file.seeds.push_back({c.name + ".make", framed(2, c.original, c.edited)});
    }
    return {bps, file};
}

}  // namespace fuzzseeds
