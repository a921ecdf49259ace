// The D88 reader together with d88dir's directory walk. Each input is the
// image file: it is written into a scratch folder, the walk runs there as
// the program runs it (every disk, every entry, every file written into the
// current folder), and its listing, messages, exit code and files are held
// against the plain reference run of d88dirreference.h. What it wrote is
// removed again. The D88 container over the input in memory
// (d88::MemorySource) is then held against the reader of the file: the
// same disks, walks and sectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88dir.h"
#include "d88dirreference.h"
#include "d88container.h"
#include "d88image.h"
#include "d88source.h"
#include "fuzzsupport.h"

namespace {

constexpr std::size_t kFileSizeLimit = 256 << 10;

// The container's disks, every track's walk and the sector of each header
// the walk examines, side by side in two readers of the same bytes.
bool sameReading(D88Container& a, D88Container& b) {
    if (a.getDiskCount() != b.getDiskCount() || a.imageSize() != b.imageSize()) return false;
    std::vector<std::uint8_t> bufA(65536), bufB(65536);
    for (int disk = 0; disk < a.getDiskCount(); ++disk) {
        const std::optional<D88DiskInfo> infoA = a.diskInfo(disk), infoB = b.diskInfo(disk);
        if (infoA.has_value() != infoB.has_value()) return false;
        if (infoA && (infoA->offset != infoB->offset || infoA->header.diskSize != infoB->header.diskSize ||
                      infoA->header.trackOffsets != infoB->header.trackOffsets))
            return false;
        if (a.selectDisk(disk) != b.selectDisk(disk)) return false;
        for (int track = 0; track < d88::kTrackCount; ++track) {
            const D88TrackWalk walkA = a.trackHeaders(track), walkB = b.trackHeaders(track);
            if (walkA.end != walkB.end || walkA.headers.size() != walkB.headers.size()) return false;
            for (std::size_t k = 0; k < walkA.headers.size(); ++k) {
                const d88::SectorHeader& f = walkA.headers[k].fields;
                if (!(f == walkB.headers[k].fields) || walkA.headers[k].dataOffset != walkB.headers[k].dataOffset)
                    return false;
                const int gotA = a.readSector(track, f.c, f.h, f.r, f.n, bufA.data(), 65536);
                const int gotB = b.readSector(track, f.c, f.h, f.r, f.n, bufB.data(), 65536);
                if (gotA != gotB || !std::equal(bufA.begin(), bufA.begin() + gotA, bufB.begin())) return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("d88dir");
    (void)ready;
    scratch.enter();
    scratch.put("image.d88", data, size);
    std::FILE* errors = std::tmpfile();
    if (!errors) fuzzing::finding("cannot make a stream for the messages");
    scratch.beginCapture();
    int exitCode = 0;
    {
        D88Image image;  // one reader per run, as the program has
        d88dir::DirectoryExtractor extractor(image, errors);
        exitCode = extractor.run("image.d88");
    }
    const std::string listing = scratch.endCapture();
    std::string messages;
    std::rewind(errors);
    for (int c; (c = std::fgetc(errors)) != EOF;) messages += static_cast<char>(c);
    std::fclose(errors);

    // Every name was refused or written as a plain file of this folder.
    scratch.expectOnlyFiles(kFileSizeLimit);
    const fuzzing::D88DirResult expected = fuzzing::referenceD88Dir(data, size, kFileSizeLimit);
    if (listing != expected.listing) fuzzing::finding("d88dir's listing differs from the reference's");
    if (exitCode != expected.exitCode) fuzzing::finding("d88dir's exit code differs from the reference's");
    if (messages != expected.errors) fuzzing::finding("d88dir's messages differ from the reference's");
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "image.d88") continue;
        files[name] = fuzzing::readWhole(entry.path());
    }
    if (files != expected.files) fuzzing::finding("d88dir's files differ from the reference's");
    {
        D88Image file;
        if (!file.open("image.d88")) fuzzing::finding("the image written cannot be opened");
        d88::MemorySource bytes({data, size});
        D88Container memory;
        if (!memory.open(bytes)) fuzzing::finding("the container does not open over memory");
        if (!sameReading(file, memory)) fuzzing::finding("the container over memory reads otherwise than over the file");
    }
    scratch.clear();
    scratch.leave();
    return 0;
}
