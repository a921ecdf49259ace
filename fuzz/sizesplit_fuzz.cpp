// The size-table splitters: musicdat and mdtsplit run as the programs run,
// in a scratch folder holding the archive under its fixed name. The first
// input byte chooses the archive, the rest are its bytes:
//   0  MUSIC.DAT as it stands (any size; most are refused)
//   1  MUSIC.DAT cut or padded with zeros to 24272 bytes (37114 when the
//      second byte is odd), the sizes that have a table
//   2  MDT
//   3  MDT.DAT
// What the splitter wrote is removed again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"
#include "mdtsplit.h"
#include "musicdat.h"
#include "sizetables.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

std::int32_t largest(musicsplit::SizeTable table) { return *std::max_element(table.begin(), table.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("sizesplit");
    (void)ready;
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    std::vector<std::uint8_t> archive(data + 1, data + size);
    scratch.enter();
    int exitCode = 0;
    std::int32_t longest = 0;
    if (mode <= 1) {
        if (mode == 1) archive.resize(archive.size() > 0 && archive[0] % 2 ? 37114 : 24272, 0);
        scratch.put("MUSIC.DAT", archive.data(), archive.size());
        exitCode = musicsplit::runMusicDat();
        const bool accepted = !musicsplit::musicTableFor(static_cast<long>(archive.size())).empty();
        if (exitCode != (accepted ? 0 : -1)) fuzzing::finding("musicdat's exit code does not follow the size");
        longest = largest(musicsplit::musicSizes37114);
    } else {
        scratch.put(mode == 2 ? "MDT" : "MDT.DAT", archive.data(), archive.size());
        exitCode = musicsplit::runMdtSplit();
        if (exitCode != 0) fuzzing::finding("mdtsplit refused an archive it could open");
        longest = mode == 2 ? largest(musicsplit::mdtSizes) : largest(musicsplit::mdtDatSizes);
    }
    // The archive itself and segments no longer than their table's entries.
    scratch.expectOnlyFiles(std::max<std::size_t>(archive.size(), static_cast<std::size_t>(longest)));
    scratch.clear();
    scratch.leave();
    return 0;
}
