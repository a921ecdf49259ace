// The image core's reader over an image in memory (imagereader.h) against
// the programs' reader of the same image as a file (disk/imagefile.h):
// the same layout, disks, directories, places of sectors and structure,
// and the same refusal of what is no image.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datadisk.h"
#include "disk/hostnames.h"
#include "disk/imagefile.h"
#include "failure.h"
#include "files.h"
#include "imagereader.h"
#include "progdisk_builder.h"
#include "scratch.h"

namespace {

using namespace fixtures;

// A sector's place as a value to compare.
std::optional<std::pair<std::uint64_t, std::uint64_t>> place(const std::optional<ardane::SectorLocation>& at) {
    if (!at) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{at->offset, at->size};
}

struct ImageCase {
    const char* name;
    Bytes bytes;
    ardane::Layout layout;
    int disks;
};

std::vector<ImageCase> images() {
    DataDisk first;
    first.files = {{"PROG", 20, 24, patternFile(20, 5)}, {"MAP", 30, 30, patternFile(30, 1)}};
    DataDisk second;
    second.files = {{"TEXT", 40, 43, patternFile(40, 4)}};
    ProgramDisk program;
    program.setEntry(1, progAddress(2, 1), 6);
    program.setEntry(10, progAddress(3, 2, 1), 3);
    Bytes cut = buildD88({makeDataDisk(first)});
    cut.resize(cut.size() / 2);
    return {
        {"data.d88", buildD88({makeDataDisk(first), makeDataDisk(second)}), ardane::Layout::Data, 2},
        {"cut.d88", cut, ardane::Layout::Data, 1},
        {"program.d88", program.d88({5}), ardane::Layout::Program, 1},
        {"program.dsk", program.raw(), ardane::Layout::Program, 1},
        {"data.dsk", randomBytes(737280, 5), ardane::Layout::Data, 1},
    };
}

TEST(ImageReaderOverMemory, ReadsAsTheFileIsRead) {
    ScratchDir dir;
    for (const ImageCase& image : images()) {
        const std::string path = (dir.path() / image.name).string();
        writeFile(path, image.bytes);
        const auto file = ardane::openImageFile(path);
        auto opened = ardane::openImage(image.bytes, path);
        ASSERT_TRUE(opened.ok()) << image.name << ": " << opened.error();
        ardane::ImageReader& memory = *opened.value();
        EXPECT_TRUE(ardane::isDiskImage(image.bytes)) << image.name;
        EXPECT_EQ(memory.layout(), image.layout) << image.name;
        EXPECT_EQ(file->layout(), image.layout) << image.name;
        EXPECT_EQ(memory.diskCount(), image.disks) << image.name;
        ASSERT_EQ(memory.diskCount(), file->diskCount()) << image.name;
        for (int d = 0; d < memory.diskCount(); ++d) {
            EXPECT_EQ(memory.directory(d), file->directory(d)) << image.name << " disk " << d;
            for (int s = 0; s < 1500; ++s) EXPECT_EQ(place(memory.dataSector(d, s)), place(file->dataSector(d, s))) << s;
        }
        for (std::uint32_t t = 0; t < 82; ++t)
            for (std::uint32_t r = 0; r <= 9; ++r) EXPECT_EQ(place(memory.programSector(t, r)), place(file->programSector(t, r)));
        const ardane::ImageInfo fromMemory = memory.structure(path);
        const ardane::ImageInfo fromFile = file->structure(path);
        EXPECT_EQ(ardane::renderInfoJson(fromMemory, ardane::findAnomalies(fromMemory)).value(),
                  ardane::renderInfoJson(fromFile, ardane::findAnomalies(fromFile)).value())
            << image.name;
    }
}

TEST(ImageReaderOverMemory, RefusesWhatIsNoImageAsTheFileIs) {
    ScratchDir dir;
    const std::string path = (dir.path() / "notes.txt").string();
    const Bytes text = toBytes("not an image at all\n");
    writeFile(path, text);
    EXPECT_FALSE(ardane::isDiskImage(text));
    EXPECT_FALSE(ardane::isDiskImageFile(path));
    const auto opened = ardane::openImage(text, path);
    ASSERT_FALSE(opened.ok());
    try {
        ardane::openImageFile(path);
        ADD_FAILURE() << "a text file opened as an image";
    } catch (const ardane::CommandFailure& failure) {
        EXPECT_EQ(opened.error(), failure.what());
    }
    // The program disk forced on a D88 file shorter than its header.
    const Bytes shortD88 = buildD88({makeDataDisk(DataDisk{})});
    const Bytes header(shortD88.begin(), shortD88.begin() + 100);
    EXPECT_EQ(ardane::openImage(header, "short.d88", ardane::Layout::Program).error(),
              "short.d88 is not a disk image: neither a D88 file whose first disk header fits it, nor a raw dump of "
              "a known size");
}

}  // namespace
