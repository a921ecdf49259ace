// patch make, apply and info: a translation handed out as the changes to
// the game's files, never the game.
//
// The work over bytes is patchwork's (patchwork.h): the records held to
// the image's entries, the apply planned through rebuild's planner, the
// patch made between two images, the reports and refusals. Here are its
// files: the patch and the images read whole, the body compressed with
// zlib, the hashes of libgcrypt, the jobs run side by side, NEW written
// beside its target and read back before it takes its place, and every
// refusal given as CommandFailure.
//
// The patch file's body is compressed with zlib (storage 1); a body stored
// plain (storage 0) is read as well.
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bps.h"
#include "commands.h"
#include "disk/imagelisting.h"
#include "disk/imagefile.h"
#include "listing.h"
#include "disk/rebuildcommand.h"
#include "rebuildplan.h"
#include "failure.h"
#include "host/files.h"
#include "host/threads.h"
#include "patchwork.h"
#include "patchfile.h"
#include "shell/fileio.h"
#include "shell/hashes.h"

namespace ardane {

namespace {

using Json = nlohmann::ordered_json;
using patchwork::ListedImage;


template <class T>
T valueOrFail(Expected<T> result) {
    if (!result) throw CommandFailure(result.error());
    return std::move(result.value());
}

// --- Hashes and compression ----------------------------------------------------

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(::crc32_z(0, bytes.data(), bytes.size()));
}
const patch::Crc32 kCrc32 = [](std::span<const std::uint8_t> bytes) { return crc32Of(bytes); };

// A SHA-1 given as its 40 hexadecimal digits, as bytes.
patch::Sha1 sha1FromHex(const std::string& hex) {
    patch::Sha1 out{};
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
    return out;
}

patch::Sha1 sha1Bytes(std::span<const std::uint8_t> bytes) {
    const Expected<std::string> hex = sha1Of(bytes);
    if (!hex) throw CommandFailure(hex.error());
    return sha1FromHex(hex.value());
}

// Size, CRC32 and SHA-1 of bytes given as stretches, hashed where they lie
// in one pass (libgcrypt's CRC32 is the same as zlib's, and faster).
patch::Stamp stampOf(const Stretches& stretches) {
    Expected<Hasher> hasher = Hasher::create(Algorithms::Crc32AndSha1);
    if (!hasher) throw CommandFailure(hasher.error());
    for (const auto& part : stretches) hasher->update(part);
    const Digests digests = hasher->finish();
    return {totalSize(stretches), static_cast<std::uint32_t>(std::stoul(digests.crc32, nullptr, 16)),
            sha1FromHex(digests.sha1)};
}

// The two stamps of make and of apply are hashed side by side.
const patchwork::Tools kTools{kCrc32, sha1Bytes, stampOf,
                              [](std::span<const std::function<void()>> jobs) { host::runTogether(jobs); }};

patch::Bytes deflateBody(const patch::Bytes& body) {
    uLongf size = ::compressBound(static_cast<uLong>(body.size()));
    patch::Bytes out(size);
    if (::compress2(out.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw CommandFailure("the patch could not be compressed");
    out.resize(size);
    return out;
}

// `stored` inflated into exactly `claimed` bytes, or CommandFailure.
patch::Bytes inflateBody(const std::string& path, std::span<const std::uint8_t> stored, std::uint64_t claimed) {
    patch::Bytes body(claimed);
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
        throw CommandFailure(patchwork::damagedBody(path, claimed));
    return body;
}

// The model of a file-level patch file: its header checked, its body
// inflated into at most the size the header gives (itself held to
// `maxBody`), its CRC32 checked.
patch::FilePatch readFilePatch(const std::string& path, std::span<const std::uint8_t> file, std::uint64_t maxBody) {
    const patchwork::StoredPatch stored = valueOrFail(patchwork::readStoredPatch(file, maxBody, path));
    if (stored.header.storage == patch::Storage::Plain)
        return valueOrFail(patchwork::readPatchBody(stored.header, stored.stored, path, kCrc32));
    const patch::Bytes body = inflateBody(path, stored.stored, stored.header.bodySize);
    return valueOrFail(patchwork::readPatchBody(stored.header, body, path, kCrc32));
}

patch::Bytes writeFilePatch(const patch::FilePatch& model) {
    const patch::Bytes body = valueOrFail(patchwork::patchBodyOf(model));
    patch::Bytes out = patchwork::patchHeaderFor(body, patch::Storage::Zlib, kCrc32);
    const patch::Bytes packed = deflateBody(body);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// --- Images read and listed ----------------------------------------------------

// An image read whole and listed by the kit's reader: what patchwork's
// view of it stands on.
struct ImageOnHand {
    ByteBuffer bytes;
    std::unique_ptr<ImageReader> reader;
    ImageListing listed;
    std::optional<ListedImage> view;

    std::span<const std::uint8_t> span() const { return {bytes.data(), bytes.size()}; }
    const ListedImage& image() const { return *view; }
    void list(const std::string& path) {
        listed = listImage(*reader, span(), path, Hashes::None);
        view.emplace(path, span(), *reader, listed);
    }
};

std::unique_ptr<ImageOnHand> readImage(const std::string& path, std::optional<Layout> layout = std::nullopt) {
    auto image = std::make_unique<ImageOnHand>();
    image->bytes = readInput(path);
    image->reader = openImageFile(path, layout);
    image->list(path);
    return image;
}

// The same listing for a new image under its pending name, read as its
// source is read.
std::unique_ptr<ImageOnHand> readBack(const std::string& pending, const ListedImage& source) {
    auto image = std::make_unique<ImageOnHand>();
    image->bytes = readInput(pending);
    image->reader = openImageFile(pending, source.name(), source.layout());
    image->list(pending);
    return image;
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

void makePatch(const PatchOptions& options) {
    refuseBpsText(options);
    if (options.inputs.size() == 1) {
        refuseOutputAmong(options.output, options.inputs);
        RebuiltImage rebuilt = rebuildInMemory(options.inputs[0], options.output, options.relocate, options.image);
        refuseOutputAmong(options.output, {rebuilt.imagePath});
        patch::Bytes out;
        std::optional<patch::FilePatch> model;
        if (options.bps) {
            patch::Result<patch::Bytes> made = patch::encodeBps({rebuilt.source.data(), rebuilt.source.size()}, rebuilt.rebuilt, kCrc32);
            if (!made.ok()) throw CommandFailure(made.error);
            out = std::move(*made.value);
        } else {
            ImageOnHand original;
            original.reader = openImageFile(rebuilt.imagePath, rebuilt.layout);
            original.bytes = std::move(rebuilt.source);
            original.list(rebuilt.imagePath);
            // The edited image read as the original is: its bytes under a
            // pending name beside the patch, dropped when the work ends.
            const OutputFile pending = writeBeside(options.output, Stretches{std::span<const std::uint8_t>(rebuilt.rebuilt)});
            const std::unique_ptr<ImageOnHand> edited = readBack(pending.path(), original.image());
            model = valueOrFail(patchwork::filePatchBetween(original.image(), edited->image(), rebuilt.rebuilt,
                                                            options.inputs[0] + "'s files", options.title,
                                                            options.notes, kTools));
            out = writeFilePatch(*model);
        }
        writeOutput(options.output, out);
        print(patchwork::madeReport(options.output, out.size(), model ? &*model : nullptr));
        return;
    }
    if (options.relocate) throw UsageError("--relocate goes with make DIR, where rebuild places the files");
    if (!options.image.empty()) throw UsageError("--image goes with make DIR, where the manifest names the image");
    refuseOutputAmong(options.output, options.inputs);
    if (options.bps) {
        const ByteBuffer original = readInput(options.inputs[0]);
        const ByteBuffer edited = readInput(options.inputs[1]);
        patch::Result<patch::Bytes> made =
            patch::encodeBps({original.data(), original.size()}, {edited.data(), edited.size()}, kCrc32);
        if (!made.ok()) throw CommandFailure(made.error);
        writeOutput(options.output, *made.value);
        print(patchwork::madeReport(options.output, made.value->size(), nullptr));
        return;
    }
    // The two read and listed side by side; each is read as its bytes
    // tell, and two of another layout are refused.
    std::unique_ptr<ImageOnHand> original, edited;
    const std::function<void()> reads[] = {[&] { original = readImage(options.inputs[0]); },
                                           [&] { edited = readImage(options.inputs[1]); }};
    host::runTogether(reads);
    const patch::FilePatch model = valueOrFail(patchwork::filePatchBetween(
        original->image(), edited->image(), edited->span(), options.inputs[1], options.title, options.notes, kTools));
    const patch::Bytes out = writeFilePatch(model);
    writeOutput(options.output, out);
    print(patchwork::madeReport(options.output, out.size(), &model));
}

void applyBpsPatch(const PatchOptions& options, std::span<const std::uint8_t> patchBytes) {
    const patch::BpsHeader header = valueOrFail(patchwork::readBpsToApply(patchBytes, options.patchPath, kCrc32));
    const ByteBuffer image = readInput(options.image);
    const patchwork::BpsApply made = valueOrFail(patchwork::applyBpsPatch(
        header, {image.data(), image.size()}, options.patchPath, options.image, kCrc32));
    if (options.check) {
        print(patchwork::checkReport(made, options.patchPath, options.image));
        return;
    }
    writeOutput(options.output, made.target);
    print(patchwork::appliedReport(made, options.output));
}

void applyPatch(const PatchOptions& options) {
    if (!options.check && options.output.empty()) throw UsageError("-o NEW is required (or --check)");
    if (!options.output.empty()) refuseOutputAmong(options.output, {options.image, options.patchPath});
    const ByteBuffer patchFile = readInput(options.patchPath, patchwork::kMostPatchFile);
    const std::span<const std::uint8_t> patchBytes(patchFile.data(), patchFile.size());
    const patch::PatchKind kind = valueOrFail(patchwork::patchKindOf(patchBytes, options.patchPath, options.bps));
    if (kind == patch::PatchKind::Bps) return applyBpsPatch(options, patchBytes);

    const std::optional<std::uint64_t> imageSize = host::sizeOfName(options.image.c_str());
    const std::uint64_t maxBody = patchwork::mostBodyFor(imageSize.value_or(0));
    const patch::FilePatch model = readFilePatch(options.patchPath, patchBytes, maxBody);
    const std::unique_ptr<ImageOnHand> target = readImage(options.image, patchwork::layoutOf(model));
    const patchwork::FileApply apply =
        valueOrFail(patchwork::checkFilePatch(model, target->image(), options.patchPath, kTools));
    if (options.check) {
        print(patchwork::checkReport(apply, options.patchPath, options.image));
        return;
    }
    const PatchedImage made = patchwork::newImage(target->image(), apply);
    OutputFile pending = writeBeside(options.output, made.whole());
    // Read back and held against what was meant while it is listed again;
    // the reader is closed before the rename, as Windows renames no file
    // that is open.
    const std::function<void()> checks[] = {
        [&] { checkWritten(pending, made.whole()); },
        [&] {
            const std::optional<std::string> problem =
                patchwork::readBackProblem(readBack(pending.path(), target->image())->image(), target->image(), apply);
            if (problem) throw CommandFailure(*problem);
        }};
    host::runTogether(checks);
    pending.commit();
    print(patchwork::appliedReport(apply, options.output, options.image));
}

Json placeJson(const patch::Place& place) {
    if (const auto* data = std::get_if<patch::DataPlace>(&place))
        return Json{{"startSector", data->startSector}, {"endSector", data->endSector}, {"size", data->size}};
    const auto& program = std::get<patch::ProgramPlace>(place);
    return Json{{"startAddress", program.startAddress}, {"blockCount", program.blockCount}};
}

Json stampJson(const patch::Stamp& stamp) {
    return Json{{"size", stamp.size}, {"crc32", patchwork::crcHex(stamp.crc32)}, {"sha1", patchwork::hexOf(stamp.sha1)}};
}

void patchInfo(const PatchOptions& options) {
    const ByteBuffer patchFile = readInput(options.patchPath, patchwork::kMostPatchFile);
    const std::span<const std::uint8_t> bytes(patchFile.data(), patchFile.size());
    const patch::PatchKind kind = valueOrFail(patchwork::patchKindOf(bytes, options.patchPath));
    if (kind == patch::PatchKind::Bps) {
        const patch::BpsHeader header = valueOrFail(patchwork::readBpsToDescribe(bytes, options.patchPath, kCrc32));
        if (options.json) {
            const Json out{{"kind", "bps"},
                           {"size", bytes.size()},
                           {"source", {{"size", header.sourceSize}, {"crc32", patchwork::crcHex(header.sourceCrc32)}}},
                           {"target", {{"size", header.targetSize}, {"crc32", patchwork::crcHex(header.targetCrc32)}}},
                           {"metadata", header.metadata.size()}};
            std::printf("%s\n", out.dump(2).c_str());
            return;
        }
        print(patchwork::describeBps(options.patchPath, bytes.size(), header));
        return;
    }
    const patch::FilePatch model =
        readFilePatch(options.patchPath, bytes, patchwork::kMostInflation * bytes.size() + 64);
    if (options.json) {
        Json files = Json::array();
        for (const patch::FileRecord& record : model.files) {
            const bool program = std::holds_alternative<patch::ProgramPlace>(record.before);
            files.push_back(Json{{"disk", record.disk},
                                 {"entry", record.entry},
                                 {"nameBytes", patchwork::hexOf(record.name)},
                                 {"layout", program ? "program" : "data"},
                                 {"before", placeJson(record.before)},
                                 {"after", placeJson(record.after)},
                                 {"original", stampJson(record.original)},
                                 {"edited", {{"size", record.editedSize}, {"crc32", patchwork::crcHex(record.editedCrc32)}}},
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
    print(patchwork::describeFilePatch(options.patchPath, bytes.size(), model));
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
    make->add_option("--image", makeOptions->image, "with DIR: the image, where the manifest's path no longer names it")
        ->type_name("PATH");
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
