// The raw disk image source together with progdisk's directory and spans.
// The first input byte chooses the image's size: bits 0-1 the geometry row
// (327,680, 1,025,024, 1,182,720 or 1,261,568 bytes), bit 2 one byte less
// (a size of no geometry). The other bytes are the image from its start,
// padded with zeros to that size, stored as "disk.img" (a raw dump).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "progdiskrun.h"
#include "sectorsource.h"

namespace {

constexpr std::size_t kFileSizeLimit = 2 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("progdisk-raw");
    (void)ready;
    if (size == 0) return 0;
    const RawGeometry& row = kRawGeometries[data[0] & 3];
    const bool offSize = (data[0] & 4) != 0;
    std::vector<std::uint8_t> image(data + 1, data + size);
    image.resize(row.imageSize() - (offSize ? 1 : 0), 0);
    const int exitCode =
        fuzzing::runProgDisk(scratch, fuzzing::ImageKind::Raw, "disk.img", image.data(), image.size());
    // Only a dump of known size opens, and only one of 1024-byte sectors
    // holds the directory sector in full.
    const int expected = !offSize && row.sectorBytes() == 1024 ? 0 : 1;
    if (exitCode != expected) fuzzing::finding("the exit code does not follow the image's size");
    return 0;
}
