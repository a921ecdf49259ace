// ardane's rebuild on any manifest. Once, in a scratch folder, the data
// disks and the program disk of ardanefixtures.h are written and extracted
// by the program's own extract into "data" and "prog"; then each input is
// the manifest.json of both folders, and rebuild runs on each as the
// program runs it (ardane::run), making "new.d88". Whatever the manifest:
// the exit code is 0 or 1; the images and the folders are as they were; a
// refusal leaves no file behind, a success one new image of the source's
// size; and when every file is as the manifest tells it, the new image is
// the source byte for byte.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "ardanefixtures.h"
#include "ardanerun.h"
#include "fuzzsupport.h"
#include "shell/hashes.h"
#include "listing.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

using Tree = std::map<std::string, std::vector<std::uint8_t>>;

Tree treeOf(const std::filesystem::path& folder) {
    Tree tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).generic_string();
        tree[name] = it->is_directory() ? std::vector<std::uint8_t>{} : fuzzing::readWhole(it->path());
    }
    if (ec) fuzzing::finding("cannot list " + folder.string());
    return tree;
}

struct Source {
    std::string image;   // its name in the scratch folder
    std::string folder;  // what extract made of it
    std::vector<std::uint8_t> bytes;
    Tree tree;                                 // the folder as extract left it
    std::map<std::string, std::string> sha1;  // of each file in it, by its name there
};

Source makeSource(const std::string& image, const std::string& folder, std::vector<std::uint8_t> bytes) {
    Source s{image, folder, std::move(bytes), {}, {}};
    std::FILE* out = std::fopen(image.c_str(), "wb");
    if (!out || std::fwrite(s.bytes.data(), 1, s.bytes.size(), out) != s.bytes.size() || std::fclose(out) != 0)
        fuzzing::finding("cannot write " + image);
    if (fuzzing::runArdane({"ardane", "extract", image, folder}) != 0) fuzzing::finding("extract refused " + image);
    std::filesystem::remove(std::filesystem::path(folder) / "manifest.json");
    s.tree = treeOf(folder);
    for (const auto& [name, content] : s.tree) {
        const ardane::Expected<ardane::Digests> digests = ardane::digestsOf(content);
        if (digests) s.sha1[name] = digests.value().sha1;
    }
    return s;
}

// Whether every file the manifest names is there as it tells it.
bool unchanged(const std::string& manifest, const Source& source) {
    const ardane::Expected<ardane::Listing> listing = ardane::readListing(manifest);
    if (!listing) return false;
    for (const ardane::ListedDisk& disk : listing.value().disks) {
        for (const ardane::ListedEntry& entry : disk.entries) {
            const auto file = source.tree.find(entry.file);
            if (file == source.tree.end() || file->second.size() != entry.readable ||
                source.sha1.at(entry.file) != entry.digests.sha1)
                return false;
        }
    }
    return true;
}

void rebuildOnce(const fuzzing::ScratchFolder& scratch, const Source& source, const std::string& manifest,
                 const std::vector<std::string>& others) {
    const std::filesystem::path folder = scratch.path() / source.folder;
    scratch.put(source.folder + "/manifest.json", reinterpret_cast<const std::uint8_t*>(manifest.data()),
                manifest.size());
    const int code = fuzzing::runArdane({"ardane", "rebuild", source.folder, "-o", "new.d88"});
    if (code != 0 && code != 1) fuzzing::finding("rebuild ended with " + std::to_string(code));
    if (fuzzing::readWhole(scratch.path() / source.image) != source.bytes)
        fuzzing::finding("rebuild changed " + source.image);
    Tree tree = treeOf(folder);
    tree.erase("manifest.json");
    if (tree != source.tree) fuzzing::finding("rebuild changed the folder " + source.folder);

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "new.d88" && code == 0 && entry.is_regular_file()) continue;
        if (std::find(others.begin(), others.end(), name) == others.end()) fuzzing::finding("rebuild left " + name);
    }
    const std::filesystem::path made = scratch.path() / "new.d88";
    if (code == 0) {
        const std::vector<std::uint8_t> rebuilt = fuzzing::readWhole(made);
        if (rebuilt.size() != source.bytes.size()) fuzzing::finding("the new image is not the source's size");
        if (unchanged(manifest, source) && rebuilt != source.bytes)
            fuzzing::finding("an unchanged folder rebuilt another image");
    }
    std::filesystem::remove(made, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("ardane-rebuild");
    (void)ready;
    scratch.enter();
    static const Source dataDisks = makeSource("data.d88", "data", fuzzing::rebuildDataImage());
    static const Source programDisk = makeSource("prog.d88", "prog", fuzzing::rebuildProgramImage());
    const std::vector<std::string> kept = {"data.d88", "data", "prog.d88", "prog"};
    const std::string manifest(reinterpret_cast<const char*>(data), size);
    rebuildOnce(scratch, dataDisks, manifest, kept);
    rebuildOnce(scratch, programDisk, manifest, kept);
    scratch.leave();
    return 0;
}
