#include "progdiskrun.h"

#include <filesystem>
#include <system_error>

#include "pathops.h"
#include "progdisk.h"

namespace fuzzing {

namespace {

constexpr std::uintmax_t kLongestEntry = 65536;  // block count 0: 256 blocks
constexpr std::uintmax_t kBlock = 256;

void expectEntryFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.size() != 11 || name.compare(0, 5, "file_") != 0 ||
            name.compare(7, 4, ".bin") != 0)
            finding("not an entry file: " + entry.path().string());
        const std::uintmax_t size = entry.file_size();
        if (size == 0 || size > kLongestEntry || size % kBlock != 0)
            finding("an entry file of " + std::to_string(size) + " bytes: " + name);
    }
    if (ec) finding("cannot list " + folder.string());
}

}  // namespace

int runProgDisk(const ScratchFolder& scratch, const std::string& imageName, const std::uint8_t* image,
                std::size_t size) {
    scratch.enter();
    scratch.put(imageName, image, size);
    // As if the program lay in the scratch folder.
    const std::string exe = (scratch.path() / "progdisk").string();
    pathops::setExecutableFolder(pathops::hostPathConventions(), exe.c_str());
    const int exitCode = progdisk::extractProgramDisk(imageName.c_str());

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != imageName && !(name == "file2zip" && entry.is_directory()))
            finding("progdisk left " + entry.path().string());
    }
    expectEntryFiles(scratch.path() / "file2zip");
    scratch.clear();
    scratch.leave();
    return exitCode;
}

}  // namespace fuzzing
