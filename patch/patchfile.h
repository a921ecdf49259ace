// The file-level patch: the changes to the files inside a disk image, each
// file's edited bytes as a delta against its original (filedelta.h), keyed
// by its disk and directory entry, so that it applies to any dump whose
// files are the same. docs/PATCHFORMAT.md has the field tables.
//
// The file starts with a header of kHeaderSize bytes that says how the
// body is stored (plain, or as a zlib stream that the shell inflates); the
// core writes and reads the header and the plain body. Every number is
// little-endian, byte by byte. No path and no time goes in: the same model
// gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bps.h"
#include "bytestream.h"
#include "result.h"

namespace patch {

inline constexpr std::uint8_t kPatchMagic[4] = {'A', 'R', 'D', 'P'};
inline constexpr std::uint8_t kPatchVersion = 1;
inline constexpr std::size_t kHeaderSize = 14;

using Sha1 = std::array<std::uint8_t, 20>;

// What identifies a whole image or a file: its size, CRC32 and SHA-1.
struct Stamp {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    Sha1 sha1{};
    bool operator==(const Stamp&) const = default;
};

// A data disk's entry: its first and last logical sectors and its size in
// bytes (the directory's fields).
struct DataPlace {
    std::uint16_t startSector = 0;
    std::uint16_t endSector = 0;
    std::uint32_t size = 0;
    bool operator==(const DataPlace&) const = default;
};
// A program disk's entry: its start address and block count as stored
// (0 meaning 256).
struct ProgramPlace {
    std::uint16_t startAddress = 0;
    std::uint8_t blockCount = 0;
    bool operator==(const ProgramPlace&) const = default;
};
// The layout byte of a record is the variant's index: 0 data disk,
// 1 program disk.
using Place = std::variant<DataPlace, ProgramPlace>;

struct FileRecord {
    std::uint16_t disk = 0;          // the disk's index in the image, from 0
    std::uint16_t entry = 0;         // the entry's index in its directory, from 0
    std::vector<std::uint8_t> name;  // the entry's name bytes as stored (at most 255)
    Place before;                    // the entry as it is in the original
    Place after;                     // the entry as it must become; the same layout
    Stamp original;                  // of the bytes extract writes for the original file
    std::uint64_t editedSize = 0;
    std::uint32_t editedCrc32 = 0;
    Bytes delta;  // filedelta.h; declares editedSize
    bool operator==(const FileRecord&) const = default;
};

struct FilePatch {
    std::string title;  // UTF-8, may be empty
    std::string notes;
    Stamp originalImage;
    Stamp editedImage;
    std::vector<FileRecord> files;
    bool operator==(const FilePatch&) const = default;
};

enum class Storage : std::uint8_t { Plain = 0, Zlib = 1 };

struct PatchHeader {
    std::uint8_t version = kPatchVersion;
    Storage storage = Storage::Plain;
    std::uint32_t bodySize = 0;   // the plain body's size
    std::uint32_t bodyCrc32 = 0;  // the plain body's CRC32
};

enum class PatchKind { FilePatch, Bps, Unknown };
// Told by the first four bytes.
PatchKind patchKind(std::span<const std::uint8_t> bytes);

Bytes writeHeader(const PatchHeader& header);
// Reads the first kHeaderSize bytes; an unknown version or storage is an
// error. The caller bounds bodySize before it inflates a zlib body.
Result<PatchHeader> readHeader(std::span<const std::uint8_t> bytes);

// The plain body; fails for a model that cannot be written (a name of more
// than 255 bytes, a record whose places differ in layout, a delta that does
// not declare editedSize, a text or a delta of 4 GiB or more).
Result<Bytes> writeBody(const FilePatch& patch);
// Reads the whole span as a body; every count is held against the bytes
// left, so memory stays within a small multiple of the span.
Result<FilePatch> readBody(std::span<const std::uint8_t> body);

// A whole patch file with its body stored plain, and back: the header's
// CRC32 checked against the body.
Result<Bytes> writePatch(const FilePatch& patch, const Crc32& crc32);
Result<FilePatch> readPatch(std::span<const std::uint8_t> bytes, const Crc32& crc32);

}  // namespace patch
