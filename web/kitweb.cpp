// The web page's module: the cores over the bytes the page hands in, and
// their results handed back as text (JSON) or bytes. The page holds one
// image at a time; every call answers into one result buffer, which stays
// valid until the next call (kit_result, kit_result_size; a number beside
// it in kit_value).
//
// What the programs take from the host the module asks of the page, which
// defines it before it calls in: the digests (hash-wasm: kitDigests,
// kitCrc32, kitSha1) and the characters of code page 932 (the browser's
// TextDecoder: kitCp932).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include "extractbound.h"
#include "extractnames.h"
#include "imagebytes.h"
#include "imageinfo.h"
#include "imageplaces.h"
#include "imagereader.h"
#include "listing.h"
#include "patchfile.h"
#include "patchwork.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace ardane;

EM_JS(void, kit_js_digests, (const std::uint8_t* bytes, std::size_t size, char* out), {
    const text = Module.kitDigests(HEAPU8.subarray(bytes, bytes + size));
    for (let k = 0; k < 80; ++k) HEAPU8[out + k] = text.charCodeAt(k);
});

EM_JS(std::uint32_t, kit_js_crc32, (const std::uint8_t* bytes, std::size_t size), {
    return Module.kitCrc32(HEAPU8.subarray(bytes, bytes + size));
});

EM_JS(void, kit_js_sha1, (const std::uint8_t* bytes, std::size_t size, std::uint8_t* out), {
    HEAPU8.set(Module.kitSha1(HEAPU8.subarray(bytes, bytes + size)), out);
});

// The UTF-8 text of one character of code page 932 into `out` (at most
// `room` bytes); its length, or -1 where the browser has none for it.
EM_JS(int, kit_js_cp932, (const char* bytes, std::size_t size, char* out, std::size_t room), {
    const text = Module.kitCp932(HEAPU8.subarray(bytes, bytes + size));
    if (text === null) return -1;
    const utf8 = new TextEncoder().encode(text);
    if (utf8.length > room) return -1;
    HEAPU8.set(utf8, out);
    return utf8.length;
});

const CharacterDecoder browserDecoder = [](std::string_view bytes) -> std::optional<std::string> {
    char text[16];
    const int length = kit_js_cp932(bytes.data(), bytes.size(), text, sizeof text);
    if (length < 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
};

Digests digestsOf(std::span<const std::uint8_t> bytes) {
    char text[80];
    kit_js_digests(bytes.data(), bytes.size(), text);
    return Digests{std::string(text, 8), std::string(text + 8, 32), std::string(text + 40, 40)};
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) { return kit_js_crc32(bytes.data(), bytes.size()); }

patch::Sha1 sha1Of(std::span<const std::uint8_t> bytes) {
    patch::Sha1 sha1{};
    kit_js_sha1(bytes.data(), bytes.size(), sha1.data());
    return sha1;
}

patchwork::Tools tools() {
    patchwork::Tools t;
    t.crc32 = crc32Of;
    t.sha1 = sha1Of;
    return t;
}

// The image the page opened, as the kit reads it.
struct Opened {
    std::vector<std::uint8_t> bytes;
    std::string name;
    std::unique_ptr<ImageReader> reader;
    ImageListing listed;
    std::optional<ImageInfo> info;  // its structure, once asked for
    std::uint64_t bound = 0;        // of the bytes hashed and extracted

    const ImageInfo& structure() {
        if (!info) info = reader->structure(name);
        return *info;
    }
};

std::unique_ptr<Opened> opened;
std::vector<std::uint8_t> result;
double value = 0;
std::vector<std::uint8_t> patched;

void answer(std::span<const std::uint8_t> bytes) { result.assign(bytes.begin(), bytes.end()); }
void answer(const std::string& text) { result.assign(text.begin(), text.end()); }

// The digests list gives, which the listing without them left empty: of
// the image, and of every entry before the first that the bound left
// without pieces. Entries that name the same stretches are hashed once,
// as the bound counts them once: 16,384 entries may all name one disk.
void addDigests(Opened& image) {
    ImageListing& listed = image.listed;
    listed.listing.image.digests = digestsOf(image.bytes);
    const MemoryImageBytes bytes(image.bytes);
    std::map<std::vector<Piece>, Digests, PiecesLess> known;
    for (std::size_t d = 0; d < listed.listing.disks.size(); ++d) {
        auto& entries = listed.listing.disks[d].entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (listed.unhashed > 0 && (d > listed.firstUnhashedDisk ||
                                        (d == listed.firstUnhashedDisk && e >= listed.firstUnhashedEntry)))
                return;
            const std::vector<Piece>& pieces = listed.pieces[d][e];
            auto [at, added] = known.try_emplace(pieces);
            if (added) at->second = digestsOf(bytes.gather(pieces));
            entries[e].digests = at->second;
        }
    }
}

