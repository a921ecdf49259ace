// A patch applied by one who holds the image and the patch in memory: the
// image opened and listed by the image core, the steps of patch apply run
// over it one after another, the new image opened again as the image was.
#include <string>
#include <utility>

#include "patchwork.h"

namespace ardane::patchwork {

// Applies a patch wholly in memory and returns the new image together with the texts that report
// on it. HeldImage::open joins what reading an image takes: the reader, then the listing made
// through it, then the view over both. A file-level patch opens the target this way, is checked
// and applied, and has its result opened again and compared with the plan. A BPS patch works on
// the raw bytes and needs no listing. Both stop at the first failure and pass its message on.
Expected<std::unique_ptr<HeldImage>> HeldImage::open(std::span<const std::uint8_t> bytes, const std::string& name,
                                                     const CharacterDecoder& decode, std::optional<Layout> layout,
                                                     std::optional<ImageFormat> format) {
    Expected<std::unique_ptr<ImageReader>> reader = openImage(bytes, name, layout, format);
    if (!reader) return Failure{reader.error()};
    std::unique_ptr<HeldImage> held(new HeldImage());
    held->sectors = std::move(reader.value());
    Expected<ImageListing> listed = listImagePlaces(*held->sectors, bytes.size(), name, decode);
    if (!listed) return Failure{listed.error()};
    held->listed = std::move(listed.value());
    held->view.emplace(name, bytes, *held->sectors, held->listed);
    return held;
}

// An image of 1,000,000 bytes allows a body of 3,048,576. It is the same sum applyBpsPatch uses to
// limit its target.
std::uint64_t mostBodyFor(std::uint64_t imageSize) { return 2 * imageSize + (std::uint64_t{1} << 20); }

std::string damagedBody(const std::string& name, std::uint64_t claimed) {
    return name + ": the compressed body is damaged or is not the size the header says (" + std::to_string(claimed) +
           " bytes)";
}

// `body` is the plain body; one stored compressed has to be unpacked by the caller first.
Expected<AppliedPatch> applyFilePatchInMemory(const patch::PatchHeader& header, std::span<const std::uint8_t> body,
                                              std::span<const std::uint8_t> image, const ApplyNames& names,
                                              const CharacterDecoder& decode, const Tools& tools) {
    // readPatchBody compares the CRC32 but not the length, so the length is settled here.
    if (body.size() != header.bodySize)
        return Failure{names.patch + ": the body holds " + std::to_string(body.size()) + " bytes, the header says " +
                       std::to_string(header.bodySize)};
    Expected<patch::FilePatch> model = readPatchBody(header, body, names.patch, tools.crc32);
    if (!model) return Failure{model.error()};
    // The patch itself says which layout to read the image in, through the place in its first
    // record.
    Expected<std::unique_ptr<HeldImage>> target = HeldImage::open(image, names.image, decode, layoutOf(model.value()));
    if (!target) return Failure{target.error()};
    // `source` refers into `target`, which therefore has to stay alive until the last report is
    // made.
    const ListedImage& source = target.value()->image();
    Expected<FileApply> apply = checkFilePatch(model.value(), source, names.patch, tools);
    if (!apply) return Failure{apply.error()};
    AppliedPatch out;
    out.checked = checkReport(apply.value(), names.patch, names.image);
    out.image = newImageBytes(source, apply.value());
    // The new image read as the image was, and held to the plan.
    Expected<std::unique_ptr<HeldImage>> again =
        HeldImage::open(out.image, names.output, decode, source.layout(), imageFormatOf(image));
    if (!again) return Failure{again.error()};
    // Opening the result only shows that it can be read; this compares it with what the plan meant
    // to write.
    if (const std::optional<std::string> problem = readBackProblem(again.value()->image(), source, apply.value()))
        return Failure{*problem};
    out.applied = appliedReport(apply.value(), names.output, names.image);
    return out;
}

// `file` is the whole patch file, not a body. A file-level patch is turned away at the kind check.
Expected<AppliedPatch> applyBpsInMemory(std::span<const std::uint8_t> file, std::span<const std::uint8_t> image,
                                        const ApplyNames& names, const patch::Crc32& crc32) {
    Expected<patch::PatchKind> kind = patchKindOf(file, names.patch, true);
    if (!kind) return Failure{kind.error()};
    Expected<patch::BpsHeader> header = readBpsToApply(file, names.patch, crc32);
    if (!header) return Failure{header.error()};
    Expected<BpsApply> made = applyBpsPatch(header.value(), image, names.patch, names.image, crc32);
    if (!made) return Failure{made.error()};
    AppliedPatch out;
    // Both reports read the target's size, so they are made before the target is moved out below.
    out.checked = checkReport(made.value(), names.patch, names.image);
    out.applied = appliedReport(made.value(), names.output);
    out.image = std::move(made.value().target);
    return out;
}

}  // namespace ardane::patchwork
