// offsplit's splitting of one file. Each input is an archive: it is written
// into a scratch folder as "a.bin" and split there by the program's own
// splitFile, segment files and all; a failure ends the work on the archive
// as in the program. What it wrote is removed again.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "offsplit.h"
#include "splitfailure.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("offsplit");
    (void)ready;
    scratch.enter();
    scratch.put("a.bin", data, size);
    try {
        offsplit::splitFile("a.bin");
    } catch (const offsplit::SplitFailure&) {
        // The program prints the failure and goes on with the next archive.
    }
    // Every segment is a stretch of the archive, written beside it.
    scratch.expectOnlyFiles(size);
    scratch.clear();
    scratch.leave();
    return 0;
}
