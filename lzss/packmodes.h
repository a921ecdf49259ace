// The packer's two parses, behind LzssPacker; tests call Fast's with small
// spans, which force commits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lzsspacker.h"
#include "streamwriter.h"

namespace lzss::packing {

// Calls the packer's progress hook once a whole step of data more is done,
// and at the end.
class ProgressSteps {
public:
    ProgressSteps(const LzssPacker::Progress& hook, std::uint64_t total) : hook(hook), total(total) {}
    // `done` grows from call to call.
    void reached(std::uint64_t done) {
        if (done < next) return;
        next = (done / LzssPacker::kProgressStep + 1) * LzssPacker::kProgressStep;
        if (hook && done < total) hook(done, total);
    }
    void end() {
        if (hook) hook(total, total);
    }

private:
    const LzssPacker::Progress& hook;
    std::uint64_t total;
    std::uint64_t next = LzssPacker::kProgressStep;
};

// Each writes the stream of non-empty `data` to `out`.
// Smallest: the least stream, among those of a multiple of eight items when
// `wholeGroup` and one exists. Returns the most positions its ways stayed
// apart over.
std::uint64_t packSmallest(std::span<const std::uint8_t> data, StreamWriter& out, ProgressSteps& steps,
                           bool wholeGroup);
// Fast: returns the count of forced commits. `span` is the number of
// searched positions that the parse keeps, a power of two from 4.
std::uint64_t packFast(std::span<const std::uint8_t> data, StreamWriter& out, ProgressSteps& steps, std::size_t span);

// What splitting pairs of a finished stream of `data` changed.
struct Splits {
    bool done = false;  // the stream holds a multiple of eight items
    std::int64_t literals = 0;
    std::int64_t pairs = 0;
};
// Makes the `items` of `stream` a multiple of eight at the fewest bits
// that cutting pairs short gives: a pair of L bytes made a shorter pair and
// literals (9 bits an item more), or L literals (L - 1 items for 9L - 17
// bits). The pairs cut are the latest of their lengths, and the stream is
// written again from the group of the first one on. Not done, the stream
// as it was, when its pairs cannot give as many items.
Splits splitToWholeGroups(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& stream,
                          std::uint64_t items);

}  // namespace lzss::packing
