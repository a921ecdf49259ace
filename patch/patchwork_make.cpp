// A file-level patch made between two listed images: a record for each
// entry whose bytes or place changed, every other difference refused and
// named, and the patch held to the edited image by applying it to the
// original in memory.
#include <algorithm>
#include <string>
#include <utility>

#include "d88format.h"
#include "filedelta.h"
#include "patchwork_plan.h"

namespace ardane::patchwork {

namespace {

// Where the stretches' bytes first differ from `bytes`, the shorter's end
// where one is a start of the other; nothing where they are the same.
std::optional<std::uint64_t> firstDifference(const Stretches& stretches, std::span<const std::uint8_t> bytes) {
    // Counts the bytes found equal so far, across all stretches. It does not pass bytes.size(), so
    // the subtraction below cannot wrap.
    std::uint64_t at = 0;
    for (const auto& part : stretches) {
        const std::size_t n = std::min<std::uint64_t>(part.size(), bytes.size() - at);
        const auto differ = std::mismatch(part.begin(), part.begin() + n, bytes.begin() + at);
        if (differ.first != part.begin() + n) return at + static_cast<std::uint64_t>(differ.first - part.begin());
        at += n;
        // `bytes` ended inside this stretch. Stretches of 4 and 6 bytes against 7 equal bytes
        // compare 4, then 3, and return 7.
        if (n < part.size()) return at;
    }
    // Every stretch matched in full, so anything left in `bytes` is surplus and begins at `at`.
    return at == bytes.size() ? std::nullopt : std::optional<std::uint64_t>(at);
}

// Where byte `at` of an image lies, told for a D88 file: a disk's header, a
// sector's header or data, or outside every track.
std::string placeInImage(std::span<const std::uint8_t> image, std::uint64_t at) {
    // A D88 file may hold several disks one behind the other; `start` is where the current one
    // begins, found by adding up the sizes in the headers.
    std::uint64_t start = 0;
    for (int disk = 0; start + d88::kDiskHeaderSize <= image.size(); ++disk) {
        const d88::DiskHeader header = d88::parseDiskHeader(image.data() + start);
        const std::uint64_t size = header.diskSize;
        // A size below the header's own cannot be right, and a size of 0 would keep the loop on
        // the same disk for good. A size past the end of the image would let the walk below read
        // outside it. Either way the answer falls back to the plain byte offset.
        if (size < d88::kDiskHeaderSize || size > image.size() - start) break;
        if (at < start + size) {
            const std::uint64_t inside = at - start;
            const std::string named = "disk " + std::to_string(disk);
            if (inside < d88::kDiskHeaderSize) return "the header of " + named;
            for (int track = 0; track < d88::kTrackCount; ++track) {
                const std::uint64_t offset = header.trackOffsets[static_cast<std::size_t>(track)];
                // D88 gives a track that is not there the offset 0, which this skips along with
                // offsets that point into the header or past the disk.
                if (offset < d88::kDiskHeaderSize || offset >= size) continue;
                std::uint64_t p = start + offset;
                const std::uint64_t end = start + size;
                // The condition makes sure a whole sector header lies within the disk before its
                // fields are read. Each round moves on by at least one header, so the walk ends
                // even over damaged data.
                for (unsigned s = 0; p + d88::kSectorHeaderSize <= end; ++s) {
                    const std::uint8_t* sectorHeader = image.data() + p;
                    const unsigned count = kit::le16(sectorHeader + d88::kSectorCountOffset);
                    const std::uint64_t data = kit::le16(sectorHeader + d88::kDataSizeOffset);
                    // The count of sectors in the track is repeated in each sector's header, so it
                    // is read afresh each time. With a count of 16, `s` runs from 0 to 15 and the
                    // walk stops at the seventeenth.
                    if (s >= count) break;
                    // The sector is named by the number in its header, not by its position `s`, as
                    // sectors need not lie in numeric order.
                    const std::string sector = named + " track " + std::to_string(track) + " sector " +
                                               std::to_string(sectorHeader[d88::kSectorR]);
                    if (at < p + d88::kSectorHeaderSize) return "the sector header of " + sector;
                    if (at < p + d88::kSectorHeaderSize + data)
                        return sector + ", byte " + std::to_string(at - p - d88::kSectorHeaderSize);
                    p += d88::kSectorHeaderSize + data;
                }
            }
            return named + ", outside its tracks";
        }
        start += size;
    }
    return "byte " + std::to_string(at) + " of the file";
}

// Every difference of `edited` from `original` that a patch carries: a
// record for each entry whose bytes or place changed. A difference of
// another kind is refused, named.
Expected<std::vector<patch::FileRecord>> recordsBetween(const ListedImage& original, const ListedImage& edited,
                                                        const std::string& editedName, const Tools& tools) {
    // Entries are matched below by disk and entry number, which only means something when both
    // images are read in the same layout.
    if (original.layout() != edited.layout())
        return Failure{editedName + " is read as " + std::string(layoutName(edited.layout())) + " disks and " +
                       original.name() + " as " + std::string(layoutName(original.layout())) +
                       " disks; a patch carries changes to the same disks"};
    // Whole disks are compared before entries, so a removed disk is reported as one and not as the
    // loss of its first file.
    for (const int disk : original.disks())
        if (!edited.disks().count(disk))
            return Failure{"disk " + std::to_string(disk) + " is not in " + editedName + "; a patch cannot carry a disk removed"};
    for (const int disk : edited.disks())
        if (!original.disks().count(disk))
            return Failure{"disk " + std::to_string(disk) + " of " + editedName + " is not in " + original.name() +
                           "; a patch cannot carry a disk added"};
    std::vector<patch::FileRecord> records;
    // New entries have to be looked for from the edited side, as the main loop below walks the
    // original's entries and would not meet them.
    for (const auto& [key, found] : edited.entries()) {
        if (!original.entries().count(key))
            return Failure{"disk " + std::to_string(key.first) + " entry " + std::to_string(key.second) + " (" +
                           found.entry->file + ") is new in " + editedName +
                           "; a patch carries changes to the files there are, not new entries"};
    }
    for (const auto& [key, found] : original.entries()) {
        const auto at = edited.entries().find(key);
        const std::string label = "disk " + std::to_string(key.first) + " entry " + std::to_string(key.second) + " (" +
                                  found.entry->file + ")";
        if (at == edited.entries().end())
            return Failure{label + " is gone from " + editedName + "; a patch cannot carry an entry removed"};
        const ListedEntry& was = *found.entry;
        const ListedEntry& now = *at->second.entry;
        // The name is compared before the contents, so a rename is refused even where the file's
        // bytes stayed the same.
        if (nameBytesOf(was) != nameBytesOf(now))
            return Failure{label + " is named " + nameText(nameBytesOf(now)) + " in " + editedName +
                           "; a patch cannot carry a file renamed"};
        // Both the entry's fields and its bytes must be equal to pass over it. A file that moved
        // with its bytes unchanged still needs a record for its new place.
        if (was.fields == now.fields &&
            sameStretches(stretchesOf(original.bytes(), *found.pieces), stretchesOf(edited.bytes(), *at->second.pieces)))
            continue;
        const patch::Bytes before = gather(original.bytes(), *found.pieces);
        const patch::Bytes after = gather(edited.bytes(), *at->second.pieces);
        // This must come before the casts below: a size of -1 would turn into 4294967295 there.
        if (was.size < 0 || now.size < 0)
            return Failure{label + " has a negative size in one of the images; a patch cannot carry it"};
        // A delta made from a file with missing sectors would rest on bytes that are not the whole
        // file. Only changed entries get this far, so an untouched file with bad sectors does not
        // stop the patch.
        if (was.readable < static_cast<std::uint32_t>(was.size))
            return Failure{label + " changed, and its sectors are missing or short in " + original.name()};
        if (now.readable < static_cast<std::uint32_t>(now.size))
            return Failure{label + " changed, and its sectors are missing or short in " + editedName};
        patch::FileRecord record;
        record.disk = static_cast<std::uint16_t>(key.first);
        record.entry = static_cast<std::uint16_t>(key.second);
        record.name = nameBytesOf(was);
        record.before = placeOf(was);
        record.after = placeOf(now);
        // The original gets a full stamp, by which a target's file can be recognised, while the
        // edited file is held by its size and CRC32 alone.
        record.original = stampOf(tools, Stretches{std::span<const std::uint8_t>(before)});
        record.editedSize = after.size();
        record.editedCrc32 = tools.crc32(after);
        patch::Result<patch::Bytes> delta = patch::encodeFileDelta(before, after);
        if (!delta.ok()) return Failure{label + ": " + delta.error};
        record.delta = std::move(*delta.value);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

// Builds the records, stamps both images, then plans the patch over the original and compares the
// outcome with `editedBytes` byte for byte. Those bytes must be the ones `edited` was listed from,
// or the comparison says nothing about the records.
Expected<patch::FilePatch> filePatchBetween(const ListedImage& original, const ListedImage& edited,
                                            std::span<const std::uint8_t> editedBytes, const std::string& editedName,
                                            const std::string& title, const std::string& notes, const Tools& tools) {
    patch::FilePatch model;
    model.title = title;
    model.notes = notes;
    Expected<std::vector<patch::FileRecord>> records = recordsBetween(original, edited, editedName, tools);
    if (!records) return Failure{records.error()};
    model.files = std::move(records.value());
    // Each job fills a different member of `model`, so they do not get in each other's way if run
    // at once. They hold `model` by reference and must be finished before the plan is made from
    // it.
    const std::function<void()> stamps[] = {[&] { model.originalImage = stampOf(tools, Stretches{original.bytes()}); },
                                            [&] { model.editedImage = stampOf(tools, Stretches{editedBytes}); }};
    runJobs(tools, stamps);
    const Expected<FileApply> plan = planPatch(original, model, "the patch", tools);
    if (!plan) return Failure{plan.error()};
    const PatchedImage made = newImage(original, plan.value());
    // Sizes are compared first, so the byte comparison below only has to explain differences
    // within images of equal length.
    if (made.size() != editedBytes.size())
        return Failure{editedName + " is " + std::to_string(editedBytes.size()) + " bytes and " + original.name() + " " +
                       std::to_string(made.size()) +
                       ": a disk added, removed or resized, or bytes after the disks, cannot be carried; nothing was written"};
    // recordsBetween sees only files and their entries. A byte changed in a sector that no file
    // uses shows up here, because the patched original still holds the old value.
    if (const std::optional<std::uint64_t> differ = firstDifference(made.whole(), editedBytes)) {
        const std::uint64_t at = *differ;
        return Failure{editedName + " differs from " + original.name() + " at byte " + std::to_string(at) + " (" +
                       placeInImage(editedBytes, at) +
                       "), outside the game's files and their entries: a patch cannot carry it; nothing was written"};
    }
    // This comes last on purpose of the message: an image that differs only outside its files is
    // refused above with the place named. Without records, getting here means the two images are
    // identical.
    if (model.files.empty())
        return Failure{editedName + " holds the same files as " + original.name() + "; there is nothing to patch"};
    return model;
}

}  // namespace ardane::patchwork
