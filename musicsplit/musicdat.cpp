#include "musicdat.h"

#include <cstdio>

#include "archivefile.h"
#include "host/console.h"
#include "host/files.h"

namespace musicdat {

using namespace musicsplit;

namespace {

constexpr int kMaxFiles = 99;  // MUSIC00.MLD to MUSIC98.MLD

static_assert(tableTotal(musicSizes24272) == 24272);
static_assert(tableTotal(musicSizes37114) == 37114);

// The larger archive: a larger file is none, and is never read.
constexpr std::uint64_t kLargestArchive = tableTotal(musicSizes37114);

}  // namespace

SizeTable musicTableFor(long size) {
    if (size == tableTotal(musicSizes24272)) return musicSizes24272;
    if (size == tableTotal(musicSizes37114)) return musicSizes37114;
    return {};
}

bool splitMusicDat(std::span<const std::uint8_t> archive) {
    const long size = static_cast<long>(archive.size());
    const SizeTable table = musicTableFor(size);
    if (table.empty()) return false;
    std::printf("rsize = %d\n", static_cast<int>(size));

    // Each table covers its archive exactly, so every segment lies inside.
    std::size_t p = 0;
    for (int n = 0; n < kMaxFiles && table[n] != 0; ++n) {
        const std::string name = pieceName(SizeTableArchive::MusicDat, static_cast<std::size_t>(n));
        const auto length = static_cast<std::size_t>(table[n]);
        if (!writeSegmentFile(name.c_str(), archive.data() + p, length)) {
            std::printf("error\n");
            break;
        }
        p += length;
    }
    return true;
}

int run() {
    host::prepareConsole();
    // A folder, a named pipe or a device of that name is no archive, nor is
    // a file of a size that no table has. A read that ends early would leave
    // segments without their bytes: the archive counts as unreadable, and
    // nothing is written.
    const host::WholeFile archive = host::readWholeFile(kMusicDatName, {.limit = kLargestArchive});
    if (!archive.read() || musicTableFor(static_cast<long>(archive.bytes.size())).empty()) return -1;
    splitMusicDat(archive.bytes);
    return 0;
}

}  // namespace musicdat
