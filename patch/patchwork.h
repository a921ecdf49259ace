// patch make, apply and info over values: the patch file's bytes with its
// body uncompressed, the image's bytes, the image as the disk code lists
// it, and the hashes passed in. Every result and every refusal is a value,
// in the words the command prints; nothing here reads or writes a file,
// compresses, starts a thread or prints. ardane's command
// (ardane/patch/patchcommands.cpp) reads the files, inflates and deflates
// the body with zlib, hashes with libgcrypt, writes NEW beside its target
// and reads it back; a web page does the same with its own files,
// compression and hashes.
//
// The file-level patch (patch/patchfile.h) keys each changed file by its
// disk, directory entry and name bytes and holds the original file's
// stamp (size, CRC32, SHA-1 of the bytes extract writes) and the edited
// file as a delta against it. Applying finds each file in any dump, holds
// it to the stamp, and writes the edited file back through rebuild's
// planner (only its sectors and its directory entry change), so that
// dumps that differ elsewhere take the same patch. Making runs the same
// apply on the original in memory and refuses a patch that would not give
// the edited image byte for byte: what lies outside the files and their
// entries is not carried. A BPS patch covers the whole image instead.
//
// One run, as a caller makes it:
//   apply   patchKindOf; BPS: readBpsToApply, then (the image read)
//           applyBpsPatch; file-level: readStoredPatch, the body
//           inflated where it is stored compressed, readPatchBody,
//           layoutOf (how to read the image), a ListedImage of it,
//           checkFilePatch, newImage, readBackProblem on the new image
//           listed again, checkReport or appliedReport
//   make    filePatchBetween of the two listed images, patchBodyOf,
//           patchHeaderFor, madeReport
//   info    patchKindOf; readBpsToDescribe and describeBps, or the body
//           read as for apply and describeFilePatch
//   apply, the image and the patch held in memory (a web page)
//           patchKindOf; BPS: applyBpsInMemory; file-level:
//           readStoredPatch with mostBodyFor the image's size, the body
//           inflated where it is stored compressed (damagedBody where it
//           does not give header.bodySize bytes), applyFilePatchInMemory
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bps.h"
#include "extractnames.h"
#include "imageplaces.h"
#include "imagereader.h"
#include "listing.h"
#include "rebuildplan.h"
#include "expected.h"
#include "patchfile.h"
#include "stretches.h"

namespace ardane::patchwork {

// The hashes the work needs, and how it runs two hashes at once; the
// caller's. A hash that cannot be computed throws, and its exception
// leaves the work unchanged.
struct Tools {
    patch::Crc32 crc32;                                              // zlib's CRC32
    std::function<patch::Sha1(std::span<const std::uint8_t>)> sha1;  // SHA-1
    // Size, CRC32 and SHA-1 of bytes given as stretches, in one pass.
    // Empty: the stretches gathered into one buffer and hashed with the
    // two above.
    std::function<patch::Stamp(const Stretches&)> stamp;
    // Runs every job and returns when all have ended, side by side or one
    // after another; a job's exception is thrown again. Empty: one after
    // another on the caller's thread.
    std::function<void(std::span<const std::function<void()>>)> together;
};

// --- The patch file ----------------------------------------------------------

// The most a deflate stream gives for one byte it reads: a body that
// claims more than kMostInflation bytes for each stored byte (and 64) is
// refused before anything is allocated.
inline constexpr std::uint64_t kMostInflation = 1032;

// The kind of patch `bytes` hold, by their first four bytes, or the
// refusal of a file that starts with neither ARDP nor BPS1 (or, where
// `bpsRequired`, not with BPS1), naming it `name`.
Expected<patch::PatchKind> patchKindOf(std::span<const std::uint8_t> bytes, const std::string& name,
                                       bool bpsRequired = false);

// A file-level patch file's header and the bytes after it: the body
// itself where it is stored plain (its size checked), or a zlib stream to
// inflate into exactly header.bodySize bytes, a size held to `maxBody`
// and to what the stream's bytes can give.
struct StoredPatch {
    patch::PatchHeader header;
    std::span<const std::uint8_t> stored;
};
Expected<StoredPatch> readStoredPatch(std::span<const std::uint8_t> file, std::uint64_t maxBody,
                                      const std::string& name);

// The most bytes a file-level patch's body may claim for an image of
// `imageSize` bytes: twice the image and a mebibyte, far above the files
// any edit of the game gives (readStoredPatch's `maxBody`).
std::uint64_t mostBodyFor(std::uint64_t imageSize);

// The largest patch file read, far above any patch of the game's images:
// a longer one is refused before it is read ("PATCH is larger than
// 268435456 bytes"), by patch apply and patch info as by the web page.
inline constexpr std::uint64_t kMostPatchFile = std::uint64_t{256} << 20;

// The refusal of a compressed body that does not inflate into exactly the
// `claimed` bytes its header gives, naming the patch `name`.
std::string damagedBody(const std::string& name, std::uint64_t claimed);

// The patch in `body`, the plain body, held to the header's CRC32.
Expected<patch::FilePatch> readPatchBody(const patch::PatchHeader& header, std::span<const std::uint8_t> body,
                                         const std::string& name, const patch::Crc32& crc32);

// The plain body of `model`, or why it cannot be written.
Expected<patch::Bytes> patchBodyOf(const patch::FilePatch& model);
// The header of a patch file whose plain body is `body`, stored as `storage`.
patch::Bytes patchHeaderFor(std::span<const std::uint8_t> body, patch::Storage storage, const patch::Crc32& crc32);

// The layout of the images the patch is for (its first record's), nothing
// for a patch of no files.
std::optional<Layout> layoutOf(const patch::FilePatch& model);

// --- Images listed -----------------------------------------------------------

// An image held whole and listed by the kit's reader, where its entries
// lie: a view of the bytes, the listing and where the reader finds each
// sector (the reader itself, or any SectorLocator over the same bytes),
// which must outlive it. `name` names the image in the messages;
// `diskCount` is the reader's (ImageReader::diskCount); `listed` is a
// listing made without a bound, so that every entry has its pieces (an
// entry without them reads as no bytes).
class ListedImage {
public:
    struct Found {
        const ListedEntry* entry = nullptr;
        const std::vector<Piece>* pieces = nullptr;
    };

