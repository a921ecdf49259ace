/*
 * Checks a listing of a disk image's entries against the rules its fields must keep, then writes
 * it as indented JSON. The check stops at the first problem and returns a sentence that starts
 * with its place in the JSON, such as disks[0].entries[3].size. Writing runs that check before any
 * output, so the code that builds the text relies on indices, names and field kinds already being
 * right. The text goes to a callback piece by piece, with the outer brackets spelled by hand
 * around separately dumped entries, and a second overload gathers the pieces into one string.
 */
#include "listing.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "extractnames.h"
#include "programdirectory.h"
#include "utf8.h"

namespace ardane {

namespace {

// The length limits count bytes of UTF-8, not characters. The messages below spell the limits out
// as text, so a changed value needs its message changed too.
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxFileBytes = 1024;
// This and kMaxEntries also size the bitsets in listingProblem, so the highest index allowed is
// one below each: 63 and 255.
constexpr int kMaxDisks = 64;
constexpr int kMaxEntries = 256;

std::string at(const std::string& place, std::string_view problem) { return place + " " + std::string(problem); }

// The length must match exactly and capitals are refused, so a digest has just one accepted
// spelling.
bool isLowerHex(std::string_view text, std::size_t digits) {
    return text.size() == digits &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> digestsProblem(const Digests& d, const std::string& place) {
    if (!isLowerHex(d.crc32, 8)) return at(place + ".crc32", "must be 8 lowercase hexadecimal digits");
    if (!isLowerHex(d.md5, 32)) return at(place + ".md5", "must be 32 lowercase hexadecimal digits");
    if (!isLowerHex(d.sha1, 40)) return at(place + ".sha1", "must be 40 lowercase hexadecimal digits");
    return std::nullopt;
}

// The table of extracted entries decides this, but the message in listingProblem names the indices
// by hand; a change to the table must be made there as well.
bool isProgramEntryIndex(int index) {
    return std::find(diskcore::programdisk::kExtractedEntries.begin(), diskcore::programdisk::kExtractedEntries.end(), index) !=
           diskcore::programdisk::kExtractedEntries.end();
}

// The layout chooses which alternative of the fields variant must be present. The size is then
// worked out again from those fields and must equal the stated one, so the two cannot disagree in
// a written listing.
std::optional<std::string> fieldsProblem(const ListedEntry& e, Layout layout, const std::string& place) {
    std::int64_t size = 0;
    std::int64_t unit = 0;
    if (layout == Layout::Data) {
        const auto* d = std::get_if<DataFields>(&e.fields);
        if (!d) return at(place, "has the fields of a program-disk entry on a data disk");
        if (d->nameBytes[0] == 0) return at(place + ".nameBytes", "must not begin with 00, which marks a free entry");
        // Widened before the subtraction, so an end before the start gives zero or less instead of
        // wrapping. Sectors 10 to 12 give 3 * 512 = 1536; start 10 with end 8 gives -512, and that
        // negative value is what the entry's size must hold.
        size = (std::int64_t{d->endSector} - d->startSector + 1) * 512;
        unit = 512;
    } else {
        const auto* p = std::get_if<ProgramFields>(&e.fields);
        if (!p) return at(place, "has the fields of a data-disk entry on the program disk");
        if (p->startAddress == 0) return at(place + ".startAddress", "must not be 0, which marks an empty entry");
        // A block count of 0 means 256 blocks: (0 - 1) & 0xFF is 255, plus 1 is 256, times 256 is
        // 65536 bytes. A count of 1 gives 256 bytes.
        size = std::int64_t{((p->blockCount - 1) & 0xFF) + 1} * 256;
        unit = 256;
    }
    // The upper bound for readable is held at 0 when the size is negative, so an entry whose end
    // lies before its start can have nothing readable.
    if (e.size != size) return at(place + ".size", "must be " + std::to_string(size) + ", as its fields give it");
    if (e.readable > std::max<std::int64_t>(size, 0) || e.readable % unit != 0)
        return at(place + ".readable",
                  "must be a multiple of " + std::to_string(unit) + " from 0 to " + std::to_string(std::max<std::int64_t>(size, 0)));
    return std::nullopt;
}

}  // namespace

std::string_view layoutName(Layout layout) { return layout == Layout::Data ? "data" : "program"; }

// Returns only the phrase, without a place; listingProblem puts the entry's .file place before it.
// The empty check must stay first, since front() needs at least one character.
std::optional<std::string> entryFileProblem(std::string_view file) {
    if (file.empty()) return "is empty";
    if (file.size() > kMaxFileBytes) return "is longer than 1024 bytes";
    if (!kit::utf8::isValid(file)) return "is not UTF-8";
    if (file.front() == '/') return "is absolute";
    if (file.find('\\') != std::string_view::npos) return "holds a backslash";
    if (file.find(':') != std::string_view::npos) return "holds a colon";
    // The bound is <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // the length, and finds an empty component. For "a/b" the last round sets start to 4, past the
    // length 3, and the loop ends.
    for (std::size_t start = 0; start <= file.size();) {
        const std::size_t end = std::min(file.find('/', start), file.size());
        const std::string_view part = file.substr(start, end - start);
        if (part.empty()) return "has an empty component";
        if (part == "..") return "holds ..";
        if (part == ".") return "holds .";
        if (!isSafeFileName(part)) return "has a component that is not a safe file name";
        start = end + 1;
    }
    // Compared by nameKey, as listingProblem compares files with each other, so any spelling with
    // the same key as the manifest is refused too.
    if (nameKey(file) == nameKey("manifest.json")) return "is the manifest itself";
    return std::nullopt;
}

std::optional<std::string> listingProblem(const Listing& listing, Unhashed unhashed) {
    const ImageSummary& image = listing.image;
    if (image.path.empty()) return at("image.path", "is empty");
    if (image.path.size() > kMaxPathBytes) return at("image.path", "is longer than 4096 bytes");
    if (!kit::utf8::isValid(image.path)) return at("image.path", "is not UTF-8");
    if (image.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return at("image.size", "is past 9223372036854775807");
    // The image's own digests are checked whatever unhashed says; only entries may go without.
    if (auto problem = digestsProblem(image.digests, "image")) return problem;

    const bool program = listing.layout == Layout::Program;
    // No disks at all is accepted, for either layout.
    if (listing.disks.size() > static_cast<std::size_t>(program ? 1 : kMaxDisks))
        return at("disks", program ? "must hold one disk at most: the program disk" : "holds more than 64 disks");
    std::bitset<kMaxDisks> diskSeen;
    std::map<std::string, std::string> fileKeys;  // the place of each file so far
    for (std::size_t d = 0; d < listing.disks.size(); ++d) {
        const ListedDisk& disk = listing.disks[d];
        const std::string diskPlace = "disks[" + std::to_string(d) + "]";
        // The range check must come before the bitset is touched, as operator[] does not check its
        // position.
        if (disk.index < 0 || disk.index >= (program ? 1 : kMaxDisks))
            return at(diskPlace + ".index", program ? "must be 0" : "must be a whole number from 0 to 63");
        if (diskSeen[disk.index]) return at(diskPlace + ".index", std::to_string(disk.index) + " is there twice");
        diskSeen[disk.index] = true;
        if (disk.entries.size() > static_cast<std::size_t>(kMaxEntries)) return at(diskPlace + ".entries", "holds more than 256 entries");

        std::bitset<kMaxEntries> entrySeen;
        // Indices get a pass of their own, so that entrySeen is complete before overlaps are
        // checked; an entry may name one that comes later in the list.
        for (std::size_t i = 0; i < disk.entries.size(); ++i) {
            const ListedEntry& e = disk.entries[i];
            const std::string place = diskPlace + ".entries[" + std::to_string(i) + "]";
            if (e.index < 0 || e.index >= kMaxEntries || (program && !isProgramEntryIndex(e.index)))
                return at(place + ".index", program ? "must be an entry that progdisk extracts: 1, 2, 10 to 35, 190 to 194"
                                                    : "must be a whole number from 0 to 255");
            if (entrySeen[e.index]) return at(place + ".index", std::to_string(e.index) + " is there twice on this disk");
            entrySeen[e.index] = true;
        }
        for (std::size_t i = 0; i < disk.entries.size(); ++i) {
            const ListedEntry& e = disk.entries[i];
            const std::string place = diskPlace + ".entries[" + std::to_string(i) + "]";
            if (e.name.size() > kMaxNameBytes) return at(place + ".name", "is longer than 64 bytes");
            if (!kit::utf8::isValid(e.name)) return at(place + ".name", "is not UTF-8");
            if (auto problem = fieldsProblem(e, listing.layout, place)) return problem;
            // Default digests mark an entry that was not hashed. They pass only under
            // Unhashed::AsNull, and putDigests then writes them as null; otherwise they face the
            // same digit check as others.
            const bool withoutDigests = e.digests == Digests{};
            if (!(withoutDigests && unhashed == Unhashed::AsNull))
                if (auto problem = digestsProblem(e.digests, place)) return problem;
            if (auto problem = entryFileProblem(e.file)) return at(place + ".file", *problem);
            // The map outlives the disk loop, so entries on different disks cannot share a file
            // either. When the key is taken, emplace leaves the map alone and returns the earlier
            // element, whose place goes into the message.
            const auto [other, fresh] = fileKeys.emplace(nameKey(e.file), place);
            if (!fresh) return at(place + ".file", "names the same file as " + other->second + ".file");
            for (std::size_t k = 0; k < e.overlaps.size(); ++k) {
                const int o = e.overlaps[k];
                const std::string overlapPlace = place + ".overlaps[" + std::to_string(k) + "]";
                if (o < 0 || o >= kMaxEntries || !entrySeen[o] || o == e.index)
                    return at(overlapPlace, "must be the index of another entry of this disk");
                // Strictly rising order also rules out repeats: 3, 7, 7 is refused at the third
                // element.
                if (k > 0 && o <= e.overlaps[k - 1]) return at(overlapPlace, "must be above the one before it");
            }
        }
    }
    return std::nullopt;
}

namespace {

using Json = nlohmann::ordered_json;

// The three keys are written in both cases, so a reader finds null and not a missing key.
void putDigests(Json& object, const Digests& d) {
    if (d == Digests{}) {  // an entry past list's bound
        object["crc32"] = nullptr;
        object["md5"] = nullptr;
        object["sha1"] = nullptr;
        return;
    }
    object["crc32"] = d.crc32;
    object["md5"] = d.md5;
    object["sha1"] = d.sha1;
}

// ordered_json keeps keys in the order they are first assigned, so the order of these statements
// is the order in the output.
Json entryJson(const ListedEntry& e) {
    Json entry;
    entry["index"] = e.index;
    entry["name"] = e.name;
    entry["size"] = e.size;
    entry["readable"] = e.readable;
    putDigests(entry, e.digests);
    entry["file"] = e.file;
    entry["overlaps"] = e.overlaps;
    if (const auto* d = std::get_if<DataFields>(&e.fields)) {
        entry["nameBytes"] = lowerHex(d->nameBytes);
        entry["startSector"] = d->startSector;
        entry["endSector"] = d->endSector;
    } else if (const auto* p = std::get_if<ProgramFields>(&e.fields)) {
        entry["startAddress"] = p->startAddress;
        entry["blockCount"] = p->blockCount;
    }
    return entry;
}

// `value` as dump(2) writes it `depth` levels down: every line after the
// first indented by two spaces a level (JSON text holds no line break
// inside a string).
std::string nested(const Json& value, std::size_t depth) {
    const std::string text = value.dump(2);
    // At depth 4 this adds 8 spaces, so the keys that dump(2) indents by 2 land in column 10,
    // inside the entry's brace at 8.
    const std::string indent(2 * depth, ' ');
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

std::optional<std::string> writeListing(const Listing& listing, Unhashed unhashed,
                                        const std::function<void(std::string_view)>& write) {
    // Must come before the first write, so a refused listing sends nothing to the callback. It
    // also ensures that path, names and files are UTF-8; dump throws on text that is not.
    if (auto problem = listingProblem(listing, unhashed)) return problem;
    // The text of the whole tree's dump(2), made an entry at a time.
    Json image;
    image["path"] = listing.image.path;
    image["size"] = listing.image.size;
    putDigests(image, listing.image.digests);
    write("{\n  \"image\": " + nested(image, 1) + ",\n  \"layout\": " + Json(std::string(layoutName(listing.layout))).dump() +
          ",\n  \"disks\": ");
    // dump(2) puts an empty array on one line as [], so the empty cases here and for entries are
    // written apart, and the closing bracket further down is skipped for them.
    if (listing.disks.empty()) write("[]");
    for (std::size_t d = 0; d < listing.disks.size(); ++d) {
        const ListedDisk& disk = listing.disks[d];
        // The separator goes before each disk, "[" for the first and "," for later ones, so no
        // comma is left after the last. Entries follow the same pattern.
        write(std::string(d == 0 ? "[" : ",") + "\n    {\n      \"index\": " + Json(disk.index).dump() +
              ",\n      \"entries\": ");
        if (disk.entries.empty()) write("[]");
        for (std::size_t k = 0; k < disk.entries.size(); ++k)
            write(std::string(k == 0 ? "[" : ",") + "\n        " + nested(entryJson(disk.entries[k]), 4));
        if (!disk.entries.empty()) write("\n      ]");
        write("\n    }");
    }
    if (!listing.disks.empty()) write("\n  ]");
    write("\n}\n");
    return std::nullopt;
}

// Gathers the pieces in memory. A problem is found before any piece arrives, so a Failure never
// drops half-built text.
Expected<std::string> writeListing(const Listing& listing, Unhashed unhashed) {
    std::string text;
    if (auto problem = writeListing(listing, unhashed, [&text](std::string_view part) { text += part; }))
        return Failure{*problem};
    return text;
}

}  // namespace ardane