// Which entry of the listing each byte of the image belongs to, for the
// map's colours: the first entry whose pieces hold it. The pieces, which
// may overlap, are cut into stretches that each one entry or none holds
// first, found by a binary search.
class FileOfOffset {
public:
    explicit FileOfOffset(const ImageListing& listed) {
        struct Edge {
            std::uint64_t at;
            bool starts;
            int file;
        };
        std::vector<Edge> edges;
        int file = 0;
        for (const auto& disk : listed.pieces)
            for (const auto& pieces : disk) {
                for (const Piece& piece : pieces)
                    if (piece.length > 0) {
                        edges.push_back({piece.offset, true, file});
                        edges.push_back({piece.offset + piece.length, false, file});
                    }
                ++file;
            }
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
        std::multiset<int> holding;
        for (std::size_t k = 0; k < edges.size();) {
            const std::uint64_t at = edges[k].at;
            for (; k < edges.size() && edges[k].at == at; ++k) {
                if (edges[k].starts)
                    holding.insert(edges[k].file);
                else
                    holding.erase(holding.find(edges[k].file));
            }
            const int first = holding.empty() ? -1 : *holding.begin();
            if (stretches.empty() || stretches.back().file != first) stretches.push_back({at, first});
        }
    }
    int at(std::uint64_t offset) const {
        auto it = std::upper_bound(stretches.begin(), stretches.end(), offset,
                                   [](std::uint64_t o, const Stretch& s) { return o < s.from; });
        return it == stretches.begin() ? -1 : std::prev(it)->file;
    }

private:
    struct Stretch {
        std::uint64_t from;  // up to the next stretch's start
        int file;
    };
    std::vector<Stretch> stretches;
};

// A refusal of the cores, thrown on to the call's guard.
struct Refusal : std::exception {
    explicit Refusal(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};
template <class T>
T valueOf(Expected<T> expected) {
    if (!expected) throw Refusal(expected.error());
    return std::move(expected.value());
}

// Runs `work`, turning what it throws into the answer 0 with its message.
template <class Work>
int guarded(Work work) {
    try {
        return work();
    } catch (const std::exception& e) {
        answer(std::string(e.what()));
        return 0;
    }
}

}  // namespace

