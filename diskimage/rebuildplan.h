// What rebuild writes into a copy of the image: from the manifest, the
// files that changed, the current directories and where the reader finds
// each sector, either one refusal or every write.
//
// Rules:
// - A changed file is written into its own sectors from its first on,
//   padded with zeros to the end of its last sector (data disk: 512 bytes)
//   or block (program disk: 256 bytes). Its entry then ends where the new
//   size needs: a data entry's endSector (startSector - 1 for an empty
//   file), a program entry's blockCount (1 to 256 blocks; an empty file is
//   refused).
// - A data file longer than its sectors is refused, naming the sectors it
//   needs and holds and what to do; with relocate it moves to the lowest
//   run of free sectors on its disk (inside its 1,440 logical sectors,
//   present and whole in the image, none of sectors 0 to 9, and free: no
//   entry of its disk covers the sector, and no byte of it is one that an
//   entry or the first ten sectors of any disk read, since the disks of a
//   file may share its bytes), or is refused when there is none.
//   Program-disk spans are fixed: a longer file is always refused.
// - A changed file whose entry's sectors (blocks) are not all present and
//   whole is refused, naming the file and those sectors: all of the
//   entry's, not only those its new bytes need, since the entry would
//   otherwise end before them. A file that moves needs only its new ones.
// - Nothing else changes: a write that would change the bytes of an entry
//   that did not change is refused, naming both (the two must be edited
//   alike); a write of the bytes already there is no change. Two changed
//   files sharing sectors must agree on them, and a file holding the
//   directory must agree with the directory as it will be. Only the
//   directory entries that change are written.
// - The manifest must tell the directories as they are.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "expected.h"
#include "imagebytes.h"
#include "listing.h"
#include "sectorlocator.h"
#include "stretches.h"

namespace ardane {

using Bytes = std::vector<std::uint8_t>;

struct ImageWrite {
    std::uint64_t offset = 0;  // in the image file
    Bytes bytes;

    friend bool operator==(const ImageWrite&, const ImageWrite&) = default;
};

struct PlannedFile {
    std::string file;
    int disk = 0;
    int index = 0;
    std::uint32_t size = 0;  // bytes of the new file
    bool relocated = false;
    std::variant<DataFields, ProgramFields> fields;  // the entry as it will be

    friend bool operator==(const PlannedFile&, const PlannedFile&) = default;
};

struct RebuildPlan {
    std::vector<ImageWrite> writes;       // by offset
    std::map<int, Bytes> directories;     // the new directory of every disk whose directory changes
    std::vector<PlannedFile> files;       // every changed file, in the manifest's order

    friend bool operator==(const RebuildPlan&, const RebuildPlan&) = default;
};

struct RebuildOptions {
    bool relocate = false;
    // A changed data file that must start at the given logical sector, by
    // its manifest `file` (a patch's recorded place): every sector it then
    // covers beyond its own must be free as relocate finds free sectors,
    // or it is refused.
    const std::map<std::string, std::uint16_t>* startSectors = nullptr;
};

// The new image: the source's bytes with the plan's writes over them,
// never copied whole. Writes that meet hold the same bytes where they meet
// (the planner refuses others), so their order does not count.
class PatchedImage {
public:
    PatchedImage(std::span<const std::uint8_t> source, const std::vector<ImageWrite>& writes);

    std::uint64_t size() const { return source.size(); }
    // All of it, in order: stretches of the source and of the writes.
    const Stretches& whole() const { return parts; }
    // The bytes of `pieces`, one after another, cut where the image ends.
    Stretches at(const std::vector<Piece>& pieces) const;

private:
    std::span<const std::uint8_t> source;
    Stretches parts;
    std::vector<std::uint64_t> starts;  // where each of `parts` starts in the image
};

// The largest file rebuild can ever write for a layout: all the sectors a
// reader can reach on a data disk (164 tracks of 9 x 512 bytes), or 256
// blocks. A caller refuses a larger file before it reads it.
std::uint64_t largestRebuiltFile(Layout layout);

// `changed`: the new bytes of each changed file, by its manifest `file`.
// `directories`: each disk's directory bytes as the reader gives them now
// (data disks: up to 2,048 bytes, fewer when cut short; the program disk:
// 1,024), by disk index.
// `source`: the image file the locator's places lie in, read where a write
// meets an unchanged entry's bytes (or given in memory).
Expected<RebuildPlan> planRebuild(const Listing& manifest, const std::map<std::string, Bytes>& changed,
                                  const std::map<int, Bytes>& directories, const SectorLocator& locator,
                                  const ImageBytes& source, RebuildOptions options = {});
Expected<RebuildPlan> planRebuild(const Listing& manifest, const std::map<std::string, Bytes>& changed,
                                  const std::map<int, Bytes>& directories, const SectorLocator& locator,
                                  std::span<const std::uint8_t> source, RebuildOptions options = {});

// Nothing when `manifest` tells the image as `found` does, its listing by
// the kit's readers with every digest: the image's size and digests, the
// same disks, and on each the same entries with every field the same
// (`image.path` aside, which says where the image was). Else the first
// field that differs, named as readListing names it:
// "disks[0].entries[3].crc32 is 00000000, and the image gives 2d61c252".
// Without `digests`, the digests of the image and of its entries are not
// held against each other (`found` may leave them empty).
std::optional<std::string> manifestMismatch(const Listing& manifest, const Listing& found, bool digests = true);

// Where a relocated data file went, for the report: "logical sectors
// 300-305" ("logical sector 300").
std::string dataSectorsText(const DataFields& fields);

}  // namespace ardane
