/*
 * Runs one image twice, through the program's extraction on disk and through the in-memory
 * reference, and compares the two outcomes. The image must be in the scratch folder and the
 * executable's folder set before the extraction starts. Afterwards the check goes from leftovers
 * in the folder to the exit code and then to the entry files' names and bytes.
 */
#include "progdiskrun.h"

#include <filesystem>
#include <system_error>

#include "pathops.h"
#include "progdisk.h"
#include "progdiskreference.h"
#include "sectorsource.h"

namespace fuzzing {

namespace {

ProgDiskResult expectedFor(ImageKind kind, const std::uint8_t* image, std::size_t size) {
    if (kind == ImageKind::D88) {
        // The source's constructor reads up to 0x20 + 4 x 164 = 688 bytes of header, so a shorter
        // image must be turned away before it is built.
        if (size < 688) return {1, {}};
        ReferenceD88Source source(image, size);
        return referenceProgDisk(source);
    }
    for (const RawGeometry& g : kRawGeometries) {
        if (g.imageSize() != size) continue;
        ReferenceRawSource source(image, g.trackCount, g.sectorsPerTrack, g.sectorBytes());
        return referenceProgDisk(source);
    }
    return {1, {}};
}

std::map<std::string, std::vector<std::uint8_t>> entryFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::error_code ec;
    // No folder counts as no files, which is also what the reference gives for an image it
    // refuses.
    if (!std::filesystem::exists(folder, ec)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) finding("not a file: " + entry.path().string());
        files[entry.path().filename().string()] = readWhole(entry.path());
    }
    if (ec) finding("cannot list " + folder.string());
    return files;
}

}  // namespace

int runProgDisk(const ScratchFolder& scratch, ImageKind kind, const std::string& imageName,
                const std::uint8_t* image, std::size_t size) {
    scratch.enter();
    scratch.put(imageName, image, size);
    // As if the program lay in the scratch folder.
    const std::string exe = (scratch.path() / "progdisk").string();
    pathops::setExecutableFolder(host::hostConventions(), exe.c_str());
    const int exitCode = progdisk::extractProgramDisk(imageName.c_str());

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != imageName && !(name == "file2zip" && entry.is_directory()))
            finding("progdisk left " + entry.path().string());
    }
    const ProgDiskResult expected = expectedFor(kind, image, size);
    if (exitCode != expected.exitCode)
        finding("progdisk ended with " + std::to_string(exitCode) + ", the reference with " +
                std::to_string(expected.exitCode));
    const auto files = entryFiles(scratch.path() / "file2zip");
    if (files != expected.files) {
        // The lists hold names and sizes only, the program's before the slash; two equal lists
        // mean that the contents differ.
        std::string names;
        for (const auto& [name, bytes] : files) names += " " + name + ":" + std::to_string(bytes.size());
        names += " /";
        for (const auto& [name, bytes] : expected.files) names += " " + name + ":" + std::to_string(bytes.size());
        finding("progdisk's entry files differ from the reference's:" + names);
    }
    // Callers reuse one scratch folder, so files left here would be counted against the next
    // image.
    scratch.clear();
    scratch.leave();
    return exitCode;
}

}  // namespace fuzzing