    ListedImage(std::string name, std::span<const std::uint8_t> bytes, const SectorLocator& locator, int diskCount,
                const ImageListing& listed);
    ListedImage(std::string name, std::span<const std::uint8_t> bytes, const ImageReader& reader,
                const ImageListing& listed)
        : ListedImage(std::move(name), bytes, reader, reader.diskCount(), listed) {}
    ListedImage(const ListedImage&) = delete;
    ListedImage& operator=(const ListedImage&) = delete;

    const std::string& name() const { return shown; }
    std::span<const std::uint8_t> bytes() const { return image; }
    const SectorLocator& locator() const { return *sectors; }
    int diskCount() const { return disksIndexed; }
    const ImageListing& listed() const { return *listing; }
    Layout layout() const { return listing->listing.layout; }
    // By disk and entry index.
    const std::map<std::pair<int, int>, Found>& entries() const { return byKey; }
    const std::set<int>& disks() const { return diskIndices; }

private:
    std::string shown;
    std::span<const std::uint8_t> image;
    const SectorLocator* sectors;
    int disksIndexed;
    const ImageListing* listing;
    std::map<std::pair<int, int>, Found> byKey;
    std::set<int> diskIndices;
};

// An image held in memory, opened by the image core's reader and listed
// as the commands list it (no bound, no digests, data-disk names read
// with `decode`): what a ListedImage stands on for one who holds the
// bytes, a web page or a test. `bytes` must outlive it.
class HeldImage {
public:
    // Read as `format` (nothing: as the bytes tell) in `layout` (nothing:
    // the one they tell); refused as openImage and listImagePlaces refuse,
    // `name` naming the image.
    static Expected<std::unique_ptr<HeldImage>> open(std::span<const std::uint8_t> bytes, const std::string& name,
                                                     const CharacterDecoder& decode,
                                                     std::optional<Layout> layout = std::nullopt,
                                                     std::optional<ImageFormat> format = std::nullopt);
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;

    const ListedImage& image() const { return *view; }
    const ImageReader& reader() const { return *sectors; }

private:
    HeldImage() = default;

