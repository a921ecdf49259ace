// patch make, apply and info: a translation handed out as the changes to
// the game's files, never the game.
//
// The file-level patch (patch/patchfile.h) keys each changed file by its
// disk, directory entry and name bytes and holds the original file's
// stamp (size, CRC32, SHA-1 of the bytes extract writes) and the edited
// file as a delta against it. apply finds each file in any dump, holds it
// to the stamp, and writes the edited file back through rebuild's planner
// (only its sectors and its directory entry change), so that dumps that
// differ elsewhere take the same patch. make runs the same apply on the
// original in memory and refuses a patch that would not give EDITED byte
// for byte: what lies outside the files and their entries is not carried.
//
// With --bps both sides work on the BPS patch of the whole image instead,
// the common patchers' format.
//
// The patch file's body is compressed with zlib (storage 1); a body stored
// plain (storage 0) is read as well.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bps.h"
#include "commands.h"
#include "datadirectory.h"
#include "disk/extractbound.h"
#include "failure.h"
#include "filedelta.h"
#include "shell/fileio.h"
#include "shell/hashes.h"
#include "host/files.h"
#include "host/threads.h"
#include "disk/imagelisting.h"
#include "disk/imagefile.h"
#include "listing.h"
#include "patchfile.h"
#include "programdirectory.h"
#include "disk/rebuildcommand.h"
#include "rebuildplan.h"

