// The delta encoder: a greedy parse of the target. At each position it
// weighs the three references (the source at the same offset, anywhere in
// the source, earlier in the target) by the bytes they save, the action's
// own numbers counted, and takes the best; bytes no reference covers are
// gathered into TargetRead actions. Every run of kKeyLength bytes or more
// that the source holds is found (up to the chains' step bound), so an
// unchanged stretch never lands in a TargetRead.
#include <algorithm>
#include <cstdint>

#include "actions.h"
#include "matchchains.h"

namespace patch {

namespace {

// SourceRead is worth it from this many bytes on: one action byte against
// as many literal bytes.
constexpr std::size_t kMinSourceRead = 2;

struct Choice {
    Action kind = Action::TargetRead;
    std::size_t from = 0;
    std::size_t length = 0;
    std::int64_t saving = 0;  // literal bytes saved less the action's bytes
};

std::uint64_t signedNumber(std::uint64_t from, std::uint64_t cursor) {
    return from >= cursor ? (from - cursor) << 1 : ((cursor - from) << 1) | 1;
}

class Writer {
public:
    explicit Writer(Bytes& out) : out(out) {}

    void action(Action kind, std::size_t length) {
        putNumber(out, (std::uint64_t{length} - 1) << 2 | static_cast<std::uint64_t>(kind));
    }
    void literal(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        action(Action::TargetRead, bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    void copy(Action kind, std::size_t from, std::size_t length) {
        std::uint64_t& cursor = kind == Action::SourceCopy ? sourceCursor : targetCursor;
        action(kind, length);
        putNumber(out, signedNumber(from, cursor));
        cursor = from + length;
    }
    std::uint64_t sourceCursor = 0;
    std::uint64_t targetCursor = 0;

private:
    Bytes& out;
};

}  // namespace

void encodeActions(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, Bytes& out,
                   std::size_t minTargetCopy) {
    Writer writer(out);
    MatchChains sourceChains(source);
    sourceChains.insertAll();
    MatchChains targetChains(target);
    const std::size_t n = target.size();
    std::size_t literalStart = 0;
    std::size_t t = 0;
    while (t < n) {
        const std::uint8_t* const key = target.data() + t;
        const std::size_t left = n - t;
        Choice best;
        const auto weigh = [&](Action kind, std::size_t from, std::size_t length, std::uint64_t cost) {
            const std::int64_t saving = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(cost);
            if (saving > best.saving) best = {kind, from, length, saving};
        };
        if (t < source.size()) {
            const std::size_t length = commonLength(source.data() + t, key, std::min(left, source.size() - t));
            if (length >= kMinSourceRead)
                weigh(Action::SourceRead, t, length, numberLength(std::uint64_t{length - 1} << 2));
        }
        const auto inSource = sourceChains.longest(key, left, source.size(), best.length);
        if (inSource.length != 0)
            weigh(Action::SourceCopy, inSource.from, inSource.length,
                  numberLength(std::uint64_t{inSource.length - 1} << 2) +
                      numberLength(signedNumber(inSource.from, writer.sourceCursor)));
        const auto inTarget = targetChains.longest(key, left, t, best.length);
        if (inTarget.length != 0 && inTarget.length >= minTargetCopy)
            weigh(Action::TargetCopy, inTarget.from, inTarget.length,
                  numberLength(std::uint64_t{inTarget.length - 1} << 2) +
                      numberLength(signedNumber(inTarget.from, writer.targetCursor)));
        if (best.length == 0) {
            targetChains.insert(t);
            ++t;
            continue;
        }
        writer.literal(target.subspan(literalStart, t - literalStart));
        if (best.kind == Action::SourceRead)
            writer.action(Action::SourceRead, best.length);
        else
            writer.copy(best.kind, best.from, best.length);
        for (std::size_t k = 0; k < best.length; ++k) targetChains.insert(t + k);
        t += best.length;
        literalStart = t;
    }
    writer.literal(target.subspan(literalStart, n - literalStart));
}

}  // namespace patch
