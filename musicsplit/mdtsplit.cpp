#include "mdtsplit.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "archivefile.h"
#include "host/console.h"
#include "host/files.h"

namespace mdtsplit {

using namespace musicsplit;

namespace {

constexpr int kMaxFiles = 99;  // mdt.000 to mdt.098

static_assert(tableTotal(mdtSizes) == 21995);
static_assert(tableTotal(mdtDatSizes) == 47638);

}  // namespace

void splitMdt(long archiveSize, std::span<const std::uint8_t> data, SizeTable table) {
    std::printf("file size = %ld\n", archiveSize);
    if (archiveSize == 0) return;

    std::size_t p = 0;
    for (std::size_t n = 0; n < table.size() && n < kMaxFiles && table[n] > 0; ++n) {
        // The archive ended on a segment's boundary: nothing more to cut.
        if (p >= data.size()) break;
        const auto wanted = static_cast<std::size_t>(table[n]);
        const std::size_t length = std::min(wanted, data.size() - p);
        const std::string name = pieceName(SizeTableArchive::Mdt, n);
        if (!writeSegmentFile(name.c_str(), data.data() + p, length)) {
            std::printf("error\n");
            break;
        }
        std::printf("%s size=%4d\n", name.c_str(), static_cast<int>(length));
        if (length < wanted) {
            // The archive ends inside this segment: keep what is there, say so.
            std::printf("%s cut short: %d of %d bytes\n", name.c_str(), static_cast<int>(length),
                        static_cast<int>(wanted));
            break;
        }
        p += length;
    }
}

int run() {
    host::prepareConsole();
    // Bytes behind the table's total are never written, so they need not be
    // held; an archive of any size costs no more memory than its table.
    const auto upToTable = [](SizeTable table) {
        return host::WholeFileOptions{.limit = static_cast<std::uint64_t>(tableTotal(table)), .cutAtLimit = true};
    };
    SizeTable table = mdtSizes;
    host::WholeFile archive = host::readWholeFile(kMdtName, upToTable(table));
    // A folder, a named pipe or a device of that name counts as missing.
    if (archive.step == host::WholeFileStep::Open) {
        table = mdtDatSizes;
        archive = host::readWholeFile(kMdtDatName, upToTable(table));
    }
    // A read that ends early would leave segments without their bytes: the
    // archive counts as unreadable, and nothing is written.
    if (!archive.read() || archive.size > static_cast<std::uint64_t>(LONG_MAX)) return -1;
    splitMdt(static_cast<long>(archive.size), archive.bytes, table);
    return 0;
}

}  // namespace mdtsplit
