#include "musicdat.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "archivefile.h"
#include "host/console.h"
#include "host/files.h"

namespace musicdat {

using namespace musicsplit;

namespace {

constexpr int kMaxFiles = 99;  // MUSIC00.MLD to MUSIC98.MLD

static_assert(tableTotal(musicSizes24272) == 24272);
static_assert(tableTotal(musicSizes37114) == 37114);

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
    // A folder, a named pipe or a device of that name is no archive.
    std::optional<host::File> in = host::openInput(kMusicDatName);
    if (!in) return -1;
    const long size = archiveSize(*in);
    if (size < 0 || musicTableFor(size).empty()) return -1;
    std::vector<std::uint8_t> archive(static_cast<std::size_t>(size));
    const std::size_t got = readArchive(*in, archive.data(), archive.size());
    in->close();
    // A read that ends early would leave segments without their bytes: the
    // archive counts as unreadable, and nothing is written.
    if (got != archive.size()) return -1;
    splitMusicDat(archive);
    return 0;
}

}  // namespace musicdat
