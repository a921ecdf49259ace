// What patch make, apply and info print, as text: the places, names and
// stamps of the records, the reports of a patch made or applied, and a
// patch file described.
#include <string>

#include "digests.h"
#include "patchwork_plan.h"

namespace ardane::patchwork {

namespace {

// Builds the texts shown for patches and returns them as strings; printing is left to the caller.
// Small helpers put stamps, names, places and record labels into words, and the reports string
// these together into lines that end in a newline. checkReport and appliedReport exist once for
// each kind of patch, and for file-level patches both end in the list from filesAndOrigin. The
// describe functions work from a parsed patch alone and need no image.
constexpr char kDigits[] = "0123456789abcdef";

// Only a count of 1 goes without the s, so none reads as "0 files".
std::string plural(std::size_t count) { return count == 1 ? "" : "s"; }

std::string stampText(const patch::Stamp& stamp) {
    return std::to_string(stamp.size) + " bytes, crc32 " + crcHex(stamp.crc32) + ", sha1 " + hexOf(stamp.sha1);
}

// Text read from a patch up to its first NUL, as a C string prints it.
std::string asPrinted(const std::string& text) { return std::string(text.c_str()); }

// "  FILE: A bytes to B[, moved to PLACE]" for each patched file, and the
// line that tells the edited image made from the original.
std::string filesAndOrigin(const FileApply& apply, const std::string& imageName) {
    std::string out;
    for (const PatchedFile& file : apply.files) {
        out += "  " + file.entry->file + ": " + std::to_string(file.record->original.size) + " bytes to " +
               std::to_string(file.edited.size());
        if (file.moved) out += ", moved to " + placeText(file.record->after);
        out += "\n";
    }
    // `apply.model` is followed only in this case, and the model must still be alive then. On
    // another image the result need not equal the edited image, so its SHA-1 is not promised.
    if (apply.fromOriginal)
        out += imageName + " is the image the patch was made from; the new image is the edited one (sha1 " +
               hexOf(apply.model->editedImage.sha1) + ")\n";
    return out;
}

}  // namespace

std::string crcHex(std::uint32_t crc) {
    // Starting from eight zeros keeps the width fixed. The digits are filled in from the right,
    // four bits at a time: 0x1A2B gives "00001a2b".
    std::string out(8, '0');
    for (int k = 7; k >= 0; --k, crc >>= 4) out[static_cast<std::size_t>(k)] = kDigits[crc & 0xF];
    return out;
}

std::string hexOf(std::span<const std::uint8_t> bytes) { return lowerHex(bytes); }

// Trailing spaces are dropped, so a name padded to a fixed width reads without its padding: the
// bytes 41 42 20 20 give "AB".
std::string nameText(std::span<const std::uint8_t> name) {
    std::string out;
    for (const std::uint8_t c : name) {
        // The backslash is escaped as well, as \x5C, so that a real backslash in a name cannot be
        // mistaken for the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 0xF];
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string placeText(const patch::Place& place) {
    if (const auto* data = std::get_if<patch::DataPlace>(&place)) {
        // An empty file has no last sector to name, so only the start is told.
        if (data->size == 0) return "no sectors (from " + std::to_string(data->startSector) + ")";
        return "logical sectors " + std::to_string(data->startSector) + "-" + std::to_string(data->endSector);
    }
    const auto& program = std::get<patch::ProgramPlace>(place);
    // A block count of 0 stands for 256: taking 1 away wraps, the mask leaves 255, and adding 1
    // gives 256. Other counts up to 255 come out unchanged, so 3 blocks from address 10 read
    // "blocks 10-12".
    const unsigned blocks = ((program.blockCount - 1u) & 0xFF) + 1;
    return "blocks " + std::to_string(program.startAddress) + "-" + std::to_string(program.startAddress + blocks - 1);
}

std::string recordLabel(const patch::FileRecord& record) {
    std::string label = "disk " + std::to_string(record.disk) + " entry " + std::to_string(record.entry);
    // A record may lack a name; the disk and entry numbers are enough to find it.
    if (!record.name.empty()) label += " (" + nameText(record.name) + ")";
    return label;
}

std::string checkReport(const FileApply& apply, const std::string& patchName, const std::string& imageName) {
    return patchName + " applies to " + imageName + ": " + std::to_string(apply.files.size()) + " file" +
           plural(apply.files.size()) + "\n" + filesAndOrigin(apply, imageName);
}

std::string appliedReport(const FileApply& apply, const std::string& newName, const std::string& imageName) {
    return newName + ": " + std::to_string(apply.files.size()) + " file" + plural(apply.files.size()) + " patched\n" +
           filesAndOrigin(apply, imageName);
}

std::string checkReport(const BpsApply& apply, const std::string& patchName, const std::string& imageName) {
    return patchName + " applies to " + imageName + ": " + std::to_string(apply.sourceSize) + " bytes to " +
           std::to_string(apply.target.size()) + ", crc32 " + crcHex(apply.targetCrc32) + "\n";
}

std::string appliedReport(const BpsApply& apply, const std::string& newName) {
    return newName + ": " + std::to_string(apply.target.size()) + " bytes, crc32 " + crcHex(apply.targetCrc32) + "\n";
}

std::string madeReport(const std::string& path, std::size_t size, const patch::FilePatch* model) {
    // A null `model` is how the caller says that a BPS patch was made, which has no records to
    // list.
    if (!model) return path + ": BPS patch, " + std::to_string(size) + " bytes\n";
    std::string out = path + ": " + std::to_string(size) + " bytes, " + std::to_string(model->files.size()) + " file" +
                      plural(model->files.size()) + "\n";
    for (const patch::FileRecord& record : model->files)
        out += "  " + recordLabel(record) + ": " + std::to_string(record.original.size) + " bytes to " +
               std::to_string(record.editedSize) + ", delta " + std::to_string(record.delta.size()) + " bytes\n";
    return out;
}

// The sizes and CRC32s are the ones the patch states about its two images; nothing is applied to
// confirm them.
std::string describeBps(const std::string& name, std::size_t size, const patch::BpsHeader& header) {
    return name + ": BPS patch, " + std::to_string(size) + " bytes\n" + "made from: " +
           std::to_string(header.sourceSize) + " bytes, crc32 " + crcHex(header.sourceCrc32) + "\n" +
           "makes:     " + std::to_string(header.targetSize) + " bytes, crc32 " + crcHex(header.targetCrc32) + "\n" +
           "metadata:  " + std::to_string(header.metadata.size()) + " bytes\n";
}

std::string describeFilePatch(const std::string& name, std::size_t size, const patch::FilePatch& model) {
    std::string out = name + ": file-level patch, " + std::to_string(size) + " bytes, " +
                      std::to_string(model.files.size()) + " file" + plural(model.files.size()) + "\n";
    if (!model.title.empty()) out += "title: " + asPrinted(model.title) + "\n";
    if (!model.notes.empty()) out += "notes: " + asPrinted(model.notes) + "\n";
    out += "made from: " + stampText(model.originalImage) + "\n";
    out += "makes:     " + stampText(model.editedImage) + "\n";
    for (const patch::FileRecord& record : model.files) {
        out += recordLabel(record) + ": " + placeText(record.before);
        // The new place is told only where it differs, so a file edited where it lies shows a
        // single place.
        if (record.after != record.before) out += ", to become " + placeText(record.after);
        out += "\n  original: " + stampText(record.original) + "\n";
        // There is no SHA-1 on this line because a record keeps only the size and CRC32 of the
        // edited file.
        out += "  edited:   " + std::to_string(record.editedSize) + " bytes, crc32 " + crcHex(record.editedCrc32) +
               ", delta " + std::to_string(record.delta.size()) + " bytes\n";
    }
    return out;
}

}  // namespace ardane::patchwork
