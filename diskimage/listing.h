// The listing of an image's directories: what `ardane list --json` prints
// and what extract keeps as DIR/manifest.json, in one shape:
//
//   { "image": { "path", "size", "crc32", "md5", "sha1" },
//     "layout": "data" | "program",
//     "disks": [ { "index", "entries": [ {
//         "index"      slot in the directory
//         "name"       the name as text (extractnames.h: readableName)
//         "size"       as the directory gives it, signed
//         "readable"   bytes from the start up to the first sector that
//                      cannot be read
//         "crc32", "md5", "sha1"   of those bytes, lowercase hexadecimal
//         "file"       its path inside DIR, with '/'
//         "overlaps"   indices of the entries of the disk sharing its space
//         data disk:    "nameBytes" (8 hex digits), "startSector", "endSector"
//         program disk: "startAddress", "blockCount" (as stored, 0 = 256)
//     } ] } ] }
//
// Text in the JSON is UTF-8. The writer refuses a listing whose text is not
// (an image path of other bytes among them) rather than change it, since a
// changed path would name another file; the reader takes only UTF-8, as JSON
// has it. Reading is strict: anything but the shape above, with values in
// their ranges and the rules of listingProblem, is refused with one message.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expected.h"
#include "digests.h"

namespace ardane {

enum class Layout { Data, Program };
std::string_view layoutName(Layout layout);  // "data", "program"

struct ImageSummary {
    std::string path;
    std::uint64_t size = 0;
    Digests digests;

    friend bool operator==(const ImageSummary&, const ImageSummary&) = default;
};

struct DataFields {
    std::array<std::uint8_t, 4> nameBytes{};
    std::uint16_t startSector = 0;
    std::uint16_t endSector = 0;

    friend bool operator==(const DataFields&, const DataFields&) = default;
};

struct ProgramFields {
    std::uint16_t startAddress = 0;
    std::uint8_t blockCount = 0;

    friend bool operator==(const ProgramFields&, const ProgramFields&) = default;
};

struct ListedEntry {
    int index = 0;
    std::string name;
    std::int32_t size = 0;
    std::uint32_t readable = 0;
    Digests digests;
    std::string file;
    std::vector<int> overlaps;
    std::variant<DataFields, ProgramFields> fields;

    friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

struct ListedDisk {
    int index = 0;
    std::vector<ListedEntry> entries;

    friend bool operator==(const ListedDisk&, const ListedDisk&) = default;
};

struct Listing {
    ImageSummary image;
    Layout layout = Layout::Data;
    std::vector<ListedDisk> disks;

    friend bool operator==(const Listing&, const Listing&) = default;
};

// The most text readListing takes. The largest listing written (64 disks
// of 256 entries that all overlap one another) is about 80 MB.
inline constexpr std::size_t kMaxListingText = std::size_t{128} << 20;

// Whether an entry may lack its digests (all three empty): never in a
// manifest; in what list prints of an image whose entries pass its bound,
// where they are written as null.
enum class Unhashed { Refused, AsNull };

// Nothing when the listing keeps every rule; else the first rule broken,
// with the place: `image.path` not empty and at most 4,096 bytes; at most
// 64 disks of distinct index 0-63 (the program disk: one, index 0); at most
// 256 entries per disk, of distinct index (0-255; the program disk: those
// progdisk extracts); fields of the disk's layout; a data entry's first
// name byte not 0 and its size (endSector - startSector + 1) x 512; a
// program entry's startAddress not 0 and its size its blocks x 256;
// `readable` whole sectors (blocks) and at most the size; hashes of 8, 32
// and 40 lowercase hexadecimal digits; `overlaps` ascending, each another
// entry of the same disk; every `file` one that entryFileProblem lets pass,
// no two the same where case and trailing dots do not count; all text
// UTF-8 (names at most 64 bytes). With Unhashed::AsNull an entry's digests
// may also be all three empty.
std::optional<std::string> listingProblem(const Listing& listing, Unhashed unhashed = Unhashed::Refused);

// Nothing when `file` may name a file inside DIR: a relative path of
// components joined by '/', none empty, "." or "..", each a safe file name
// (extractnames.h), no backslash, no colon, at most 1,024 bytes, and not
// manifest.json itself. Else the reason, in a few words.
std::optional<std::string> entryFileProblem(std::string_view file);

// The listing as JSON (two-space indentation, keys in the order above,
// ending in a line break); refused with listingProblem's message. With
// Unhashed::AsNull an entry without digests has null for each of them.
Expected<std::string> writeListing(const Listing& listing, Unhashed unhashed = Unhashed::Refused);

// The same text handed to `write` a part at a time (an entry's at most),
// for a listing whose text need not be held whole; nothing is handed on
// and the message returned where listingProblem refuses the listing.
std::optional<std::string> writeListing(const Listing& listing, Unhashed unhashed,
                                        const std::function<void(std::string_view)>& write);

// The listing as list prints it, a table a person reads at 100 columns:
//   image PATH: N bytes, crc32 C
//   layout data
//   disk D: K entries            ("1 entry")
// and under each disk's line, where it has entries, a header and a row
// for each entry: its slot, the name extract writes it under, where it
// lies (data disks: logical sectors S-E and its first sector as d88dir
// shows it, TRACK:tt SECTOR:ss in hexadecimal; the program disk: 256-byte
// blocks S-E and the first block's track and sector, with +BYTES where it
// begins inside the sector), size, readable bytes and CRC32 ("-" for an
// entry without digests), then a line "overlaps ..." where it shares
// sectors (blocks) with others. `withHashes` adds a line "md5 ... sha1
// ..." under the image's line and under each hashed entry's row. `path`
// is the image's path as given, which may be other bytes than UTF-8.
std::string renderListingText(const Listing& listing, const std::string& path, bool withHashes);

// The listing in a manifest's text, or one message saying what is wrong
// and where: "the manifest is not JSON (line 3, column 7)", "disks[0]
// .entries[4].file is absolute". Memory stays within the text's size and
// the listing's; text over kMaxListingText is not read.
Expected<Listing> readListing(std::string_view text);

}  // namespace ardane
