// Seeds for ardane's targets: the disk readers' images for info and list,
// for rebuild the manifests of ardanefixtures.h's images as extract writes
// them (made by ardane's own listing), whole and with one file told
// otherwise, and for patch apply the patches ardane makes of them.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "ardanefixtures.h"
#include "ardanerun.h"
#include "disk/imagelisting.h"
#include "disk/imagefile.h"
#include "listing.h"
#include "seeds.h"

using namespace fixtures;

namespace fuzzseeds {

namespace {

using Json = nlohmann::ordered_json;

std::vector<Seed> imageSeeds() {
    std::vector<Seed> seeds;
    for (const TargetSeeds& target : diskSeeds()) {
        if (target.target == "progdisk_raw") continue;
        for (const Seed& seed : target.seeds) seeds.push_back({target.target + "-" + seed.name, seed.bytes});
    }
    seeds.push_back({"rebuild-data", fuzzing::rebuildDataImage()});
    seeds.push_back({"rebuild-program", fuzzing::rebuildProgramImage()});
    // 'R' and the start of a raw dump of the program disk: its first track.
    ProgramDisk disk;
    disk.setEntry(1, progAddress(0, 1), 2);
    disk.setEntry(10, progAddress(0, 8, 2), 4);
    Bytes raw{'R'};
    raw.insert(raw.end(), disk.raw().begin(), disk.raw().begin() + kProgSectorsPerTrack * kProgSectorSize);
    seeds.push_back({"raw-program", raw});
    // 'D' and the start of a raw dump of a data disk: its first two tracks,
    // the directory's sectors among them.
    DataDisk layout;
    layout.cylinders = 1;
    layout.files = {{"PROG", 10, 14, patternFile(10, 5)}, {"OVR1", 12, 17, patternFile(12, 6)}, {"PAST", 17, 40, {}}};
    const D88Disk dataDisk = makeDataDisk(layout);
    Bytes rawData{'D'};
    for (int track = 0; track < 2; ++track)
        for (int r = 1; r <= kDataSectorsPerTrack; ++r)
            for (const D88Sector& sector : dataDisk.tracks.at(track).sectors)
                if (sector.r == r) rawData.insert(rawData.end(), sector.data.begin(), sector.data.end());
    seeds.push_back({"raw-data", rawData});
    return seeds;
}

// The listing extract writes for `image`, named `name` beside the manifest's folder.
std::string manifestOf(const std::string& name, const Bytes& image) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ardane-seeds-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    writeFile(path, image);
    std::string text;
    {
        std::unique_ptr<ardane::ImageReader> reader = ardane::openImageFile(path.string());
        const ardane::Expected<std::string> written =
            ardane::writeListing(ardane::listImage(*reader, image, name).listing);
        if (!written) throw std::runtime_error(written.error());
        text = written.value();
    }
    std::filesystem::remove_all(folder);
    return text;
}

Seed edited(const std::string& seedName, const std::string& manifest, void (*edit)(Json&)) {
    Json json = Json::parse(manifest);
    edit(json);
    const std::string text = json.dump(2) + "\n";
    return {seedName, Bytes(text.begin(), text.end())};
}

std::vector<Seed> rebuildSeeds() {
    const std::string data = manifestOf("data.d88", fuzzing::rebuildDataImage());
    const std::string program = manifestOf("prog.d88", fuzzing::rebuildProgramImage());
    return {
        {"data", Bytes(data.begin(), data.end())},
        {"program", Bytes(program.begin(), program.end())},
        // A file whose hash differs: written back, as it is.
        edited("data-changed", data, [](Json& m) { m["disks"][0]["entries"][0]["sha1"] = std::string(40, '0'); }),
        // Two overlapping entries of one size with their files swapped.
        edited("data-swapped", data,
               [](Json& m) {
                   Json& entries = m["disks"][0]["entries"];
                   std::swap(entries[5]["file"], entries[6]["file"]);
               }),
        edited("program-changed", program,
               [](Json& m) { m["disks"][0]["entries"][2]["md5"] = std::string(32, 'f'); }),
    };
}

// Patches ardane makes for ardanefixtures.h's images, applied by the
// patch target: each image with bytes of an entry changed, as a
// file-level patch (its body under zlib, and stored plain, which a fuzzer
// changes to more purpose) and as a BPS.
std::vector<Seed> patchApplySeeds() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ardane-seeds-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::vector<Seed> seeds;
    static std::FILE* const nowhere = std::fopen("/dev/null", "w");
    const auto run = [](std::vector<std::string> args) {
        std::FILE* const output = stdout;
        stdout = nowhere;
        const int code = fuzzing::runArdane(std::move(args));
        stdout = output;
        return code;
    };
    const auto make = [&](const std::string& name, const Bytes& image) {
        const std::filesystem::path original = folder / name;
        const std::filesystem::path editedPath = folder / ("edited-" + name);
        writeFile(original, image);
        // The first entry that shares no sector and that a patch can
        // carry changed alone (not one that holds the directory), 40 bytes
        // of it.
        std::vector<ardane::Piece> candidates;
        {
            std::unique_ptr<ardane::ImageReader> reader = ardane::openImageFile(original.string());
            const ardane::ImageListing listed = ardane::listImage(*reader, image, name, ardane::Hashes::None);
            for (std::size_t d = 0; d < listed.listing.disks.size(); ++d)
                for (std::size_t k = 0; k < listed.listing.disks[d].entries.size(); ++k)
                    if (listed.listing.disks[d].entries[k].overlaps.empty() && !listed.pieces[d][k].empty() &&
                        listed.pieces[d][k][0].length >= 140)
                        candidates.push_back(listed.pieces[d][k][0]);
        }
        const std::filesystem::path patchPath = folder / (name + ".ardp");
        bool made = false;
        for (const ardane::Piece& piece : candidates) {
            Bytes edited = image;
            for (std::uint64_t b = 100; b < 140; ++b) edited[piece.offset + b] ^= 0x5A;
            writeFile(editedPath, edited);
            if (run({"ardane", "patch", "make", original.string(), editedPath.string(), "-o", patchPath.string()}) == 0) {
                made = true;
                break;
            }
        }
        if (!made) throw std::runtime_error("no entry of " + name + " makes a patch");
        const Bytes patchFile = readFile(patchPath);
        seeds.push_back({name + "-zlib", patchFile});
        // The same body stored plain: storage 0, the body behind the header.
        const std::uint32_t size = patchFile[6] | patchFile[7] << 8 | patchFile[8] << 16 | std::uint32_t{patchFile[9]} << 24;
        Bytes plain(patchFile.begin(), patchFile.begin() + 14);
        plain[5] = 0;
        plain.resize(14 + size);
        uLongf length = size;
        if (::uncompress(plain.data() + 14, &length, patchFile.data() + 14, static_cast<uLong>(patchFile.size() - 14)) !=
                Z_OK ||
            length != size)
            throw std::runtime_error("cannot inflate the patch of " + name);
        seeds.push_back({name + "-plain", plain});
        const std::filesystem::path bpsPath = folder / (name + ".bps");
        if (run({"ardane", "patch", "make", "--bps", original.string(), editedPath.string(), "-o", bpsPath.string()}) != 0)
            throw std::runtime_error("patch make --bps refused " + name);
        seeds.push_back({name + "-bps", readFile(bpsPath)});
    };
    make("data.d88", fuzzing::rebuildDataImage());
    make("prog.d88", fuzzing::rebuildProgramImage());
    std::filesystem::remove_all(folder);
    return seeds;
}

}  // namespace

std::vector<TargetSeeds> ardaneSeeds() {
    return {{"ardane_image", imageSeeds()}, {"ardane_rebuild", rebuildSeeds()}, {"ardane_patch", patchApplySeeds()}};
}

}  // namespace fuzzseeds
