// The D88 disk image source together with progdisk's directory and spans:
// each input is the image file, named "disk.d88" so that it opens as a D88
// image (its first disk, one cached track, sectors found by R alone).
#include <cstddef>
#include <cstdint>

#include "progdiskrun.h"

namespace {

constexpr std::size_t kFileSizeLimit = 2 << 20;
constexpr std::size_t kHeaderSize = 688;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("progdisk-d88");
    (void)ready;
    const int exitCode = fuzzing::runProgDisk(scratch, fuzzing::ImageKind::D88, "disk.d88", data, size);
    if (size < kHeaderSize && exitCode != 1) fuzzing::finding("a D88 file shorter than its header opened");
    return 0;
}
