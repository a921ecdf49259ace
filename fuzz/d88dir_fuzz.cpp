// The D88 reader together with d88dir's directory walk. Each input is the
// image file: it is written into a scratch folder, the walk runs there as
// the program runs it (every disk, every entry, every file written into the
// current folder), and what it wrote is removed again.
#include <cstddef>
#include <cstdint>

#include "d88dir.h"
#include "d88image.h"
#include "fuzzsupport.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("d88dir");
    (void)ready;
    scratch.enter();
    scratch.put("image.d88", data, size);
    {
        D88Image image;  // one reader per run, as the program has
        DirectoryExtractor extractor(image);
        if (extractor.run("image.d88") != 0) fuzzing::finding("an image that exists failed to open");
    }
    // Every name was refused or written as a plain file of this folder.
    scratch.expectOnlyFiles(kFileSizeLimit);
    scratch.clear();
    scratch.leave();
    return 0;
}