    std::unique_ptr<ImageReader> sectors;
    ImageListing listed;
    std::optional<ListedImage> view;
};

// --- Apply -------------------------------------------------------------------

struct PatchedFile {
    const patch::FileRecord* record = nullptr;  // in the patch
    const ListedEntry* entry = nullptr;         // in the target
    patch::Bytes edited;                        // what the new image holds for it, padded to its sectors
    bool moved = false;
};

// What a file-level patch writes into an image.
struct FileApply {
    const patch::FilePatch* model = nullptr;
    RebuildPlan plan;
    std::vector<PatchedFile> files;
    // The image is the one the patch was made from (its size, CRC32 and
    // SHA-1), and the new image is the edited one.
    bool fromOriginal = false;
};

// Whether `model` applies to `target` and what it writes, or the one
// refusal: every file that differs from the patch's original, named
// ("disk 0 entry 3 (NAME): another size (...)"), or what else stops it.
// `patchName` and the target's name name them in the messages. `model`
// must outlive the result.
Expected<FileApply> checkFilePatch(const patch::FilePatch& model, const ListedImage& target,
                                   const std::string& patchName, const Tools& tools);

// The new image: the target's bytes with the writes over them, and the
// same gathered into one buffer.
PatchedImage newImage(const ListedImage& target, const FileApply& apply);
patch::Bytes newImageBytes(const ListedImage& target, const FileApply& apply);

// Nothing when `again`, the new image listed as `source` was, holds every
// patched file at its new place with the edited bytes and every other
// entry where it was with the bytes it had; else the refusal.
std::optional<std::string> readBackProblem(const ListedImage& again, const ListedImage& source, const FileApply& apply);

// What apply --check prints, and what apply prints once NEW (`newName`)
// is written, every line ending in a line break.
std::string checkReport(const FileApply& apply, const std::string& patchName, const std::string& imageName);
std::string appliedReport(const FileApply& apply, const std::string& newName, const std::string& imageName);

// --- Check and apply in memory -------------------------------------------------

// The names a patch applied in memory is shown with: the patch, the image
// it applies to and the new image (NEW), as the command shows its paths.
struct ApplyNames {
    std::string patch;
    std::string image;
    std::string output;
};

// A patch checked and applied in one call: what apply --check prints,
// what apply prints once NEW is written (every line ending in a line
// break), and NEW's bytes.
struct AppliedPatch {
    std::string checked;
    std::string applied;
    patch::Bytes image;
};

// The file-level patch of `header` (readStoredPatch's) and `body`, the
// plain body (inflated by the caller where the header says it is stored
// compressed), applied to `image` as patch apply applies it: the image
// opened with openImage and listed with listImagePlaces (names read with
// `decode`), the records held to it with `tools`' hashes, the new image
// made, opened again as the image was and held to the plan. Refused in
// the command's words, naming the patch and the image by `names`.
Expected<AppliedPatch> applyFilePatchInMemory(const patch::PatchHeader& header, std::span<const std::uint8_t> body,
                                              std::span<const std::uint8_t> image, const ApplyNames& names,
                                              const CharacterDecoder& decode, const Tools& tools);

// The BPS patch in `file` (the whole file, which starts with BPS1)
// applied to `image` as patch apply applies it.
Expected<AppliedPatch> applyBpsInMemory(std::span<const std::uint8_t> file, std::span<const std::uint8_t> image,
                                        const ApplyNames& names, const patch::Crc32& crc32);

// --- BPS -----------------------------------------------------------------------

// The header of the BPS patch in `bytes`, its CRC32 checked, in apply's
// words and in info's.
Expected<patch::BpsHeader> readBpsToApply(std::span<const std::uint8_t> bytes, const std::string& name,
                                          const patch::Crc32& crc32);
Expected<patch::BpsHeader> readBpsToDescribe(std::span<const std::uint8_t> bytes, const std::string& name,
                                             const patch::Crc32& crc32);

struct BpsApply {
    std::uint64_t sourceSize = 0;
    patch::Bytes target;
    std::uint32_t targetCrc32 = 0;
};
// The image the BPS patch read by readBpsToApply as `header` (whose spans
// lie in the patch's bytes) makes from `image`, or the refusal: another
// image than the one it was made for, or a patch that does not give its
// target.
Expected<BpsApply> applyBpsPatch(const patch::BpsHeader& header, std::span<const std::uint8_t> image,
                                 const std::string& patchName, const std::string& imageName,
                                 const patch::Crc32& crc32);
std::string checkReport(const BpsApply& apply, const std::string& patchName, const std::string& imageName);
std::string appliedReport(const BpsApply& apply, const std::string& newName);

// --- Make --------------------------------------------------------------------

// The patch that makes `edited` from `original`, held to it: applied to
// the original in memory it gives `editedBytes` byte for byte (the bytes
// `edited` lists, named `editedName` in the messages). Refused, named,
// where the images differ in what a patch cannot carry.
Expected<patch::FilePatch> filePatchBetween(const ListedImage& original, const ListedImage& edited,
                                            std::span<const std::uint8_t> editedBytes, const std::string& editedName,
                                            const std::string& title, const std::string& notes, const Tools& tools);

// What make prints once the patch (`size` bytes) is written; a BPS patch
// without a model.
std::string madeReport(const std::string& path, std::size_t size, const patch::FilePatch* model);

// --- Info --------------------------------------------------------------------

// What info prints of a patch file of `size` bytes.
std::string describeBps(const std::string& name, std::size_t size, const patch::BpsHeader& header);
std::string describeFilePatch(const std::string& name, std::size_t size, const patch::FilePatch& model);

// --- Words -------------------------------------------------------------------

std::string crcHex(std::uint32_t crc);          // eight lowercase hexadecimal digits
std::string hexOf(std::span<const std::uint8_t> bytes);  // two lowercase digits a byte
// "logical sectors S-E", "no sectors (from S)", "blocks S-E".
std::string placeText(const patch::Place& place);
// "disk D entry E (NAME)", the name bytes printable ASCII as they are and
// others as \xNN, trailing spaces cut.
std::string recordLabel(const patch::FileRecord& record);

}  // namespace ardane::patchwork
