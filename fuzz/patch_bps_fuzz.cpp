// BPS patches, read and applied, and made. Input: byte 0 the mode (its low
// two bits), bytes 1-2 the source's length n (u16, cut to what follows),
// the n source bytes, then the rest:
//   0, 3  the rest is a patch, applied as it is
//   1     the rest is a patch whose three CRC32s are made true first (the
//         target's from what the reference makes of it), so that the
//         actions themselves are what is tried
//   2     the rest is a target: ardane's patch of source to target
// Modes 0 and 1: applyBps accepts exactly what the reference applier
// (patch/tests/support/referencebps.h) accepts, with the same target, and
// never a target beyond its limit. Mode 2: both make the target from
// ardane's patch.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bps.h"
#include "fuzzsupport.h"
#include "referencebps.h"
#include "testcrc32.h"

namespace {

using patchtest::Bytes;

constexpr std::uint64_t kLimit = 1u << 20;
const patch::Crc32 kCrc = [](std::span<const std::uint8_t> b) { return patchtest::crc32(b); };

void putCrc(Bytes& p, std::size_t at, std::uint32_t crc) {
    for (int k = 0; k < 4; ++k) p[at + k] = static_cast<std::uint8_t>(crc >> (8 * k));
}

void applyBoth(const Bytes& p, const Bytes& source) {
    const auto product = patch::applyBps(p, source, kLimit, kCrc);
    const auto reference = patchtest::referenceApply(p, source, kLimit);
    if (product.ok() != reference.has_value())
        fuzzing::finding(product.ok() ? "applyBps takes a patch the reference refuses"
                                      : "applyBps refuses a patch the reference takes: " + product.error);
    if (product.ok() && *product.value != *reference) fuzzing::finding("applyBps makes another target");
    if (!product.ok() && product.error.empty()) fuzzing::finding("a refusal without a reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned mode = data[0] & 3;
    const std::size_t n = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    const Bytes source(data + 3, data + 3 + n);
    Bytes rest(data + 3 + n, data + size);
    if (mode == 2) {
        const auto made = patch::encodeBps(source, rest, kCrc);
        if (!made.ok()) fuzzing::finding("encodeBps fails: " + made.error);
        const auto product = patch::applyBps(*made.value, source, rest.size(), kCrc);
        if (!product.ok() || *product.value != rest) fuzzing::finding("ardane's patch does not make its target");
        if (patchtest::referenceApply(*made.value, source) != rest)
            fuzzing::finding("the reference does not make the target from ardane's patch");
        return 0;
    }
    if (mode == 1 && rest.size() >= 19) {
        putCrc(rest, rest.size() - 12, patchtest::crc32(source));
        putCrc(rest, rest.size() - 4, patchtest::crc32(std::span(rest).first(rest.size() - 4)));
        if (const auto target = patchtest::referenceApply(rest, source, kLimit, false)) {
            putCrc(rest, rest.size() - 8, patchtest::crc32(*target));
            putCrc(rest, rest.size() - 4, patchtest::crc32(std::span(rest).first(rest.size() - 4)));
        }
    }
    applyBoth(rest, source);
    return 0;
}
