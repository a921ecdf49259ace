// The size-table splitters: musicdat and mdtsplit run as the programs run,
// in a scratch folder holding the archive under its fixed name. The first
// input byte chooses the archive, the rest are its bytes:
//   0  MUSIC.DAT as it stands (any size; most are refused)
//   1  MUSIC.DAT cut or padded with zeros to 24272 bytes (37114 when the
//      second byte is odd), the sizes that have a table
//   2  MDT
//   3  MDT.DAT
// The segment files are held against the table cut step by step: the
// segments back to back from offset 0, musicdat's only for the two sizes
// that have a table; mdtsplit's as far as the archive goes, the segment
// that crosses its end cut there and the last. What the splitter wrote is
// removed again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "mdtsplit.h"
#include "musicdat.h"
#include "sizetables.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

std::int32_t largest(musicsplit::SizeTable table) { return *std::max_element(table.begin(), table.end()); }

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// The segments of `table` from the archive's start, named by `format`; a
// segment that crosses the end is cut there and ends the run.
Files referenceCut(const std::vector<std::uint8_t>& archive, musicsplit::SizeTable table, const char* format) {
    Files files;
    std::size_t at = 0;
    for (std::size_t n = 0; n < table.size() && table[n] != 0 && at < archive.size(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, format, static_cast<int>(n));
        const std::size_t end = std::min(archive.size(), at + static_cast<std::size_t>(table[n]));
        files[name].assign(archive.begin() + static_cast<std::ptrdiff_t>(at),
                           archive.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return files;
}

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
    std::string archiveName;
    Files expected;
    if (mode <= 1) {
        if (mode == 1) archive.resize(archive.size() > 0 && archive[0] % 2 ? 37114 : 24272, 0);
        archiveName = "MUSIC.DAT";
        scratch.put(archiveName, archive.data(), archive.size());
        exitCode = musicdat::run();
        const musicsplit::SizeTable table = musicdat::musicTableFor(static_cast<long>(archive.size()));
        const bool accepted = !table.empty();
        if (accepted) expected = referenceCut(archive, table, "MUSIC%02d.MLD");
        if (exitCode != (accepted ? 0 : -1)) fuzzing::finding("musicdat's exit code does not follow the size");
        longest = largest(musicsplit::musicSizes37114);
    } else {
        archiveName = mode == 2 ? "MDT" : "MDT.DAT";
        scratch.put(archiveName, archive.data(), archive.size());
        exitCode = mdtsplit::run();
        if (mode == 2) expected = referenceCut(archive, musicsplit::mdtSizes, "mdt.%03d");
        else expected = referenceCut(archive, musicsplit::mdtDatSizes, "mdt.%03d");
        if (exitCode != 0) fuzzing::finding("mdtsplit refused an archive it could open");
        longest = mode == 2 ? largest(musicsplit::mdtSizes) : largest(musicsplit::mdtDatSizes);
    }
    // The archive itself and segments no longer than their table's entries.
    scratch.expectOnlyFiles(std::max<std::size_t>(archive.size(), static_cast<std::size_t>(longest)));
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (name != archiveName) files[name] = fuzzing::readWhole(entry.path());
    }
    if (files != expected) fuzzing::finding("the segment files differ from the table's");
    scratch.clear();
    scratch.leave();
    return 0;
}
