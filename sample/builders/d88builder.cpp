/*
 * Lays out each disk by appending to a buffer of its own, so offsets and sizes are read off the
 * buffer as it grows. They count from that disk's header, which lets finished disks be joined
 * without adjusting them. Values set by the caller replace the computed fields but leave the
 * layout of the bytes alone.
 */
#include "d88builder.h"

#include <algorithm>

#include "bytes.h"

namespace fixtures {

D88Sector makeSector(int c, int h, int r, int n, std::uint8_t fill) {
    // The size code doubles 128 bytes n times: n = 2 gives 512.
    return makeSector(c, h, r, n, Bytes(static_cast<std::size_t>(128) << n, fill));
}

D88Sector makeSector(int c, int h, int r, int n, Bytes data) {
    D88Sector s;
    s.c = static_cast<std::uint8_t>(c);
    s.h = static_cast<std::uint8_t>(h);
    s.r = static_cast<std::uint8_t>(r);
    s.n = static_cast<std::uint8_t>(n);
    s.data = std::move(data);
    return s;
}

Bytes buildD88Disk(const D88Disk& disk) {
    Bytes out(kD88HeaderSize, 0);
    std::copy_n(disk.name.begin(), std::min<std::size_t>(disk.name.size(), 17), out.begin());
    for (const auto& [index, track] : disk.tracks) {
        // Must come before the track's sectors are appended, while the size is still the track's
        // start: 688 for the first one. Indexes absent from the map keep offset 0.
        kit::putLe32(&out[0x20 + 4 * index], static_cast<std::uint32_t>(out.size()));
        for (const auto& s : track.sectors) {
            std::uint8_t header[kD88SectorHeaderSize] = {};
            header[0] = s.c;
            header[1] = s.h;
            header[2] = s.r;
            header[3] = s.n;
            kit::putLe16(header + 4, s.sectorCount.value_or(static_cast<std::uint16_t>(track.sectors.size())));
            header[6] = s.density;
            header[7] = s.deletedMark;
            header[8] = s.status;
            kit::putLe16(header + 0x0E, s.dataSize.value_or(static_cast<std::uint16_t>(s.data.size())));
            out.insert(out.end(), header, header + kD88SectorHeaderSize);
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    out.insert(out.end(), disk.tail.begin(), disk.tail.end());
    // Follows the track loop so that an override wins over the computed offset.
    for (const auto& [index, offset] : disk.offsetOverrides) kit::putLe32(&out[0x20 + 4 * index], offset);
    // Comes last so that the default size takes in the tail.
    kit::putLe32(&out[0x1C], disk.diskSize.value_or(static_cast<std::uint32_t>(out.size())));
    return out;
}

Bytes buildD88(const std::vector<D88Disk>& disks) {
    Bytes out;
    for (const auto& d : disks) {
        Bytes one = buildD88Disk(d);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

}  // namespace fixtures
