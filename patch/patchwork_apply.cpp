// A file-level patch applied over an image in memory: each record held to
// the image's entry, the edited files made from their deltas and handed
// to rebuild's planner with the places the records fix, the new image
// told apart from the edited one where the image is the original, and the
// new image held to the plan once it is listed again.
#include <algorithm>
#include <string>
#include <utility>

#include "extractbound.h"
#include "filedelta.h"
#include "patchwork_plan.h"

namespace ardane::patchwork {

// Indexes the listing by the pair of disk index and entry index, the key that holdRecord,
// planPatch and readBackProblem look records up with. The map holds pointers into `listed` and the
// object keeps a pointer to `locator`, so neither may be moved or destroyed while this object is
// in use.
ListedImage::ListedImage(std::string name, std::span<const std::uint8_t> bytes, const SectorLocator& locator,
                         int diskCount, const ImageListing& listed)
    : shown(std::move(name)), image(bytes), sectors(&locator), disksIndexed(diskCount), listing(&listed) {
    // The loop positions d and k pair a disk and entry with their pieces; the keys come from the
    // index fields instead, which need not equal those positions.
    for (std::size_t d = 0; d < listed.listing.disks.size(); ++d) {
        const ListedDisk& disk = listed.listing.disks[d];
        diskIndices.insert(disk.index);
        for (std::size_t k = 0; k < disk.entries.size(); ++k) {
            // An entry a bounded listing left without pieces reads as no bytes.
            static const std::vector<Piece> none;
            // Both levels are bounds-checked because the pieces may be shorter than the listing.
            // The fallback is static, so the stored pointer stays valid after the constructor
            // returns.
            const bool held = d < listed.pieces.size() && k < listed.pieces[d].size();
            byKey[{disk.index, disk.entries[k].index}] = {&disk.entries[k], held ? &listed.pieces[d][k] : &none};
        }
    }
}

// Identifies bytes without needing them contiguous where the caller supplies a stamp function. The
// fallback copies all stretches into one buffer, so for a whole image it costs that much memory
// again.
patch::Stamp stampOf(const Tools& tools, const Stretches& stretches) {
    if (tools.stamp) return tools.stamp(stretches);
    patch::Bytes all;
    all.reserve(totalSize(stretches));
    for (const auto& part : stretches) all.insert(all.end(), part.begin(), part.end());
    return {all.size(), tools.crc32(all), tools.sha1(all)};
}

// Jobs must not depend on each other's results or order, since `together` may run them at the same
// time. In the plain loop an exception leaves at once and later jobs don't run.
void runJobs(const Tools& tools, std::span<const std::function<void()>> jobs) {
    if (tools.together) return tools.together(jobs);
    for (const auto& job : jobs) job();
}

// Gives an entry the form a record's places have, so that the two can be compared with ==. A
// negative size becomes 0 before the cast; -1 would otherwise turn into 4294967295.
patch::Place placeOf(const ListedEntry& entry) {
    if (const auto* data = std::get_if<DataFields>(&entry.fields))
        return patch::DataPlace{data->startSector, data->endSector, static_cast<std::uint32_t>(std::max(entry.size, 0))};
    const auto& program = std::get<ProgramFields>(entry.fields);
    return patch::ProgramPlace{program.startAddress, program.blockCount};
}

// An entry without data fields has no name bytes, so a program record matches in holdRecord only
// when its own name is empty.
std::vector<std::uint8_t> nameBytesOf(const ListedEntry& entry) {
    if (const auto* data = std::get_if<DataFields>(&entry.fields)) return {data->nameBytes.begin(), data->nameBytes.end()};
    return {};
}

namespace {

std::size_t unitOf(Layout layout) { return layout == Layout::Data ? 512 : 256; }

// Rounds up to whole units and fills with zeros: with a unit of 512, 513 bytes become 1024, 512
// stay 512 and 0 stay 0.
patch::Bytes padded(patch::Bytes bytes, std::size_t unit) {
    bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
    return bytes;
}

// The place an entry takes for a file of `size` bytes from `start` on, as
// rebuild's planner writes it.
patch::Place placeFor(const patch::Place& start, std::uint64_t size) {
    if (const auto* data = std::get_if<patch::DataPlace>(&start)) {
        // 600 bytes from sector 10 need (600 + 511) / 512 = 2 sectors, giving start 10, end 11 and
        // size 1024. The end is inclusive, hence the - 1, and the size counts whole sectors, not
        // the bytes asked for.
        const std::uint64_t sectors = (size + 511) / 512;
        return patch::DataPlace{data->startSector, static_cast<std::uint16_t>(data->startSector + sectors - 1),
                                static_cast<std::uint32_t>(sectors * 512)};
    }
    const auto& program = std::get<patch::ProgramPlace>(start);
    // The cast turns 256 blocks into 0, which is how a full count is stored: 65536 bytes give 256,
    // kept as 0, while 257 bytes give 2.
    return patch::ProgramPlace{program.startAddress, static_cast<std::uint8_t>((size + 255) / 256)};
}

// Other is the state until a check succeeds, and it goes with a returned problem; Original and
// Edited go with no problem.
enum class Found { Original, Edited, Other };

// How the target's file for `record` differs from the patch's original,
// or nothing; `state` says whether it holds the original or the edit.
std::optional<std::string> holdRecord(const ListedImage& target, const patch::FileRecord& record, Found& state,
                                      patch::Bytes& bytes, const Tools& tools) {
    // Reset first so that each early return below leaves Other. The checks run from finding the
    // entry to hashing it, and the first that fails gives the message.
    state = Found::Other;
    const std::string label = recordLabel(record);
    if (!target.disks().count(record.disk)) return label + ": no such disk";
    const auto at = target.entries().find({record.disk, record.entry});
    if (at == target.entries().end()) return label + ": no such entry";
    const ListedEntry& entry = *at->second.entry;
    const std::vector<std::uint8_t> name = nameBytesOf(entry);
    if (name != record.name) return label + ": another name (" + nameText(name) + ")";
    // Must come before the bytes are gathered: a file with missing sectors would otherwise be
    // reported as having another size or other bytes, hiding the real cause.
    if (entry.readable < static_cast<std::uint64_t>(std::max(entry.size, 0)))
        return label + ": its sectors are missing or short (" + std::to_string(entry.readable) + " of " +
               std::to_string(entry.size) + " bytes readable)";
    const patch::Place place = placeOf(entry);
    bytes = gather(target.bytes(), *at->second.pieces);
    // Tested before the original's size, place and hash, because a file that already holds the
    // edit would usually fail those and be reported as foreign. Place, size and CRC32 must all
    // agree.
    if (place == record.after && bytes.size() == record.editedSize && tools.crc32(bytes) == record.editedCrc32) {
        state = Found::Edited;
        return std::nullopt;
    }
    if (bytes.size() != record.original.size)
        return label + ": another size (" + std::to_string(record.original.size) + " bytes expected, " +
               std::to_string(bytes.size()) + " found)";
    if (place != record.before)
        return label + ": another place (" + placeText(place) + ", the patch's " + placeText(record.before) + ")";
    // SHA-1 is computed only once size and place agree, so a file that differs in either is
    // refused without this hash.
    const patch::Sha1 sha1 = tools.sha1(bytes);
    if (sha1 != record.original.sha1)
        return label + ": other bytes (SHA-1 " + hexOf(record.original.sha1) + " expected, " + hexOf(sha1) + " found)";
    state = Found::Original;
    return std::nullopt;
}

// Nothing when the record's own fields fit the target and each other.
std::optional<std::string> recordProblem(const ListedImage& target, const patch::FileRecord& record,
                                         const std::string& patchName, std::set<std::pair<int, int>>& seen) {
    // A model read from a patch file always has places of one layout; one
    // built in memory may not.
    if (record.before.index() != record.after.index())
        return patchName + ": " + recordLabel(record) + ": the places before and after differ in layout";
    // The layouts of both places agree from here on, so `before` alone decides, and the std::get
    // calls on either place below cannot throw.
    const bool program = std::holds_alternative<patch::ProgramPlace>(record.before);
    if (program != (target.layout() == Layout::Program))
        return patchName + " is for " + (program ? "the program disk" : "data disks") + ", and " + target.name() +
               " is " + (program ? "an image of data disks" : "the program disk");
    // The caller keeps `seen` across all records. Two records for one entry would both be deltas
    // against the same original, and the later result would replace the earlier one in planPatch's
    // map.
    if (!seen.insert({record.disk, record.entry}).second) return patchName + ": " + recordLabel(record) + " is patched twice";
    const std::uint64_t limit = largestRebuiltFile(target.layout());
    if (record.editedSize > limit)
        return patchName + ": " + recordLabel(record) + " is to hold " + std::to_string(record.editedSize) +
               " bytes, more than a disk's file can (" + std::to_string(limit) + ")";
    // The place the record asks for must be the one its size fills.
    const patch::Place expected =
        record.editedSize == 0 && !program
            ? patch::Place{patch::DataPlace{
                  std::get<patch::DataPlace>(record.after).startSector,
                  static_cast<std::uint16_t>(std::get<patch::DataPlace>(record.after).startSector - 1), 0}}
            : placeFor(record.after, record.editedSize);
    // A program's start address may not change, nor the start sector of a data file that becomes
    // empty. A data file with bytes may start elsewhere; planPatch then hands its new start to the
    // planner.
    const bool startMoves =
        program ? std::get<patch::ProgramPlace>(record.after).startAddress !=
                      std::get<patch::ProgramPlace>(record.before).startAddress
                : record.editedSize == 0 && std::get<patch::DataPlace>(record.after).startSector !=
                                                std::get<patch::DataPlace>(record.before).startSector;
    // With 600 edited bytes and an `after` of start 10, end 12, size 1536, the expected place is
    // 10 to 11 with size 1024, so the record is refused.
    if (expected != record.after || startMoves)
        return patchName + ": " + recordLabel(record) + " is to take " + placeText(record.after) +
               ", which a file of " + std::to_string(record.editedSize) + " bytes does not fill";
    return std::nullopt;
}

}  // namespace

// Works in stages: hold all records to the target, bound the total size, apply the deltas, then
// plan the writes. The target's bytes aren't changed; the result holds pointers into `model` and
// into the target's listing, so both must outlive it.
Expected<FileApply> planPatch(const ListedImage& target, const patch::FilePatch& model, const std::string& patchName,
                              const Tools& tools) {
    const std::string& what = target.name();
    FileApply out;
    out.model = &model;
    std::vector<std::string> problems;
    // Runs parallel to model.files: holdRecord fills slot k with the target's current bytes, and
    // the delta of record k is later applied to them without gathering again.
    std::vector<patch::Bytes> originals(model.files.size());
    std::size_t edited = 0;
    std::set<std::pair<int, int>> seen;
    for (std::size_t k = 0; k < model.files.size(); ++k) {
        const patch::FileRecord& record = model.files[k];
        // A record that contradicts itself or the layout ends the work at once, while files that
        // differ from the original are collected so that one message names them all.
        if (auto problem = recordProblem(target, record, patchName, seen)) return Failure{*problem};
        Found state = Found::Other;
        if (auto problem = holdRecord(target, record, state, originals[k], tools)) problems.push_back(*problem);
        if (state == Found::Edited) ++edited;
    }
    // The test for an empty patch matters: with no records, 0 edited of 0 would count as patched
    // already.
    if (!model.files.empty() && edited == model.files.size())
        return Failure{what + " is patched already: every file the patch changes holds its edited bytes"};
    // Handles a mix of edited and unedited files. With 1 of 3 records edited, the first pass
    // reported no problem for it, so this second pass names it; otherwise its delta would be
    // applied to bytes that are already edited.
    for (std::size_t k = 0; k < model.files.size() && edited > 0; ++k) {
        Found state = Found::Other;
        patch::Bytes ignored;
        if (!holdRecord(target, model.files[k], state, ignored, tools) && state == Found::Edited)
            problems.push_back(recordLabel(model.files[k]) + ": it holds the patch's edited bytes already");
    }
    // Past this check each record's state is Original, so each slot of `originals` holds the bytes
    // its delta was made against.
    if (!problems.empty()) {
        std::string message = what + " does not hold the files " + patchName + " was made for; nothing was written:";
        for (const std::string& problem : problems) message += "\n  " + problem;
        return Failure{message};
    }

    // The edited files, held in memory at once, no more than extract
    // writes for the image at most.
    std::uint64_t total = 0;
    for (const patch::FileRecord& record : model.files) total += record.editedSize;
    // Checked before any delta is applied, so an excessive total is refused before memory is spent
    // on the edited files. Each single size was already limited in recordProblem.
    const std::uint64_t most = extractLimit(target.diskCount(), target.bytes().size());
    if (total > most)
        return Failure{patchName + ": its files hold " + std::to_string(total) + " bytes, more than extract writes for " +
                       what + " (" + std::to_string(most) + ")"};

    // Both maps are keyed by the listed entry's `file` string, and this is how the planner is told
    // which entries change and where they start.
    std::map<std::string, Bytes> changed;
    std::map<std::string, std::uint16_t> startSectors;
    for (std::size_t k = 0; k < model.files.size(); ++k) {
        const patch::FileRecord& record = model.files[k];
        const ListedImage::Found& found = target.entries().at({record.disk, record.entry});
        const std::uint64_t limit = largestRebuiltFile(target.layout());
        patch::Result<patch::Bytes> made = patch::applyFileDelta(record.delta, originals[k], limit);
        if (!made.ok()) return Failure{patchName + ": " + recordLabel(record) + ": " + made.error};
        // Compared before padding, since editedSize and editedCrc32 describe the unpadded file:
        // 600 bytes would already be 1024 after it.
        if (made.value->size() != record.editedSize || tools.crc32(*made.value) != record.editedCrc32)
            return Failure{patchName + ": " + recordLabel(record) + ": the delta does not give the edited file (CRC32 " +
                           patch::crcText(record.editedCrc32) + " expected, " + patch::crcText(tools.crc32(*made.value)) +
                           " found)"};
        PatchedFile file{&record, found.entry, padded(std::move(*made.value), unitOf(target.layout())), false};
        // A data file takes the place the patch gives it, its own sectors
        // and free ones beyond them.
        if (const auto* after = std::get_if<patch::DataPlace>(&record.after); after && record.editedSize > 0) {
            // Set for an unmoved file too, which pins it to its present start. Program files and
            // emptied data files get no entry here; recordProblem has already held them to their
            // old start.
            startSectors[found.entry->file] = after->startSector;
            file.moved = after->startSector != std::get<patch::DataPlace>(record.before).startSector;
        }
        // Copied before `file` is moved into the result on the next line; the result keeps its own
        // copy for readBackProblem to compare with.
        changed[found.entry->file] = file.edited;
        out.files.push_back(std::move(file));
    }
    RebuildOptions options;
    // `options` only points at the local map, so it must not be used after this function returns.
    options.startSectors = &startSectors;
    Expected<RebuildPlan> planned = planRebuild(target.listed().listing, changed, target.listed().directories,
                                                target.locator(), target.bytes(), options);
    if (!planned) return Failure{what + ": " + planned.error() + "; nothing was written"};
    out.plan = std::move(planned.value());
    // The offset is tested first so that the subtraction cannot wrap. In an image of 1000 bytes, a
    // write of 200 at offset 900 is refused because 200 exceeds the 100 left.
    for (const ImageWrite& write : out.plan.writes)
        if (write.offset > target.bytes().size() || write.bytes.size() > target.bytes().size() - write.offset)
            return Failure{"a write would fall outside the image; nothing was written"};
    return out;
}

// Adds to planPatch the one check that needs hashes of the whole image. An image of another size
// than the original skips it, and fromOriginal stays false.
Expected<FileApply> checkFilePatch(const patch::FilePatch& model, const ListedImage& target,
                                   const std::string& patchName, const Tools& tools) {
    Expected<FileApply> planned = planPatch(target, model, patchName, tools);
    if (!planned) return planned;
    // A reference into `planned`, so setting fromOriginal through it changes the value returned at
    // the end.
    FileApply& out = planned.value();
    // Where the image is the original, the new image must be the edited
    // one: both hashed side by side.
    if (target.bytes().size() == model.originalImage.size) {
        const PatchedImage made = newImage(target, out);
        patch::Stamp madeStamp;
        // Each job writes a variable of its own and only reads what they share, so the two can run
        // side by side without a lock.
        const std::function<void()> stamps[] = {
            [&] { out.fromOriginal = stampOf(tools, Stretches{target.bytes()}) == model.originalImage; },
            [&] { madeStamp = stampOf(tools, made.whole()); }};
        runJobs(tools, stamps);
        // Only a target that matches the original's full stamp is held to the edited image.
        // Another dump of the same size gives a different new image by nature, so its stamp is
        // ignored.
        if (out.fromOriginal && !(madeStamp == model.editedImage))
            return Failure{target.name() + " is the image " + patchName +
                           " was made from, and the patch does not give the edited image from it; nothing was written"};
    }
    return planned;
}

PatchedImage newImage(const ListedImage& target, const FileApply& apply) {
    return PatchedImage(target.bytes(), apply.plan.writes);
}

patch::Bytes newImageBytes(const ListedImage& target, const FileApply& apply) {
    const PatchedImage made = newImage(target, apply);
    patch::Bytes out;
    out.reserve(made.size());
    for (const auto& part : made.whole()) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Checks the planned result against a fresh listing, so a write that damaged a neighbouring file
// or the directory shows up as well as a wrong patched file.
std::optional<std::string> readBackProblem(const ListedImage& again, const ListedImage& source, const FileApply& apply) {
    std::map<std::pair<int, int>, const PatchedFile*> patched;
    for (const PatchedFile& file : apply.files) patched[{file.record->disk, file.record->entry}] = &file;
    // Equal counts, together with finding each source key below, prove that both listings have the
    // same entries; without the count, an extra entry in the new image would go unnoticed.
    bool same = again.entries().size() == source.entries().size();
    for (const auto& [key, found] : source.entries()) {
        if (!same) break;
        const auto at = again.entries().find(key);
        if (at == again.entries().end()) {
            same = false;
            break;
        }
        const auto file = patched.find(key);
        if (file != patched.end()) {
            // A patched file is compared with its padded bytes, because its pieces cover whole
            // sectors, and with the place its record asks for.
            same = placeOf(*at->second.entry) == file->second->record->after &&
                   sameBytes(file->second->edited, stretchesOf(again.bytes(), *at->second.pieces));
        } else {
            // An unpatched entry must keep all its directory fields as well as its bytes, which
            // are compared through each image's own pieces.
            same = at->second.entry->fields == found.entry->fields &&
                   sameStretches(stretchesOf(source.bytes(), *found.pieces), stretchesOf(again.bytes(), *at->second.pieces));
        }
    }
    if (!same) return "the new image does not read back as it should; nothing was written";
    return std::nullopt;
}

}  // namespace ardane::patchwork
