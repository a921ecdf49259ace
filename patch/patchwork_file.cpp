// The patch files read and written over their bytes: the kind told by the
// first bytes, the file-level patch's header and plain body, the BPS
// patch's header, and a BPS patch applied.
#include <algorithm>
#include <string>
#include <utility>

#include "patchwork.h"

namespace ardane::patchwork {

// Reads patches out of bytes already in memory and puts the parts of one together again. The first
// bytes tell the kind. A file-level patch then goes through readStoredPatch, which checks the
// header and leaves the body as it is stored, and, once the caller holds that body plain, through
// readPatchBody, which turns it into a model. A BPS patch is read whole by readBpsToApply, and its
// header is then run over an image by applyBpsPatch. Refusals come back as a Failure holding a
// message for the user, and no file is opened or written here.
Expected<patch::PatchKind> patchKindOf(std::span<const std::uint8_t> bytes, const std::string& name, bool bpsRequired) {
    const patch::PatchKind kind = patch::patchKind(bytes);
    // This test stands before the one for Unknown, so where BPS is required, bytes of no known
    // kind get this message too.
    if (bpsRequired && kind != patch::PatchKind::Bps)
        return Failure{name + " is not a BPS patch (it does not start with BPS1)"};
    if (kind == patch::PatchKind::Unknown)
        return Failure{name + " is no patch ardane knows: it starts neither with ARDP nor with BPS1"};
    return kind;
}

// Checks what the header claims before the body is unpacked or summed. The body's CRC32 is left to
// readPatchBody, since it is taken over the plain bytes.
Expected<StoredPatch> readStoredPatch(std::span<const std::uint8_t> file, std::uint64_t maxBody, const std::string& name) {
    const patch::Result<patch::PatchHeader> header = patch::readHeader(file);
    if (!header.ok()) return Failure{name + ": " + header.error};
    // The offset is held to the file's size because subspan is undefined for an offset past the
    // end; at worst the body comes out empty.
    const std::span<const std::uint8_t> stored = file.subspan(std::min(file.size(), patch::kHeaderSize));
    const std::uint64_t claimed = header.value->bodySize;
    if (header.value->storage == patch::Storage::Plain) {
        // A plain body must fill the rest of the file exactly, so trailing bytes are refused just
        // as missing ones are.
        if (stored.size() != claimed)
            return Failure{name + ": the body holds " + std::to_string(stored.size()) + " bytes, the header says " +
                           std::to_string(claimed)};
    } else if (claimed > maxBody || claimed > kMostInflation * stored.size() + 64) {
        // Two bounds hold the claimed size before anyone takes memory for it: the caller's
        // maxBody, and what the stored bytes could at most unpack to. With no stored bytes at all,
        // a claim of 64 passes the second bound and 65 does not.
        return Failure{name + ": the header claims a body of " + std::to_string(claimed) +
                       " bytes, more than a patch of this size and this image can hold"};
    }
    return StoredPatch{*header.value, stored};
}

Expected<patch::FilePatch> readPatchBody(const patch::PatchHeader& header, std::span<const std::uint8_t> body,
                                         const std::string& name, const patch::Crc32& crc32) {
    const std::uint32_t crc = crc32(body);
    // The CRC32 is compared before the body is parsed, so a damaged body is told as such and not
    // as some odd parse error.
    if (crc != header.bodyCrc32)
        return Failure{name + ": the body's CRC32 is " + patch::crcText(crc) + ", the header says " +
                       patch::crcText(header.bodyCrc32)};
    patch::Result<patch::FilePatch> read = patch::readBody(body);
    if (!read.ok()) return Failure{name + ": " + read.error};
    return std::move(*read.value);
}

Expected<patch::Bytes> patchBodyOf(const patch::FilePatch& model) {
    patch::Result<patch::Bytes> body = patch::writeBody(model);
    if (!body.ok()) return Failure{"the patch cannot be written: " + body.error};
    return std::move(*body.value);
}

// `body` must be the plain body even where `storage` says otherwise, because readPatchBody
// compares the CRC32 written here with that of the plain bytes.
patch::Bytes patchHeaderFor(std::span<const std::uint8_t> body, patch::Storage storage, const patch::Crc32& crc32) {
    patch::PatchHeader header;
    header.storage = storage;
    header.bodySize = static_cast<std::uint32_t>(body.size());
    header.bodyCrc32 = crc32(body);
    return patch::writeHeader(header);
}

// The first record's place before the edit decides for the whole patch. A patch without records
// gives nothing, which leaves the layout open for whoever opens the image.
std::optional<Layout> layoutOf(const patch::FilePatch& model) {
    if (model.files.empty()) return std::nullopt;
    return std::holds_alternative<patch::ProgramPlace>(model.files[0].before) ? Layout::Program : Layout::Data;
}

// --- BPS -----------------------------------------------------------------------

namespace {

// `bytes` read as a BPS patch and its CRC32 held to the one it gives, a
// mismatch told in the words of `mismatch(found, given)`.
template <class Mismatch>
Expected<patch::BpsHeader> readCheckedBps(std::span<const std::uint8_t> bytes, const std::string& name,
                                          const patch::Crc32& crc32, Mismatch mismatch) {
    const patch::Result<patch::BpsHeader> header = patch::readBps(bytes);
    if (!header.ok()) return Failure{name + ": " + header.error};
    // The last four bytes are the patch's own CRC32 and cannot be part of the sum. The subtraction
    // would wrap on fewer than four bytes, so it has to stay behind the successful readBps.
    const std::uint32_t crc = crc32(bytes.first(bytes.size() - 4));
    if (crc != header.value->patchCrc32) return Failure{name + ": " + mismatch(crc, header.value->patchCrc32)};
    return *header.value;
}

}  // namespace

Expected<patch::BpsHeader> readBpsToApply(std::span<const std::uint8_t> bytes, const std::string& name,
                                          const patch::Crc32& crc32) {
    return readCheckedBps(bytes, name, crc32, [](std::uint32_t found, std::uint32_t given) {
        return "patch CRC32 expected " + patch::crcText(given) + ", found " + patch::crcText(found) +
               "; nothing was written";
    });
}

Expected<patch::BpsHeader> readBpsToDescribe(std::span<const std::uint8_t> bytes, const std::string& name,
                                             const patch::Crc32& crc32) {
    return readCheckedBps(bytes, name, crc32, [](std::uint32_t found, std::uint32_t given) {
        return "the patch's CRC32 is " + patch::crcText(found) + ", it says " + patch::crcText(given);
    });
}

Expected<BpsApply> applyBpsPatch(const patch::BpsHeader& header, std::span<const std::uint8_t> image,
                                 const std::string& patchName, const std::string& imageName,
                                 const patch::Crc32& crc32) {
    const std::uint32_t crc = crc32(image);
    // The whole image must match, by size and by CRC32, since BPS actions copy from fixed offsets
    // of their source.
    if (image.size() != header.sourceSize || crc != header.sourceCrc32)
        return Failure{imageName + " is not the image " + patchName + " was made for (" +
                       std::to_string(header.sourceSize) + " bytes, CRC32 " + patch::crcText(header.sourceCrc32) +
                       "; " + imageName + ": " + std::to_string(image.size()) + " bytes, CRC32 " +
                       patch::crcText(crc) +
                       "); a BPS patch applies to that one dump alone, a file-level patch (ardane patch make "
                       "without --bps) to any good dump of the game; nothing was written"};
    // The target is at most the image's size and a little more: far above
    // any edit of the game's files, and within the memory the image takes.
    const std::uint64_t limit = 2 * std::uint64_t{image.size()} + (std::uint64_t{1} << 20);
    // An image of 1,048,576 bytes gives a limit of 3,145,728: twice its size and 1 MiB more.
    patch::Result<patch::Bytes> made = patch::applyBpsActions(header, image, limit, crc32);
    if (!made.ok()) return Failure{patchName + ": " + made.error + "; nothing was written"};
    BpsApply out;
    out.sourceSize = image.size();
    out.target = std::move(*made.value);
    out.targetCrc32 = header.targetCrc32;  // the target's, as applyBpsActions checked
    return out;
}

}  // namespace ardane::patchwork