extern "C" {

// Takes the image: the module keeps its own copy of `size` bytes at
// `bytes`, and `name` (UTF-8) as the path its listing shows. 1 when the
// kit reads it as an image; 0 and the reason as the result when not.
EMSCRIPTEN_KEEPALIVE int kit_open(const std::uint8_t* bytes, std::size_t size, const char* name) {
    opened.reset();
    return guarded([&] {
        auto image = std::make_unique<Opened>();
        image->name = name;
        try {
            image->bytes.assign(bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            // The page's copy and the module's own do not fit in its memory.
            answer(image->name + ": " + std::to_string(size) + " bytes do not fit in the page's memory");
            return 0;
        }
        auto reader = openImage(std::span<const std::uint8_t>(image->bytes), image->name);
        if (!reader) {
            answer(reader.error());
            return 0;
        }
        image->reader = std::move(reader.value());
        // The bytes hashed stay within extract's bound, as list keeps them:
        // an image of a megabyte may name thousands of times as many.
        image->bound = extractLimit(image->reader->diskCount(), image->bytes.size());
        image->listed = valueOf(
            listImagePlaces(*image->reader, image->bytes.size(), image->name, browserDecoder, image->bound));
        addDigests(*image);
        opened = std::move(image);
        return 1;
    });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* kit_result() { return result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kit_result_size() { return result.size(); }
EMSCRIPTEN_KEEPALIVE double kit_value() { return value; }

// The structure `ardane info --json` gives, as its text.
EMSCRIPTEN_KEEPALIVE int kit_info() {
    if (!opened) return 0;
    return guarded([] {
        const ImageInfo& info = opened->structure();
        auto json = renderInfoJson(info, findAnomalies(info), browserDecoder);
        if (!json) {
            answer(json.error());
            return 0;
        }
        answer(json.value());
        return 1;
    });
}

// The map of each disk: a cell per sector as info maps it, with its ID,
// size, status and deleted mark and the file it belongs to (its place in
// the listing's entries, all disks' one after another; -1 for none):
//   { "files": [FILE...], "disks": [ { "index", "slots", "expectedTracks",
//       "tracks": [ { "index", "cells": [ [STATE, C, H, R, N, SIZE,
//       STATUS, DELETED, FILE] ] } ] } ] }
// "slots" is the layout's sectors per track where it applies to the disk
// (0 where every sector walked is mapped); a missing sector ("-") has the
// layout's ID alone.
EMSCRIPTEN_KEEPALIVE int kit_map() {
    if (!opened) return 0;
    return guarded([] {
        const ImageInfo& info = opened->structure();
        const FileOfOffset fileOf(opened->listed);
        const LayoutShape shape = layoutShapeOf(info.layout);
        Json files = Json::array();
        for (const auto& disk : opened->listed.listing.disks)
            for (const auto& entry : disk.entries) files.push_back(entry.file);
        // Written as text, a cell at a time: a 64-disk image has 92,160.
        std::string out = "{\"files\":" + files.dump() + ",\"disks\":[";
        const auto number = [&out](std::int64_t v) { out += std::to_string(v); };
        bool firstDisk = true;
        for (const DiskInfo& disk : info.disks) {
            const bool applies = layoutAppliesTo(info, disk);
            std::vector<const TrackInfo*> byIndex(d88::kTrackCount, nullptr);
            for (const TrackInfo& t : disk.tracks)
                if (t.index >= 0 && t.index < d88::kTrackCount) byIndex[static_cast<std::size_t>(t.index)] = &t;
            out += firstDisk ? "{\"index\":" : ",{\"index\":";
            firstDisk = false;
            number(disk.index);
            out += ",\"slots\":";
            number(applies ? shape.sectorsPerTrack : 0);
            out += ",\"expectedTracks\":";
            number(applies ? shape.tracks : 0);
            out += ",\"tracks\":[";
            bool firstTrack = true;
            for (int t = 0; t < d88::kTrackCount; ++t) {
                const TrackInfo* track = byIndex[static_cast<std::size_t>(t)];
                const bool expected = applies && t < shape.tracks;
                if (!track && !expected) continue;
                out += firstTrack ? "{\"index\":" : ",{\"index\":";
                firstTrack = false;
                number(t);
                out += ",\"cells\":[";
                int position = 0;
                for (const MapCell& cell : trackCells(track, t, expected, info.layout, info.fileSize)) {
                    out += position == 0 ? "[\"" : ",[\"";
                    out += cell.state;
                    out += '"';
                    ++position;
                    if (cell.header < 0) {
                        // The layout's sector looked for.
                        for (const int field : {t / 2, t % 2, position, shape.byIdAlone ? 2 : 3}) {
                            out += ',';
                            number(field);
                        }
                        out += ']';
                        continue;
                    }
                    const SectorHeaderInfo& s = track->headers()[static_cast<std::size_t>(cell.header)];
                    for (const std::int64_t field : {std::int64_t{s.c}, std::int64_t{s.h}, std::int64_t{s.r},
                                                     std::int64_t{s.n}, std::int64_t{s.dataSize},
                                                     std::int64_t{s.status}, std::int64_t{s.deletedMark},
                                                     std::int64_t{fileOf.at(s.dataOffset)}}) {
                        out += ',';
                        number(field);
                    }
                    out += ']';
                }
                out += "]}";
            }
            out += "]}";
        }
        out += "]}";
        answer(out);
        return 1;
    });
}

// The listing `ardane list --json` gives, as its text; the value is the
// count of entries the bound left without hashes (null in the text), which
// kit_listing_note tells as list does.
EMSCRIPTEN_KEEPALIVE int kit_listing() {
    if (!opened) return 0;
    return guarded([] {
        auto text = writeListing(opened->listed.listing, Unhashed::AsNull);
        if (!text) {
            answer(text.error());
            return 0;
        }
        answer(text.value());
        value = static_cast<double>(opened->listed.unhashed);
        return 1;
    });
}

// list's line for a listing whose entries passed the bound; empty for one
// whose entries are all hashed.
EMSCRIPTEN_KEEPALIVE int kit_listing_note() {
    if (!opened) return 0;
    const ImageListing& listed = opened->listed;
    if (listed.unhashed == 0) {
        answer(std::string());
        return 1;
    }
    const ListedDisk& disk = listed.listing.disks[listed.firstUnhashedDisk];
    answer("bound of " + std::to_string(opened->bound) + " bytes hashed reached: " + std::to_string(listed.unhashed) +
           (listed.unhashed == 1 ? " entry" : " entries") + " from entry " +
           std::to_string(disk.entries[listed.firstUnhashedEntry].index) + " of disk " + std::to_string(disk.index) +
           " on listed without hashes");
    return 1;
}

// Whether extract writes the image's files: 1 when their bytes stay within
// its bound; 0 and extract's refusal when not.
EMSCRIPTEN_KEEPALIVE int kit_extractable() {
    if (!opened) return 0;
    std::uint64_t content = 0;
    for (const ListedDisk& disk : opened->listed.listing.disks)
        for (const ListedEntry& entry : disk.entries) content += entry.readable;
    if (content <= opened->bound) return 1;
    answer("the entries of " + opened->name + " name " + std::to_string(content) +
           " bytes, more than its disks can hold (" + std::to_string(opened->bound) + "); nothing was extracted");
    return 0;
}

// The bytes extract writes for entry `entry` of the listing's disk `disk`
// (their places in the listing).
EMSCRIPTEN_KEEPALIVE int kit_entry(int disk, int entry) {
    if (!opened || disk < 0 || static_cast<std::size_t>(disk) >= opened->listed.pieces.size()) return 0;
    const auto& pieces = opened->listed.pieces[static_cast<std::size_t>(disk)];
    if (entry < 0 || static_cast<std::size_t>(entry) >= pieces.size()) return 0;
    answer(MemoryImageBytes(opened->bytes).gather(pieces[static_cast<std::size_t>(entry)]));
    return 1;
}

// What a patch needs before it is applied: 2 when its body is stored as a
// zlib stream, the stream as the result and the plain body's size as the
// value, for the page to inflate; 1 when nothing is to be inflated; 0 and
// the refusal, in the words of patch apply, naming the patch `name`.
EMSCRIPTEN_KEEPALIVE int kit_patch_body(const std::uint8_t* bytes, std::size_t size, const char* name) {
    if (!opened) return 0;
    return guarded([&] {
        const std::span<const std::uint8_t> file(bytes, size);
        const patch::PatchKind kind = valueOf(patchwork::patchKindOf(file, name));
        if (kind == patch::PatchKind::Bps) return 1;
        const patchwork::StoredPatch stored =
            valueOf(patchwork::readStoredPatch(file, patchwork::mostBodyFor(opened->bytes.size()), name));
        if (stored.header.storage == patch::Storage::Plain) return 1;
        answer(stored.stored);
        value = stored.header.bodySize;
        return 2;
    });
}

// The patch `name` checked against the image and applied as patch apply
// applies it: 1 and what apply --check prints, then what apply prints for
// NEW `newName`, the new image kept for kit_patched; 0 and the refusal.
// `body` is the plain body the page inflated from the stream
// kit_patch_body gave (`inflated` 0 where the stream was damaged or not
// of the size the header says), or none.
EMSCRIPTEN_KEEPALIVE int kit_patch(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* body,
                                   std::size_t bodySize, int inflated, const char* name, const char* newName) {
    patched.clear();
    if (!opened) return 0;
    return guarded([&] {
        const std::span<const std::uint8_t> file(bytes, size);
        const patchwork::ApplyNames names{name, opened->name, newName};
        const patch::PatchKind kind = valueOf(patchwork::patchKindOf(file, names.patch));
        patchwork::AppliedPatch applied;
        if (kind == patch::PatchKind::Bps) {
            applied = valueOf(patchwork::applyBpsInMemory(file, opened->bytes, names, crc32Of));
        } else {
            const patchwork::StoredPatch stored = valueOf(
                patchwork::readStoredPatch(file, patchwork::mostBodyFor(opened->bytes.size()), names.patch));
            std::span<const std::uint8_t> plain = stored.stored;
            if (stored.header.storage == patch::Storage::Zlib) {
                if (!inflated || bodySize != stored.header.bodySize)
                    throw Refusal(patchwork::damagedBody(names.patch, stored.header.bodySize));
                plain = {body, bodySize};
            }
            applied = valueOf(patchwork::applyFilePatchInMemory(stored.header, plain, opened->bytes, names,
                                                                browserDecoder, tools()));
        }
        answer(applied.checked + applied.applied);
        patched = std::move(applied.image);
        return 1;
    });
}

// The largest file the module reads as an image (0) or as a patch (1),
// as ardane reads them: an image within the formats' 32-bit sizes, a
// patch within patchwork's bound. The page refuses a longer one before it
// reads it, in ardane's words.
EMSCRIPTEN_KEEPALIVE double kit_file_limit(int patchFile) {
    return patchFile ? static_cast<double>(patchwork::kMostPatchFile) : 4294967295.0;
}

// The new image of the last patch applied.
EMSCRIPTEN_KEEPALIVE int kit_patched() {
    answer(patched);
    return 1;
}

}  // extern "C"
