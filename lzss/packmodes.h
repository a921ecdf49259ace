// The packer's two parses, behind LzssPacker; tests call them with small
// spans, which force commits.
#pragma once

#include <cstdint>
#include <span>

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

// Each writes the stream of non-empty `data` to `out` and returns the count
// of forced commits. `span` is the number of positions that the parse keeps:
// for Smallest a power of two from 64, for Fast (searched positions) a
// power of two from 4.
std::uint64_t packSmallest(std::span<const std::uint8_t> data, StreamWriter& out, ProgressSteps& steps,
                           std::size_t span);
std::uint64_t packFast(std::span<const std::uint8_t> data, StreamWriter& out, ProgressSteps& steps, std::size_t span);

}  // namespace lzss::packing
