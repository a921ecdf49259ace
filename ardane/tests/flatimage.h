// Images as flat buffers with a locator over them, and the manifest a
// listing of them gives: the way list and extract will put the pieces
// together, with a fake in place of the kit's readers.
#pragma once

#include <set>

#include "datadirectory.h"
#include "datadisk.h"
#include "disk/hostnames.h"
#include "fakelocator.h"
#include "listing.h"
#include "programdirectory.h"
#include "shell/hashes.h"
#include "progdisk_builder.h"
#include "rebuildplan.h"

namespace ardanetest {

// Data disks of 1,440 logical sectors of 512 bytes, each stored with a
// 16-byte gap before it (standing in for its header), disk after disk, in
// a scrambled order inside each disk. Every sector starts as a pattern of
// its own; files and the directory are placed from the layout.
struct FlatDataImage {
    fixtures::Bytes bytes;
    FakeLocator locator;
    int disks = 0;

    std::uint64_t offsetOf(int disk, int logical) const {
        const int slot = (logical * 7) % ardane::datadisk::kLogicalSectors;  // 7 and 1440 share no factor
        return 64 + std::uint64_t(disk) * ardane::datadisk::kLogicalSectors * 528 + std::uint64_t(slot) * 528 + 16;
    }
};

inline FlatDataImage flatDataImage(const std::vector<std::vector<fixtures::DataDiskFile>>& disks) {
    using namespace ardane::datadisk;
    FlatDataImage image;
    image.disks = static_cast<int>(disks.size());
    image.bytes.assign(64 + disks.size() * kLogicalSectors * 528, 0xA5);
    for (int d = 0; d < image.disks; ++d) {
        for (int s = 0; s < kLogicalSectors; ++s) {
            const std::uint64_t at = image.offsetOf(d, s);
            for (int k = 0; k < kSectorSize; ++k) image.bytes[at + k] = static_cast<std::uint8_t>(d * 31 + s * 7 + k);
            image.locator.data[{d, s}] = {at, kSectorSize};
        }
        const auto place = [&](int start, const fixtures::Bytes& content) {
            for (std::size_t k = 0; k < content.size(); ++k) {
                const int s = start + static_cast<int>(k / kSectorSize);
                if (s >= kLogicalSectors) break;
                image.bytes[image.offsetOf(d, s) + k % kSectorSize] = content[k];
            }
        };
        for (const fixtures::DataDiskFile& f : disks[d])
            if (!f.name.empty()) place(f.startSector, f.contents);
        place(kDirectorySector, fixtures::dataDirectory(disks[d]));
    }
    return image;
}

// The directory bytes of each disk as the reader gives them.
inline std::map<int, ardane::Bytes> dataDirectories(const fixtures::Bytes& image, const FakeLocator& locator, int disks) {
    std::map<int, ardane::Bytes> directories;
    for (int d = 0; d < disks; ++d) {
        ardane::DataEntry all;
        all.nameBytes = {'D', 'I', 'R', ' '};
        all.startSector = ardane::datadisk::kDirectorySector;
        all.endSector = ardane::datadisk::kDirectorySector + 3;
        directories[d] = gather(image, readablePieces(all, d, locator));
    }
    return directories;
}

inline ardane::Digests digestsOf(const fixtures::Bytes& bytes) { return ardane::digestsOf(bytes).value(); }

// The manifest of data disks, as list and extract make it.
inline ardane::Listing dataListing(const fixtures::Bytes& image, const FakeLocator& locator, int disks) {
    using namespace ardane;
    Listing listing;
    listing.image = {"flat.d88", image.size(), digestsOf(image)};
    listing.layout = Layout::Data;
    for (const auto& [d, directory] : dataDirectories(image, locator, disks)) {
        const std::vector<DataEntry> entries = dataEntries(directory);
        std::vector<std::string> formed;
        for (const DataEntry& e : entries) formed.push_back(e.formedName());
        const std::vector<std::string> files = dataEntryFiles(d, formed);
        auto overlaps = dataOverlaps(entries);
        ListedDisk disk{d, {}};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const DataEntry& e = entries[i];
            const fixtures::Bytes bytes = gather(image, readablePieces(e, d, locator));
            disk.entries.push_back({e.index, readableName(e.formedName()), e.size(), static_cast<std::uint32_t>(bytes.size()),
                                    digestsOf(bytes), files[i], overlaps[e.index],
                                    DataFields{e.nameBytes, e.startSector, e.endSector}});
        }
        listing.disks.push_back(std::move(disk));
    }
    return listing;
}

// The program disk as a raw dump: sectors where a raw image holds them.
inline FakeLocator rawProgramLocator() {
    FakeLocator locator;
    for (std::uint32_t t = 0; t < ardane::programdisk::kTrackCount; ++t)
        for (std::uint32_t s = 1; s <= ardane::programdisk::kSectorsPerTrack; ++s)
            locator.program[{t, s}] = {(t * 8 + s - 1) * 1024ull, 1024};
    return locator;
}

inline ardane::Bytes programDirectory(const fixtures::Bytes& image, const FakeLocator& locator) {
    const auto sector = locator.programSector(0, 8);
    return ardane::Bytes(image.begin() + sector->offset, image.begin() + sector->offset + 1024);
}

inline ardane::Listing programListing(const fixtures::Bytes& image, const FakeLocator& locator) {
    using namespace ardane;
    Listing listing;
    listing.image = {"PROGRAM.dsk", image.size(), digestsOf(image)};
    listing.layout = Layout::Program;
    const Bytes directory = programDirectory(image, locator);
    const std::vector<ProgramEntry> entries = programEntries(std::span<const std::uint8_t, 1024>(directory.data(), 1024));
    auto overlaps = programOverlaps(entries);
    ListedDisk disk{0, {}};
    for (const ProgramEntry& e : entries) {
        const fixtures::Bytes bytes = gather(image, readablePieces(e, locator));
        disk.entries.push_back({e.index, programEntryFileName(e.index), e.size(), static_cast<std::uint32_t>(bytes.size()),
                                digestsOf(bytes), programEntryFile(e.index), overlaps[e.index],
                                ProgramFields{e.startAddress, e.blockCount}});
    }
    listing.disks.push_back(std::move(disk));
    return listing;
}

}  // namespace ardanetest