namespace ardane {

namespace {

using Json = nlohmann::ordered_json;

// The largest patch file read: far above any patch of the game's images.
constexpr std::uint64_t kMaxPatchFile = std::uint64_t{256} << 20;
// Deflate gives at most 1,032 bytes for one it reads: a body that claims
// more than that of its stream is refused before anything is allocated.
constexpr std::uint64_t kMostInflation = 1032;

// --- Hashes and compression ----------------------------------------------------

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(::crc32_z(0, bytes.data(), bytes.size()));
}
const patch::Crc32 kCrc32 = [](std::span<const std::uint8_t> bytes) { return crc32Of(bytes); };

patch::Sha1 sha1Bytes(std::span<const std::uint8_t> bytes) {
    const Expected<std::string> hex = sha1Of(bytes);
    if (!hex) throw CommandFailure(hex.error());
    patch::Sha1 out{};
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::uint8_t>(std::stoi(hex->substr(2 * k, 2), nullptr, 16));
    return out;
}

// Size, CRC32 and SHA-1 of bytes given as stretches, hashed where they lie
// in one pass (libgcrypt's CRC32 is the same as zlib's, and faster).
patch::Stamp stampOf(const Stretches& stretches) {
    Expected<Hasher> hasher = Hasher::create(Algorithms::Crc32AndSha1);
    if (!hasher) throw CommandFailure(hasher.error());
    for (const auto& part : stretches) hasher->update(part);
    const Digests digests = hasher->finish();
    patch::Sha1 sha1{};
    for (std::size_t k = 0; k < sha1.size(); ++k)
        sha1[k] = static_cast<std::uint8_t>(std::stoi(digests.sha1.substr(2 * k, 2), nullptr, 16));
    return {totalSize(stretches), static_cast<std::uint32_t>(std::stoul(digests.crc32, nullptr, 16)), sha1};
}

patch::Stamp stampOf(std::span<const std::uint8_t> bytes) { return stampOf(Stretches{bytes}); }

// Where the stretches' bytes first differ from `bytes`, the shorter's end
// where one is a start of the other; nothing where they are the same.
std::optional<std::uint64_t> firstDifference(const Stretches& stretches, std::span<const std::uint8_t> bytes) {
    std::uint64_t at = 0;
    for (const auto& part : stretches) {
        const std::size_t n = std::min<std::uint64_t>(part.size(), bytes.size() - at);
        const auto differ = std::mismatch(part.begin(), part.begin() + n, bytes.begin() + at);
        if (differ.first != part.begin() + n) return at + static_cast<std::uint64_t>(differ.first - part.begin());
        at += n;
        if (n < part.size()) return at;
    }
    return at == bytes.size() ? std::nullopt : std::optional<std::uint64_t>(at);
}

std::string hexOf(const patch::Sha1& sha1) { return lowerHex(sha1); }
std::string crcHex(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

patch::Bytes deflateBody(const patch::Bytes& body) {
    uLongf size = ::compressBound(static_cast<uLong>(body.size()));
    patch::Bytes out(size);
    if (::compress2(out.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw CommandFailure("the patch could not be compressed");
    out.resize(size);
    return out;
}

// The plain body of a file-level patch file: its header checked, its body
// inflated into at most the size the header gives (itself held to
// `maxBody`), its CRC32 checked.
patch::FilePatch readFilePatch(const std::string& path, std::span<const std::uint8_t> file, std::uint64_t maxBody) {
    const patch::Result<patch::PatchHeader> header = patch::readHeader(file);
    if (!header.ok()) throw CommandFailure(path + ": " + header.error);
    const std::span<const std::uint8_t> stored = file.subspan(std::min(file.size(), patch::kHeaderSize));
    const std::uint64_t claimed = header.value->bodySize;
    patch::Bytes body;
    if (header.value->storage == patch::Storage::Plain) {
        if (stored.size() != claimed)
            throw CommandFailure(path + ": the body holds " + std::to_string(stored.size()) + " bytes, the header says " +
                                 std::to_string(claimed));
        body.assign(stored.begin(), stored.end());
    } else {
        if (claimed > maxBody || claimed > kMostInflation * stored.size() + 64)
            throw CommandFailure(path + ": the header claims a body of " + std::to_string(claimed) +
                                 " bytes, more than a patch of this size and this image can hold");
        body.resize(claimed);
        z_stream stream{};
        if (::inflateInit(&stream) != Z_OK) throw CommandFailure(path + ": the body could not be inflated");
        stream.next_in = const_cast<Bytef*>(stored.data());
        stream.avail_in = static_cast<uInt>(stored.size());
        stream.next_out = body.data();
        stream.avail_out = static_cast<uInt>(body.size());
        int status = ::inflate(&stream, Z_FINISH);
        const std::uint64_t produced = stream.total_out;
        const bool allIn = stream.avail_in == 0;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) {
            // The body is full: anything the stream still gives is too much.
            std::uint8_t probe = 0;
            stream.next_out = &probe;
            stream.avail_out = 1;
            status = ::inflate(&stream, Z_FINISH);
            if (stream.avail_out == 0) status = Z_DATA_ERROR;
        }
        ::inflateEnd(&stream);
        if (status != Z_STREAM_END || produced != claimed || !allIn)
            throw CommandFailure(path + ": the compressed body is damaged or is not the size the header says (" +
                                 std::to_string(claimed) + " bytes)");
    }
    if (crc32Of(body) != header.value->bodyCrc32)
        throw CommandFailure(path + ": the body's CRC32 is " + patch::crcText(crc32Of(body)) + ", the header says " +
                             patch::crcText(header.value->bodyCrc32));
    patch::Result<patch::FilePatch> read = patch::readBody(body);
    if (!read.ok()) throw CommandFailure(path + ": " + read.error);
    return std::move(*read.value);
}

patch::Bytes writeFilePatch(const patch::FilePatch& model) {
    const patch::Result<patch::Bytes> body = patch::writeBody(model);
    if (!body.ok()) throw CommandFailure("the patch cannot be written: " + body.error);
    patch::PatchHeader header;
    header.storage = patch::Storage::Zlib;
    header.bodySize = static_cast<std::uint32_t>(body.value->size());
    header.bodyCrc32 = crc32Of(*body.value);
    patch::Bytes out = patch::writeHeader(header);
    const patch::Bytes packed = deflateBody(*body.value);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// --- Images read and listed ----------------------------------------------------

struct FoundEntry {
    const ListedEntry* entry = nullptr;
    const std::vector<Piece>* pieces = nullptr;
};

// An image read whole and listed by the kit's reader, where its entries lie.
struct ListedImage {
    std::string path;
    ByteBuffer bytes;
    std::unique_ptr<ImageReader> reader;
    ImageListing listed;
    std::map<std::pair<int, int>, FoundEntry> entries;  // by disk and entry index
    std::set<int> disks;

    std::span<const std::uint8_t> span() const { return {bytes.data(), bytes.size()}; }
    Layout layout() const { return listed.listing.layout; }
};

void indexEntries(ListedImage& image) {
    for (std::size_t d = 0; d < image.listed.listing.disks.size(); ++d) {
        const ListedDisk& disk = image.listed.listing.disks[d];
        image.disks.insert(disk.index);
        for (std::size_t k = 0; k < disk.entries.size(); ++k)
            image.entries[{disk.index, disk.entries[k].index}] = {&disk.entries[k], &image.listed.pieces[d][k]};
    }
}

std::unique_ptr<ListedImage> readImage(const std::string& path, std::optional<Layout> layout = std::nullopt) {
    auto image = std::make_unique<ListedImage>();
    image->path = path;
    image->bytes = readInput(path);
    image->reader = openImageFile(path, layout);
    image->listed = listImage(*image->reader, image->span(), path, Hashes::None);
    indexEntries(*image);
    return image;
}

// The same listing for a new image under its pending name, read as its
// source is read.
std::unique_ptr<ListedImage> readBack(const std::string& pending, const ListedImage& source) {
    auto image = std::make_unique<ListedImage>();
    image->path = pending;
    image->bytes = readInput(pending);
    image->reader = openImageFile(pending, source.path, source.layout());
    image->listed = listImage(*image->reader, image->span(), pending, Hashes::None);
    indexEntries(*image);
    return image;
}

patch::Bytes entryBytes(const ListedImage& image, const FoundEntry& found) {
    return gather(image.span(), *found.pieces);
}

// --- Places and names ----------------------------------------------------------

patch::Place placeOf(const ListedEntry& entry) {
    if (const auto* data = std::get_if<DataFields>(&entry.fields))
        return patch::DataPlace{data->startSector, data->endSector, static_cast<std::uint32_t>(std::max(entry.size, 0))};
    const auto& program = std::get<ProgramFields>(entry.fields);
    return patch::ProgramPlace{program.startAddress, program.blockCount};
}

std::vector<std::uint8_t> nameBytesOf(const ListedEntry& entry) {
    if (const auto* data = std::get_if<DataFields>(&entry.fields)) return {data->nameBytes.begin(), data->nameBytes.end()};
    return {};
}

std::string placeText(const patch::Place& place) {
    if (const auto* data = std::get_if<patch::DataPlace>(&place)) {
        if (data->size == 0) return "no sectors (from " + std::to_string(data->startSector) + ")";
        return "logical sectors " + std::to_string(data->startSector) + "-" + std::to_string(data->endSector);
    }
    const auto& program = std::get<patch::ProgramPlace>(place);
    const unsigned blocks = ((program.blockCount - 1u) & 0xFF) + 1;
    return "blocks " + std::to_string(program.startAddress) + "-" + std::to_string(program.startAddress + blocks - 1);
}

// The name bytes as text: printable ASCII as it is, others as \xNN.
std::string nameText(std::span<const std::uint8_t> name) {
    std::string out;
    for (const std::uint8_t c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string recordLabel(const patch::FileRecord& record) {
    std::string label = "disk " + std::to_string(record.disk) + " entry " + std::to_string(record.entry);
    if (!record.name.empty()) label += " (" + nameText(record.name) + ")";
    return label;
}

std::size_t unitOf(Layout layout) { return layout == Layout::Data ? 512 : 256; }

patch::Bytes padded(patch::Bytes bytes, std::size_t unit) {
    bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
    return bytes;
}

// The place an entry takes for a file of `size` bytes from `start` on, as
// rebuild's planner writes it.
patch::Place placeFor(const patch::Place& start, std::uint64_t size) {
    if (const auto* data = std::get_if<patch::DataPlace>(&start)) {
        const std::uint64_t sectors = (size + 511) / 512;
        return patch::DataPlace{data->startSector, static_cast<std::uint16_t>(data->startSector + sectors - 1),
                                static_cast<std::uint32_t>(sectors * 512)};
    }
    const auto& program = std::get<patch::ProgramPlace>(start);
    return patch::ProgramPlace{program.startAddress, static_cast<std::uint8_t>((size + 255) / 256)};
}

// --- Apply, over an image in memory --------------------------------------------

struct PatchedFile {
    const patch::FileRecord* record = nullptr;
    const ListedEntry* entry = nullptr;  // in the target
    patch::Bytes edited;                 // what NEW holds for it
    bool moved = false;
};

struct PatchPlan {
    RebuildPlan plan;
    std::vector<PatchedFile> files;
    std::vector<ImageWrite> writes;
};

enum class Found { Original, Edited, Other };

// How the target's file for `record` differs from the patch's original,
// or nothing; `state` says whether it holds the original or the edit.
std::optional<std::string> holdRecord(const ListedImage& target, const patch::FileRecord& record, Found& state,
                                      patch::Bytes& bytes) {
    state = Found::Other;
    const std::string label = recordLabel(record);
    if (!target.disks.count(record.disk)) return label + ": no such disk";
    const auto at = target.entries.find({record.disk, record.entry});
    if (at == target.entries.end()) return label + ": no such entry";
    const ListedEntry& entry = *at->second.entry;
    const std::vector<std::uint8_t> name = nameBytesOf(entry);
    if (name != record.name) return label + ": another name (" + nameText(name) + ")";
    if (entry.readable < static_cast<std::uint64_t>(std::max(entry.size, 0)))
        return label + ": its sectors are missing or short (" + std::to_string(entry.readable) + " of " +
               std::to_string(entry.size) + " bytes readable)";
    const patch::Place place = placeOf(entry);
    bytes = entryBytes(target, at->second);
    if (place == record.after && bytes.size() == record.editedSize && crc32Of(bytes) == record.editedCrc32) {
        state = Found::Edited;
        return std::nullopt;
    }
    if (bytes.size() != record.original.size)
        return label + ": another size (" + std::to_string(record.original.size) + " bytes expected, " +
               std::to_string(bytes.size()) + " found)";
    if (place != record.before)
        return label + ": another place (" + placeText(place) + ", the patch's " + placeText(record.before) + ")";
    const patch::Sha1 sha1 = sha1Bytes(bytes);
    if (sha1 != record.original.sha1)
        return label + ": other bytes (SHA-1 " + hexOf(record.original.sha1) + " expected, " + hexOf(sha1) + " found)";
    state = Found::Original;
    return std::nullopt;
}

// What the patch writes into `target`, or CommandFailure naming every file
// that differs from the patch's original. `what` names the target in the
// messages.
PatchPlan planPatch(const ListedImage& target, const patch::FilePatch& model, const std::string& patchPath,
                    const std::string& what) {
    PatchPlan out;
    std::vector<std::string> problems;
    std::vector<patch::Bytes> originals(model.files.size());
    std::size_t edited = 0;
    std::set<std::pair<int, int>> seen;
    for (std::size_t k = 0; k < model.files.size(); ++k) {
        const patch::FileRecord& record = model.files[k];
        const bool program = std::holds_alternative<patch::ProgramPlace>(record.before);
        if (program != (target.layout() == Layout::Program))
            throw CommandFailure(patchPath + " is for " + (program ? "the program disk" : "data disks") + ", and " + what +
                                 " is " + (program ? "an image of data disks" : "the program disk"));
        if (!seen.insert({record.disk, record.entry}).second)
            throw CommandFailure(patchPath + ": " + recordLabel(record) + " is patched twice");
        const std::uint64_t limit = largestRebuiltFile(target.layout());
        if (record.editedSize > limit)
            throw CommandFailure(patchPath + ": " + recordLabel(record) + " is to hold " + std::to_string(record.editedSize) +
                                 " bytes, more than a disk's file can (" + std::to_string(limit) + ")");
        // The place the record asks for must be the one its size fills.
        const patch::Place expected = record.editedSize == 0 && !program
                                          ? patch::Place{patch::DataPlace{std::get<patch::DataPlace>(record.after).startSector,
                                                                          static_cast<std::uint16_t>(
                                                                              std::get<patch::DataPlace>(record.after).startSector - 1),
                                                                          0}}
                                          : placeFor(record.after, record.editedSize);
        const bool startMoves =
            program ? std::get<patch::ProgramPlace>(record.after).startAddress !=
                          std::get<patch::ProgramPlace>(record.before).startAddress
                    : record.editedSize == 0 && std::get<patch::DataPlace>(record.after).startSector !=
                                                    std::get<patch::DataPlace>(record.before).startSector;
        if (expected != record.after || startMoves)
            throw CommandFailure(patchPath + ": " + recordLabel(record) + " is to take " + placeText(record.after) +
                                 ", which a file of " + std::to_string(record.editedSize) + " bytes does not fill");
        Found state = Found::Other;
        if (auto problem = holdRecord(target, record, state, originals[k])) problems.push_back(*problem);
        if (state == Found::Edited) ++edited;
    }
    if (!model.files.empty() && edited == model.files.size())
        throw CommandFailure(what + " is patched already: every file the patch changes holds its edited bytes");
    for (std::size_t k = 0; k < model.files.size() && edited > 0; ++k) {
        Found state = Found::Other;
        patch::Bytes ignored;
        if (!holdRecord(target, model.files[k], state, ignored) && state == Found::Edited)
            problems.push_back(recordLabel(model.files[k]) + ": it holds the patch's edited bytes already");
    }
    if (!problems.empty()) {
        std::string message = what + " does not hold the files " + patchPath + " was made for; nothing was written:";
        for (const std::string& problem : problems) message += "\n  " + problem;
        throw CommandFailure(message);
    }

    // The edited files, held in memory at once, no more than extract
    // writes for the image at most.
    std::uint64_t total = 0;
    for (const patch::FileRecord& record : model.files) total += record.editedSize;
    const std::uint64_t most = extractLimit(target.reader->diskCount(), target.bytes.size());
    if (total > most)
        throw CommandFailure(patchPath + ": its files hold " + std::to_string(total) +
                             " bytes, more than extract writes for " + what + " (" + std::to_string(most) + ")");

    std::map<std::string, Bytes> changed;
    std::map<std::string, std::uint16_t> startSectors;
    for (std::size_t k = 0; k < model.files.size(); ++k) {
        const patch::FileRecord& record = model.files[k];
        const FoundEntry& found = target.entries.at({record.disk, record.entry});
        const std::uint64_t limit = largestRebuiltFile(target.layout());
        patch::Result<patch::Bytes> made = patch::applyFileDelta(record.delta, originals[k], limit);
        if (!made.ok()) throw CommandFailure(patchPath + ": " + recordLabel(record) + ": " + made.error);
        if (made.value->size() != record.editedSize || crc32Of(*made.value) != record.editedCrc32)
            throw CommandFailure(patchPath + ": " + recordLabel(record) + ": the delta does not give the edited file (CRC32 " +
                                 patch::crcText(record.editedCrc32) + " expected, " +
                                 patch::crcText(crc32Of(*made.value)) + " found)");
        PatchedFile file{&record, found.entry, padded(std::move(*made.value), unitOf(target.layout())), false};
        // A data file takes the place the patch gives it, its own sectors
        // and free ones beyond them.
        if (const auto* after = std::get_if<patch::DataPlace>(&record.after); after && record.editedSize > 0) {
            startSectors[found.entry->file] = after->startSector;
            file.moved = after->startSector != std::get<patch::DataPlace>(record.before).startSector;
        }
        changed[found.entry->file] = file.edited;
        out.files.push_back(std::move(file));
    }
    RebuildOptions options;
    options.startSectors = &startSectors;
    Expected<RebuildPlan> planned =
        planRebuild(target.listed.listing, changed, target.listed.directories, *target.reader, target.span(), options);
    if (!planned) throw CommandFailure(what + ": " + planned.error() + "; nothing was written");
    out.plan = std::move(planned.value());
    for (const ImageWrite& write : out.plan.writes)
        if (write.offset > target.bytes.size() || write.bytes.size() > target.bytes.size() - write.offset)
            throw CommandFailure("a write would fall outside the image; nothing was written");
    return out;
}

// NEW as its reader lists it: every patched file at its new place with the
// edited bytes, every other entry where it was with the bytes it had.
void checkNew(const ListedImage& again, const ListedImage& source, const PatchPlan& plan) {
    std::map<std::pair<int, int>, const PatchedFile*> patched;
    for (const PatchedFile& file : plan.files) patched[{file.record->disk, file.record->entry}] = &file;
    bool same = again.entries.size() == source.entries.size();
    for (const auto& [key, found] : source.entries) {
        if (!same) break;
        const auto at = again.entries.find(key);
        if (at == again.entries.end()) {
            same = false;
            break;
        }
        const auto file = patched.find(key);
        if (file != patched.end()) {
            same = placeOf(*at->second.entry) == file->second->record->after &&
                   sameBytes(file->second->edited, stretchesOf(again.span(), *at->second.pieces));
        } else {
            same = at->second.entry->fields == found.entry->fields &&
                   sameStretches(stretchesOf(source.span(), *found.pieces), stretchesOf(again.span(), *at->second.pieces));
        }
    }
    if (!same) throw CommandFailure("the new image does not read back as it should; nothing was written");
}

// --- Where two images differ ---------------------------------------------------

// Where byte `at` of an image lies, told for a D88 file: a disk's header, a
// sector's header or data, or outside every track.
std::string placeInImage(std::span<const std::uint8_t> image, std::uint64_t at) {
    const auto le16 = [&](std::uint64_t p) { return std::uint32_t{image[p]} | std::uint32_t{image[p + 1]} << 8; };
    const auto le32 = [&](std::uint64_t p) { return le16(p) | le16(p + 2) << 16; };
    std::uint64_t start = 0;
    for (int disk = 0; start + 0x2B0 <= image.size(); ++disk) {
        const std::uint64_t size = le32(start + 0x1C);
        if (size < 0x2B0 || size > image.size() - start) break;
        if (at < start + size) {
            const std::uint64_t inside = at - start;
            const std::string named = "disk " + std::to_string(disk);
            if (inside < 0x2B0) return "the header of " + named;
            for (int track = 0; track < 164; ++track) {
                const std::uint64_t offset = le32(start + 0x20 + 4u * static_cast<unsigned>(track));
                if (offset < 0x2B0 || offset >= size) continue;
                std::uint64_t p = start + offset;
                const std::uint64_t end = start + size;
                for (unsigned s = 0; p + 16 <= end; ++s) {
                    const unsigned count = le16(p + 4);
                    const std::uint64_t data = le16(p + 14);
                    if (s >= count) break;
                    const std::string sector = named + " track " + std::to_string(track) + " sector " + std::to_string(image[p + 2]);
                    if (at < p + 16) return "the sector header of " + sector;
                    if (at < p + 16 + data) return sector + ", byte " + std::to_string(at - p - 16);
                    p += 16 + data;
                }
            }
            return named + ", outside its tracks";
        }
        start += size;
    }
    return "byte " + std::to_string(at) + " of the file";
}

// --- The commands ----------------------------------------------------------------

struct PatchOptions {
    std::vector<std::string> inputs;  // make: ORIGINAL EDITED, or DIR
    std::string patchPath;
    std::string image;
    std::string output;
    std::string title;
    std::string notes;
    bool relocate = false;
    bool bps = false;
    bool check = false;
    bool json = false;
};

// An output must not be one of the inputs: it would be replaced before it
// was read to the end by a later run, and a patch is never made over the
// images it describes.
void refuseOutputAmong(const std::string& output, const std::vector<std::string>& inputs) {
    const auto target = host::identityOf(output.c_str());
    for (const std::string& input : inputs) {
        const auto id = host::identityOf(input.c_str());
        if ((target && id && *target == *id) || output == input)
            throw CommandFailure(output + " names " + input + ", an input; the output must be another file");
    }
}

void refuseBpsText(const PatchOptions& options) {
    if (options.bps && (!options.title.empty() || !options.notes.empty()))
        throw UsageError("--title and --notes go into the file-level patch; a BPS patch carries neither");
}

// Every difference of `edited` from `original` that a patch carries: a
// record for each entry whose bytes or place changed. A difference of
// another kind is refused, named.
std::vector<patch::FileRecord> recordsBetween(const ListedImage& original, const ListedImage& edited,
                                              const std::string& editedName) {
    if (original.layout() != edited.layout())
        throw CommandFailure(editedName + " is read as " + std::string(layoutName(edited.layout())) + " disks and " +
                             original.path + " as " + std::string(layoutName(original.layout())) +
                             " disks; a patch carries changes to the same disks");
    for (const int disk : original.disks)
        if (!edited.disks.count(disk))
            throw CommandFailure("disk " + std::to_string(disk) + " is not in " + editedName +
                                 "; a patch cannot carry a disk removed");
    for (const int disk : edited.disks)
        if (!original.disks.count(disk))
            throw CommandFailure("disk " + std::to_string(disk) + " of " + editedName + " is not in " + original.path +
                                 "; a patch cannot carry a disk added");
    std::vector<patch::FileRecord> records;
    for (const auto& [key, found] : edited.entries) {
        if (!original.entries.count(key))
            throw CommandFailure("disk " + std::to_string(key.first) + " entry " + std::to_string(key.second) + " (" +
                                 found.entry->file + ") is new in " + editedName +
                                 "; a patch carries changes to the files there are, not new entries");
    }
    for (const auto& [key, found] : original.entries) {
        const auto at = edited.entries.find(key);
        const std::string label = "disk " + std::to_string(key.first) + " entry " + std::to_string(key.second) + " (" +
                                  found.entry->file + ")";
        if (at == edited.entries.end())
            throw CommandFailure(label + " is gone from " + editedName + "; a patch cannot carry an entry removed");
        const ListedEntry& was = *found.entry;
        const ListedEntry& now = *at->second.entry;
        if (nameBytesOf(was) != nameBytesOf(now))
            throw CommandFailure(label + " is named " + nameText(nameBytesOf(now)) + " in " + editedName +
                                 "; a patch cannot carry a file renamed");
        if (was.fields == now.fields &&
            sameStretches(stretchesOf(original.span(), *found.pieces), stretchesOf(edited.span(), *at->second.pieces)))
            continue;
        const patch::Bytes before = entryBytes(original, found);
        const patch::Bytes after = entryBytes(edited, at->second);
        if (was.size < 0 || now.size < 0)
            throw CommandFailure(label + " has a negative size in one of the images; a patch cannot carry it");
        if (was.readable < static_cast<std::uint32_t>(was.size))
            throw CommandFailure(label + " changed, and its sectors are missing or short in " + original.path);
        if (now.readable < static_cast<std::uint32_t>(now.size))
            throw CommandFailure(label + " changed, and its sectors are missing or short in " + editedName);
        patch::FileRecord record;
        record.disk = static_cast<std::uint16_t>(key.first);
        record.entry = static_cast<std::uint16_t>(key.second);
        record.name = nameBytesOf(was);
        record.before = placeOf(was);
        record.after = placeOf(now);
        record.original = stampOf(before);
        record.editedSize = after.size();
        record.editedCrc32 = crc32Of(after);
        patch::Result<patch::Bytes> delta = patch::encodeFileDelta(before, after);
        if (!delta.ok()) throw CommandFailure(label + ": " + delta.error);
        record.delta = std::move(*delta.value);
        records.push_back(std::move(record));
    }
    return records;
}

// The patch that makes `edited` (named `editedName`) from `original`, held
// to it: applied to the original in memory it must give the edited image
// byte for byte.
patch::FilePatch filePatchBetween(const ListedImage& original, const ListedImage& edited, std::span<const std::uint8_t> editedBytes,
                                  const std::string& editedName, const PatchOptions& options) {
    patch::FilePatch model;
    model.title = options.title;
    model.notes = options.notes;
    model.files = recordsBetween(original, edited, editedName);
    const std::function<void()> stamps[] = {[&] { model.originalImage = stampOf(original.span()); },
                                            [&] { model.editedImage = stampOf(editedBytes); }};
    host::runTogether(stamps);
    const PatchPlan plan = planPatch(original, model, "the patch", original.path);
    const PatchedImage made(original.span(), plan.plan.writes);
    if (made.size() != editedBytes.size())
        throw CommandFailure(editedName + " is " + std::to_string(editedBytes.size()) + " bytes and " + original.path + " " +
                             std::to_string(made.size()) +
                             ": a disk added, removed or resized, or bytes after the disks, cannot be carried; nothing was written");
    if (const std::optional<std::uint64_t> differ = firstDifference(made.whole(), editedBytes)) {
        const std::uint64_t at = *differ;
        throw CommandFailure(editedName + " differs from " + original.path + " at byte " + std::to_string(at) + " (" +
                             placeInImage(editedBytes, at) +
                             "), outside the game's files and their entries: a patch cannot carry it; nothing was written");
    }
    if (model.files.empty())
        throw CommandFailure(editedName + " holds the same files as " + original.path + "; there is nothing to patch");
    return model;
}

void reportMade(const std::string& path, std::size_t size, const patch::FilePatch* model) {
    if (!model) {
        std::printf("%s: BPS patch, %zu bytes\n", path.c_str(), size);
        return;
    }
    std::printf("%s: %zu bytes, %zu file%s\n", path.c_str(), size, model->files.size(), model->files.size() == 1 ? "" : "s");
    for (const patch::FileRecord& record : model->files)
        std::printf("  %s: %llu bytes to %llu, delta %zu bytes\n", recordLabel(record).c_str(),
                    static_cast<unsigned long long>(record.original.size),
                    static_cast<unsigned long long>(record.editedSize), record.delta.size());
}

void makePatch(const PatchOptions& options) {
    refuseBpsText(options);
    if (options.inputs.size() == 1) {
        refuseOutputAmong(options.output, options.inputs);
        RebuiltImage rebuilt = rebuildInMemory(options.inputs[0], options.output, options.relocate);
        refuseOutputAmong(options.output, {rebuilt.imagePath});
        patch::Bytes out;
        std::unique_ptr<patch::FilePatch> model;
        if (options.bps) {
            patch::Result<patch::Bytes> made = patch::encodeBps({rebuilt.source.data(), rebuilt.source.size()}, rebuilt.rebuilt, kCrc32);
            if (!made.ok()) throw CommandFailure(made.error);
            out = std::move(*made.value);
        } else {
            auto original = std::make_unique<ListedImage>();
            original->path = rebuilt.imagePath;
            original->reader = openImageFile(rebuilt.imagePath, rebuilt.layout);
            original->bytes = std::move(rebuilt.source);
            original->listed = listImage(*original->reader, original->span(), original->path, Hashes::None);
            indexEntries(*original);
            // The edited image read as the original is: its bytes under a
            // pending name beside the patch, dropped when the work ends.
            const OutputFile pending = writeBeside(options.output, Stretches{std::span<const std::uint8_t>(rebuilt.rebuilt)});
            const std::unique_ptr<ListedImage> edited = readBack(pending.path(), *original);
            model = std::make_unique<patch::FilePatch>(
                filePatchBetween(*original, *edited, rebuilt.rebuilt, options.inputs[0] + "'s files", options));
            out = writeFilePatch(*model);
        }
        writeOutput(options.output, out);
        reportMade(options.output, out.size(), model.get());
        return;
    }
    if (options.relocate) throw UsageError("--relocate goes with make DIR, where rebuild places the files");
    refuseOutputAmong(options.output, options.inputs);
    if (options.bps) {
        const ByteBuffer original = readInput(options.inputs[0]);
        const ByteBuffer edited = readInput(options.inputs[1]);
        patch::Result<patch::Bytes> made =
            patch::encodeBps({original.data(), original.size()}, {edited.data(), edited.size()}, kCrc32);
        if (!made.ok()) throw CommandFailure(made.error);
        writeOutput(options.output, *made.value);
        reportMade(options.output, made.value->size(), nullptr);
        return;
    }
    // The two read and listed side by side; each is read as its bytes
    // tell, and two of another layout are refused.
    std::unique_ptr<ListedImage> original, edited;
    const std::function<void()> reads[] = {[&] { original = readImage(options.inputs[0]); },
                                           [&] { edited = readImage(options.inputs[1]); }};
    host::runTogether(reads);
    const patch::FilePatch model = filePatchBetween(*original, *edited, edited->span(), options.inputs[1], options);
    const patch::Bytes out = writeFilePatch(model);
    writeOutput(options.output, out);
    reportMade(options.output, out.size(), &model);
}

std::string stampText(const patch::Stamp& stamp) {
    return std::to_string(stamp.size) + " bytes, crc32 " + crcHex(stamp.crc32) + ", sha1 " + hexOf(stamp.sha1);
}

void applyBpsPatch(const PatchOptions& options, std::span<const std::uint8_t> patchBytes) {
    const patch::Result<patch::BpsHeader> header = patch::readBps(patchBytes);
    if (!header.ok()) throw CommandFailure(options.patchPath + ": " + header.error);
    const std::uint32_t patchCrc = crc32Of(patchBytes.first(patchBytes.size() - 4));
    if (patchCrc != header.value->patchCrc32)
        throw CommandFailure(options.patchPath + ": patch CRC32 expected " + patch::crcText(header.value->patchCrc32) +
                             ", found " + patch::crcText(patchCrc) + "; nothing was written");
    const ByteBuffer image = readInput(options.image);
    const std::span<const std::uint8_t> source(image.data(), image.size());
    const std::uint32_t crc = crc32Of(source);
    if (image.size() != header.value->sourceSize || crc != header.value->sourceCrc32)
        throw CommandFailure(options.image + " is not the image " + options.patchPath + " was made for (" +
                             std::to_string(header.value->sourceSize) + " bytes, CRC32 " +
                             patch::crcText(header.value->sourceCrc32) + "; " + options.image + ": " +
                             std::to_string(image.size()) + " bytes, CRC32 " + patch::crcText(crc) +
                             "); a BPS patch applies to that one dump alone, a file-level patch (ardane patch make "
                             "without --bps) to any good dump of the game; nothing was written");
    // The target is at most the image's size and a little more: far above
    // any edit of the game's files, and within the memory the image takes.
    const std::uint64_t limit = 2 * std::uint64_t{image.size()} + (std::uint64_t{1} << 20);
    patch::Result<patch::Bytes> made = patch::applyBps(patchBytes, source, limit, kCrc32);
    if (!made.ok()) throw CommandFailure(options.patchPath + ": " + made.error + "; nothing was written");
    if (options.check) {
        std::printf("%s applies to %s: %zu bytes to %zu, crc32 %s\n", options.patchPath.c_str(), options.image.c_str(),
                    image.size(), made.value->size(), crcHex(crc32Of(*made.value)).c_str());
        return;
    }
    writeOutput(options.output, *made.value);
    std::printf("%s: %zu bytes, crc32 %s\n", options.output.c_str(), made.value->size(), crcHex(crc32Of(*made.value)).c_str());
}

void applyPatch(const PatchOptions& options) {
    if (!options.check && options.output.empty()) throw UsageError("-o NEW is required (or --check)");
    if (!options.output.empty()) refuseOutputAmong(options.output, {options.image, options.patchPath});
    const ByteBuffer patchFile = readInput(options.patchPath, kMaxPatchFile);
    const std::span<const std::uint8_t> patchBytes(patchFile.data(), patchFile.size());
    const patch::PatchKind kind = patch::patchKind(patchBytes);
    if (options.bps && kind != patch::PatchKind::Bps)
        throw CommandFailure(options.patchPath + " is not a BPS patch (it does not start with BPS1)");
    if (kind == patch::PatchKind::Bps) return applyBpsPatch(options, patchBytes);
    if (kind != patch::PatchKind::FilePatch)
        throw CommandFailure(options.patchPath + " is no patch ardane knows: it starts neither with ARDP nor with BPS1");

    const std::optional<std::uint64_t> imageSize = host::sizeOfName(options.image.c_str());
    const std::uint64_t maxBody = 2 * imageSize.value_or(0) + (std::uint64_t{1} << 20);
    const patch::FilePatch model = readFilePatch(options.patchPath, patchBytes, maxBody);
    std::optional<Layout> layout;
    if (!model.files.empty())
        layout = std::holds_alternative<patch::ProgramPlace>(model.files[0].before) ? Layout::Program : Layout::Data;
    const std::unique_ptr<ListedImage> target = readImage(options.image, layout);
    const PatchPlan plan = planPatch(*target, model, options.patchPath, options.image);
    const PatchedImage made(target->span(), plan.plan.writes);
    // Where IMAGE is the original, NEW must be the edited image: both
    // hashed side by side.
    bool fromOriginal = false;
    patch::Stamp madeStamp;
    if (target->bytes.size() == model.originalImage.size) {
        const std::function<void()> stamps[] = {
            [&] { fromOriginal = stampOf(target->span()) == model.originalImage; },
            [&] { madeStamp = stampOf(made.whole()); }};
        host::runTogether(stamps);
    }
    if (fromOriginal) {
        if (!(madeStamp == model.editedImage))
            throw CommandFailure(options.image + " is the image " + options.patchPath +
                                 " was made from, and the patch does not give the edited image from it; nothing was written");
    }
    const std::string targetName = options.check ? options.image : options.output;
    if (options.check) {
        std::printf("%s applies to %s: %zu file%s\n", options.patchPath.c_str(), options.image.c_str(), plan.files.size(),
                    plan.files.size() == 1 ? "" : "s");
    } else {
        OutputFile pending = writeBeside(options.output, made.whole());
        // Read back and held against what was meant while it is listed
        // again; the reader is closed before the rename, as Windows renames
        // no file that is open.
        const std::function<void()> checks[] = {
            [&] { checkWritten(pending, made.whole()); },
            [&] { checkNew(*readBack(pending.path(), *target), *target, plan); }};
        host::runTogether(checks);
        pending.commit();
        std::printf("%s: %zu file%s patched\n", options.output.c_str(), plan.files.size(), plan.files.size() == 1 ? "" : "s");
    }
    for (const PatchedFile& file : plan.files) {
        std::printf("  %s: %llu bytes to %llu%s%s\n", file.entry->file.c_str(),
                    static_cast<unsigned long long>(file.record->original.size),
                    static_cast<unsigned long long>(file.edited.size()), file.moved ? ", moved to " : "",
                    file.moved ? placeText(file.record->after).c_str() : "");
    }
    if (fromOriginal)
        std::printf("%s is the image the patch was made from; the new image is the edited one (sha1 %s)\n",
                    options.image.c_str(), hexOf(model.editedImage.sha1).c_str());
}

Json placeJson(const patch::Place& place) {
    if (const auto* data = std::get_if<patch::DataPlace>(&place))
        return Json{{"startSector", data->startSector}, {"endSector", data->endSector}, {"size", data->size}};
    const auto& program = std::get<patch::ProgramPlace>(place);
    return Json{{"startAddress", program.startAddress}, {"blockCount", program.blockCount}};
}

Json stampJson(const patch::Stamp& stamp) {
    return Json{{"size", stamp.size}, {"crc32", crcHex(stamp.crc32)}, {"sha1", hexOf(stamp.sha1)}};
}

void patchInfo(const PatchOptions& options) {
    const ByteBuffer patchFile = readInput(options.patchPath, kMaxPatchFile);
    const std::span<const std::uint8_t> bytes(patchFile.data(), patchFile.size());
    const patch::PatchKind kind = patch::patchKind(bytes);
    if (kind == patch::PatchKind::Bps) {
        const patch::Result<patch::BpsHeader> header = patch::readBps(bytes);
        if (!header.ok()) throw CommandFailure(options.patchPath + ": " + header.error);
        if (crc32Of(bytes.first(bytes.size() - 4)) != header.value->patchCrc32)
            throw CommandFailure(options.patchPath + ": the patch's CRC32 is " +
                                 patch::crcText(crc32Of(bytes.first(bytes.size() - 4))) + ", it says " +
                                 patch::crcText(header.value->patchCrc32));
        if (options.json) {
            const Json out{{"kind", "bps"},
                           {"size", bytes.size()},
                           {"source", {{"size", header.value->sourceSize}, {"crc32", crcHex(header.value->sourceCrc32)}}},
                           {"target", {{"size", header.value->targetSize}, {"crc32", crcHex(header.value->targetCrc32)}}},
                           {"metadata", header.value->metadata.size()}};
            std::printf("%s\n", out.dump(2).c_str());
            return;
        }
        std::printf("%s: BPS patch, %zu bytes\n", options.patchPath.c_str(), bytes.size());
        std::printf("made from: %llu bytes, crc32 %s\n", static_cast<unsigned long long>(header.value->sourceSize),
                    crcHex(header.value->sourceCrc32).c_str());
        std::printf("makes:     %llu bytes, crc32 %s\n", static_cast<unsigned long long>(header.value->targetSize),
                    crcHex(header.value->targetCrc32).c_str());
        std::printf("metadata:  %zu bytes\n", header.value->metadata.size());
        return;
    }
    if (kind != patch::PatchKind::FilePatch)
        throw CommandFailure(options.patchPath + " is no patch ardane knows: it starts neither with ARDP nor with BPS1");
    const patch::FilePatch model = readFilePatch(options.patchPath, bytes, kMostInflation * bytes.size() + 64);
    if (options.json) {
        Json files = Json::array();
        for (const patch::FileRecord& record : model.files) {
            const bool program = std::holds_alternative<patch::ProgramPlace>(record.before);
            files.push_back(Json{{"disk", record.disk},
                                 {"entry", record.entry},
                                 {"nameBytes", lowerHex(record.name)},
                                 {"layout", program ? "program" : "data"},
                                 {"before", placeJson(record.before)},
                                 {"after", placeJson(record.after)},
                                 {"original", stampJson(record.original)},
                                 {"edited", {{"size", record.editedSize}, {"crc32", crcHex(record.editedCrc32)}}},
                                 {"delta", record.delta.size()}});
        }
        const Json out{{"kind", "file"},
                       {"size", bytes.size()},
                       {"title", model.title},
                       {"notes", model.notes},
                       {"originalImage", stampJson(model.originalImage)},
                       {"editedImage", stampJson(model.editedImage)},
                       {"files", files}};
        std::string text;
        try {
            text = out.dump(2);
        } catch (const Json::exception&) {
            throw CommandFailure(options.patchPath + ": its title or notes are not UTF-8");
        }
        std::printf("%s\n", text.c_str());
        return;
    }
    std::printf("%s: file-level patch, %zu bytes, %zu file%s\n", options.patchPath.c_str(), bytes.size(),
                model.files.size(), model.files.size() == 1 ? "" : "s");
    if (!model.title.empty()) std::printf("title: %s\n", model.title.c_str());
    if (!model.notes.empty()) std::printf("notes: %s\n", model.notes.c_str());
    std::printf("made from: %s\n", stampText(model.originalImage).c_str());
    std::printf("makes:     %s\n", stampText(model.editedImage).c_str());
    for (const patch::FileRecord& record : model.files) {
        std::printf("%s: %s", recordLabel(record).c_str(), placeText(record.before).c_str());
        if (record.after != record.before) std::printf(", to become %s", placeText(record.after).c_str());
        std::printf("\n  original: %s\n", stampText(record.original).c_str());
        std::printf("  edited:   %llu bytes, crc32 %s, delta %zu bytes\n",
                    static_cast<unsigned long long>(record.editedSize), crcHex(record.editedCrc32).c_str(),
                    record.delta.size());
    }
}

}  // namespace

void addPatchCommands(CLI::App& app) {
    CLI::App* patchCommand = app.add_subcommand(
        "patch", "Make, apply and show patches: a translation's changes to the game's files, never the game");
    patchCommand->require_subcommand(1);

    auto makeOptions = std::make_shared<PatchOptions>();
    CLI::App* make = patchCommand->add_subcommand(
        "make", "Make PATCH from ORIGINAL and EDITED, or from DIR (an edited extract folder) and its image");
    make->add_option("INPUT", makeOptions->inputs, "ORIGINAL EDITED, or DIR")->required()->expected(1, 2);
    make->add_option("-o,--output", makeOptions->patchPath, "the patch")->required();
    make->add_option("--title", makeOptions->title, "a title for the patch");
    make->add_option("--notes", makeOptions->notes, "notes for the patch");
    make->add_flag("--relocate", makeOptions->relocate, "with DIR: move a data-disk file that outgrew its sectors");
    make->add_flag("--bps", makeOptions->bps, "a BPS patch of the whole image");
    make->callback([makeOptions] {
        makeOptions->output = makeOptions->patchPath;
        makePatch(*makeOptions);
    });

    auto applyOptions = std::make_shared<PatchOptions>();
    CLI::App* apply = patchCommand->add_subcommand("apply", "Write NEW: IMAGE with PATCH applied");
    apply->add_option("PATCH", applyOptions->patchPath, "the patch")->required();
    apply->add_option("IMAGE", applyOptions->image, "the player's image")->required();
    apply->add_option("-o,--output", applyOptions->output, "the new image");
    apply->add_flag("--check", applyOptions->check, "say what apply would do and write nothing");
    apply->add_flag("--bps", applyOptions->bps, "PATCH must be a BPS patch");
    apply->callback([applyOptions] { applyPatch(*applyOptions); });

    auto infoOptions = std::make_shared<PatchOptions>();
    CLI::App* info = patchCommand->add_subcommand("info", "Show what PATCH holds");
    info->add_option("PATCH", infoOptions->patchPath, "the patch")->required();
    info->add_flag("--json", infoOptions->json, "as JSON");
    info->callback([infoOptions] { patchInfo(*infoOptions); });
    for (CLI::App* sub : {make, apply, info}) sub->allow_windows_style_options(false);
}

}  // namespace ardane
