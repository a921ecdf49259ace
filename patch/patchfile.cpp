// Header (kHeaderSize bytes):
//   0  4  "ARDP"
//   4  1  version (1)
//   5  1  storage: 0 the body follows plain, 1 as one zlib stream
//   6  4  bodySize (u32), of the plain body
//  10  4  bodyCrc32 (u32), of the plain body
// Body, every field little-endian:
//   u32 titleLength, title; u32 notesLength, notes
//   original image: u64 size, u32 crc32, 20 sha1; edited image: the same
//   u32 fileCount, then per file:
//     u16 disk, u16 entry, u8 nameLength, name
//     u8 layout (0 data disk, 1 program disk)
//     place before, place after: data: u16 startSector, u16 endSector,
//       u32 size; program: u16 startAddress, u8 blockCount
//     original file: u64 size, u32 crc32, 20 sha1
//     u64 editedSize, u32 editedCrc32
//     u32 deltaLength, delta
//   nothing after the last file
#include "patchfile.h"

#include <cstring>

#include "filedelta.h"

namespace patch {

namespace {

// The largest value a u32 length or count field can hold. putLe drops higher bits silently, so the
// writers compare with this before they store a size.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
// The least bytes a record takes: a program disk's, with an empty name and
// a delta of one byte.
constexpr std::size_t kLeastRecord = 2 + 2 + 1 + 1 + 3 + 3 + (8 + 4 + 20) + 8 + 4 + 4 + 1;

// The length goes into four bytes, so callers must have held `bytes` to kMax32; a longer blob
// would be written whole behind a wrapped length.
void putBlob(Bytes& out, std::span<const std::uint8_t> bytes) {
    putLe(out, bytes.size(), 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Takes 32 bytes, 8 + 4 + 20, in the order that BodyReader::stamp reads them.
void putStamp(Bytes& out, const Stamp& s) {
    putLe(out, s.size, 8);
    putLe(out, s.crc32, 4);
    out.insert(out.end(), s.sha1.begin(), s.sha1.end());
}

// Writes 8 bytes for a data place and 3 for a program place, with nothing to tell them apart. The
// reader depends on the layout byte that writeBody puts before the pair.
void putPlace(Bytes& out, const Place& place) {
    if (const auto* data = std::get_if<DataPlace>(&place)) {
        putLe(out, data->startSector, 2);
        putLe(out, data->endSector, 2);
        putLe(out, data->size, 4);
    } else {
        const auto& program = std::get<ProgramPlace>(place);
        putLe(out, program.startAddress, 2);
        putLe(out, program.blockCount, 1);
    }
}

// A view of the string's own characters, valid only while `text` lives and is not changed.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads fields in order; the first that is missing or wrong stops it and
// leaves its reason.
class BodyReader {
public:
    explicit BodyReader(std::span<const std::uint8_t> body) : in(body) {}

    std::string error;
    // An empty `error` is the success state, so each reason passed to fail must be non-empty.
    bool ok() const { return error.empty(); }

    // After a failure this returns 0 and reads nothing more, so a caller can read several fields
    // in a row and test ok() once, before it relies on the values.
    std::uint64_t le(unsigned width, const char* what) {
        std::uint64_t v = 0;
        if (ok() && !in.le(v, width)) fail(std::string("patch truncated in ") + what);
        return ok() ? v : 0;
    }
    std::span<const std::uint8_t> bytes(std::uint64_t count, const char* what) {
        std::span<const std::uint8_t> s;
        // The count is cut to one more than what remains before it is narrowed to size_t. With 10
        // bytes left, a count of 2^32 + 5 becomes 11 and take refuses it; where size_t has 32
        // bits, a plain cast would make it 5 and succeed.
        if (ok() && !in.take(static_cast<std::size_t>(std::min<std::uint64_t>(count, in.remaining() + 1)), s))
            fail(std::string("patch truncated in ") + what);
        return ok() ? s : std::span<const std::uint8_t>{};
    }
    // If the length itself is cut off, le gives 0 and bytes returns an empty span without touching
    // the first error.
    std::span<const std::uint8_t> blob(const char* what) { return bytes(le(4, what), what); }
    Stamp stamp(const char* what) {
        Stamp s;
        s.size = le(8, what);
        s.crc32 = static_cast<std::uint32_t>(le(4, what));
        const auto digest = bytes(20, what);
        // After a failure `digest` is empty, so copying 20 bytes from it would read out of bounds.
        if (ok()) std::memcpy(s.sha1.data(), digest.data(), 20);
        return s;
    }
    // Any layout other than 0 is read as a program place, so readBody rejects values above 1
    // before it calls this. Once an error is set the fields are all zero and the result is to be
    // dropped.
    Place place(std::uint8_t layout, const char* what) {
        if (layout == 0) {
            DataPlace p;
            p.startSector = static_cast<std::uint16_t>(le(2, what));
            p.endSector = static_cast<std::uint16_t>(le(2, what));
            p.size = static_cast<std::uint32_t>(le(4, what));
            return p;
        }
        ProgramPlace p;
        p.startAddress = static_cast<std::uint16_t>(le(2, what));
        p.blockCount = static_cast<std::uint8_t>(le(1, what));
        return p;
    }
    std::size_t remaining() const { return in.remaining(); }
    void fail(std::string why) {
        // Keeps the first reason only; later failures are mostly consequences of it.
        if (ok()) error = std::move(why);
    }

private:
    ByteReader in;
};

}  // namespace

// Looks at the first four bytes alone: a known kind says nothing yet about whether the rest is
// complete or valid.
PatchKind patchKind(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return PatchKind::Unknown;
    if (std::memcmp(bytes.data(), kPatchMagic, 4) == 0) return PatchKind::FilePatch;
    if (std::memcmp(bytes.data(), kBpsMagic, 4) == 0) return PatchKind::Bps;
    return PatchKind::Unknown;
}

// Produces 4 + 1 + 1 + 4 + 4 = 14 bytes. readHeader picks the fields up by fixed offset, so the
// order here must not change without it.
Bytes writeHeader(const PatchHeader& header) {
    Bytes out(std::begin(kPatchMagic), std::end(kPatchMagic));
    out.push_back(header.version);
    out.push_back(static_cast<std::uint8_t>(header.storage));
    putLe(out, header.bodySize, 4);
    putLe(out, header.bodyCrc32, 4);
    return out;
}

Result<PatchHeader> readHeader(std::span<const std::uint8_t> bytes) {
    using R = Result<PatchHeader>;
    // Tested before the length, so that nine bytes starting with "BPS1" are reported as the wrong
    // kind of file and nine starting with "ARDP" as truncated. Fewer than four bytes count as
    // truncated too.
    if (bytes.size() >= 4 && patchKind(bytes) != PatchKind::FilePatch)
        return R::failure("not a file-level patch (no \"ARDP\" at its start)");
    if (bytes.size() < kHeaderSize) return R::failure("patch truncated in its header");
    PatchHeader header;
    header.version = bytes[4];
    if (header.version != kPatchVersion)
        return R::failure("patch version " + std::to_string(header.version) + " is not known (this reads version " +
                          std::to_string(kPatchVersion) + ")");
    // The byte must be checked before the cast below, so that `storage` holds one of the values
    // known here.
    if (bytes[5] > static_cast<std::uint8_t>(Storage::Zlib))
        return R::failure("patch body stored in an unknown way (" + std::to_string(bytes[5]) + ")");
    header.storage = static_cast<Storage>(bytes[5]);
    // Covers bodySize at offset 6 and bodyCrc32 at offset 10. The size check above lets the
    // results of both reads go unchecked.
    ByteReader in(bytes.subspan(6, 8));
    std::uint64_t v = 0;
    in.le(v, 4);
    header.bodySize = static_cast<std::uint32_t>(v);
    in.le(v, 4);
    header.bodyCrc32 = static_cast<std::uint32_t>(v);
    return R::success(header);
}

// Each limit is checked before the field it protects is written, since the field widths would cut
// a larger value. A failure discards the bytes gathered so far and names the record by its index
// from 0.
Result<Bytes> writeBody(const FilePatch& patch) {
    using R = Result<Bytes>;
    if (patch.title.size() > kMax32 || patch.notes.size() > kMax32) return R::failure("title or notes too long");
    if (patch.files.size() > kMax32) return R::failure("too many files");
    Bytes out;
    putBlob(out, bytesOf(patch.title));
    putBlob(out, bytesOf(patch.notes));
    putStamp(out, patch.originalImage);
    putStamp(out, patch.editedImage);
    putLe(out, patch.files.size(), 4);
    for (std::size_t k = 0; k < patch.files.size(); ++k) {
        const FileRecord& f = patch.files[k];
        const std::string which = "file record " + std::to_string(k) + ": ";
        if (f.name.size() > 255) return R::failure(which + "a name of more than 255 bytes");
        // One layout byte serves both places, so a record with a data place before and a program
        // place after could not be read back.
        if (f.before.index() != f.after.index())
            return R::failure(which + "the places before and after differ in layout");
        if (f.delta.size() > kMax32) return R::failure(which + "a delta of 4 GiB or more");
        // The edited size stands in the record and again at the start of the delta. readBody
        // refuses a record where they differ, so such a patch is not written either.
        const Result<std::uint64_t> declared = fileDeltaSize(f.delta);
        if (!declared.ok() || *declared.value != f.editedSize)
            return R::failure(which + "the delta does not declare the edited size");
        putLe(out, f.disk, 2);
        putLe(out, f.entry, 2);
        putLe(out, f.name.size(), 1);
        out.insert(out.end(), f.name.begin(), f.name.end());
        // The variant's index is the layout byte itself; reordering Place's alternatives would
        // change the format.
        putLe(out, f.before.index(), 1);
        putPlace(out, f.before);
        putPlace(out, f.after);
        putStamp(out, f.original);
        putLe(out, f.editedSize, 8);
        putLe(out, f.editedCrc32, 4);
        putBlob(out, f.delta);
    }
    return R::success(std::move(out));
}

// Parses the body in the order writeBody lays it down. Titles, names and deltas are copied out, so
// the result does not depend on `body` staying alive.
Result<FilePatch> readBody(std::span<const std::uint8_t> body) {
    using R = Result<FilePatch>;
    BodyReader in(body);
    FilePatch patch;
    const auto title = in.blob("the title");
    patch.title.assign(title.begin(), title.end());
    const auto notes = in.blob("the notes");
    patch.notes.assign(notes.begin(), notes.end());
    patch.originalImage = in.stamp("the original image's stamp");
    patch.editedImage = in.stamp("the edited image's stamp");
    const std::uint64_t count = in.le(4, "the file count");
    if (!in.ok()) return R::failure(in.error);
    // Bounds the claimed count by the bytes present before reserve allocates for it. A record
    // takes at least 61 bytes, so with 610 left a count of 11 is refused. Dividing, rather than
    // multiplying the count, cannot overflow.
    if (count > in.remaining() / kLeastRecord)
        return R::failure("patch truncated: " + std::to_string(count) + " file records claimed, room for " +
                          std::to_string(in.remaining() / kLeastRecord));
    patch.files.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count && in.ok(); ++k) {
        FileRecord f;
        f.disk = static_cast<std::uint16_t>(in.le(2, "a file record"));
        f.entry = static_cast<std::uint16_t>(in.le(2, "a file record"));
        const auto name = in.bytes(in.le(1, "a file record"), "a file record");
        f.name.assign(name.begin(), name.end());
        const auto layout = static_cast<std::uint8_t>(in.le(1, "a file record"));
        // The ok() test matters because a failed read also gives a layout of 0; the reason for
        // that failure is already recorded.
        if (in.ok() && layout > 1)
            in.fail("file record " + std::to_string(k) + ": unknown layout " + std::to_string(layout));
        f.before = in.place(layout, "a file record");
        f.after = in.place(layout, "a file record");
        f.original = in.stamp("a file record");
        f.editedSize = in.le(8, "a file record");
        f.editedCrc32 = static_cast<std::uint32_t>(in.le(4, "a file record"));
        const auto delta = in.blob("a file delta");
        // Leaves before the delta is examined, so that the reader's own reason is reported after
        // the loop instead of a size mismatch caused by an empty delta.
        if (!in.ok()) break;
        const Result<std::uint64_t> declared = fileDeltaSize(delta);
        if (!declared.ok() || *declared.value != f.editedSize)
            return R::failure("file record " + std::to_string(k) + ": its delta does not declare its edited size");
        f.delta.assign(delta.begin(), delta.end());
        patch.files.push_back(std::move(f));
    }
    if (!in.ok()) return R::failure(in.error);
    if (in.remaining() != 0) return R::failure("bytes after the last file record");
    return R::success(std::move(patch));
}

// Adds the body uncompressed, with bodySize and bodyCrc32 taken from those same bytes. The body is
// built first because the header needs both values.
Result<Bytes> writePatch(const FilePatch& patch, const Crc32& crc32) {
    Result<Bytes> body = writeBody(patch);
    if (!body.ok()) return body;
    if (body.value->size() > kMax32) return Result<Bytes>::failure("patch body of 4 GiB or more");
    PatchHeader header;
    header.bodySize = static_cast<std::uint32_t>(body.value->size());
    header.bodyCrc32 = crc32(*body.value);
    Bytes out = writeHeader(header);
    out.insert(out.end(), body.value->begin(), body.value->end());
    return Result<Bytes>::success(std::move(out));
}

// Checks run from cheap to costly: header, storage, exact length, CRC32, and only then the parse.
// For a zlib body the caller has to inflate it and go on with readBody itself.
Result<FilePatch> readPatch(std::span<const std::uint8_t> bytes, const Crc32& crc32) {
    using R = Result<FilePatch>;
    const Result<PatchHeader> header = readHeader(bytes);
    if (!header.ok()) return R::failure(header.error);
    if (header.value->storage != Storage::Plain) return R::failure("patch body is a zlib stream: inflate it first");
    const auto body = bytes.subspan(kHeaderSize);
    // The length must match exactly, so a short file and one with extra bytes get their own
    // messages rather than a CRC32 mismatch.
    if (body.size() != header.value->bodySize)
        return R::failure(body.size() < header.value->bodySize ? "patch truncated" : "bytes after the patch body");
    const std::uint32_t crc = crc32(body);
    if (crc != header.value->bodyCrc32)
        return R::failure("patch CRC32 expected " + crcText(header.value->bodyCrc32) + ", found " + crcText(crc));
    return readBody(body);
}

}  // namespace patch
