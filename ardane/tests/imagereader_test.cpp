// The image core's reader over an image in memory (imagereader.h) against
// the programs' reader of the same image as a file (disk/imagefile.h):
// the same layout, disks, directories, places of sectors and structure,
// and the same refusal of what is no image; the file let go once its
// reader is dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "datadisk.h"
#include "disk/hostnames.h"
#include "disk/imagefile.h"
#include "disk/imagelisting.h"
#include "failure.h"
#include "files.h"
#include "imagereader.h"
#include "process.h"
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

// The listing without digests, as the core gives it over memory, is the
// one list makes of the file with Hashes::None.
TEST(ImageReaderOverMemory, ListsThePlacesListListsWithoutDigests) {
    ScratchDir dir;
    for (const ImageCase& image : images()) {
        const std::string path = (dir.path() / image.name).string();
        writeFile(path, image.bytes);
        const ardane::InputFile file = ardane::InputFile::open(path);
        const auto fromFile = ardane::openImageFile(path);
        const ardane::ImageListing listed =
            ardane::listImage(*fromFile, ardane::FileImageBytes(file), "shown", ardane::Hashes::None);
        auto memory = ardane::openImage(image.bytes, path);
        ASSERT_TRUE(memory.ok()) << memory.error();
        const auto places = ardane::listImagePlaces(*memory.value(), image.bytes.size(), "shown", ardane::hostDecoder());
        ASSERT_TRUE(places.ok()) << places.error();
        EXPECT_EQ(places->listing, listed.listing) << image.name;
        EXPECT_EQ(places->pieces, listed.pieces) << image.name;
        EXPECT_EQ(places->directories, listed.directories) << image.name;
        EXPECT_EQ(places->listing.image.size, image.bytes.size());
        std::size_t entries = 0;
        for (const ardane::ListedDisk& disk : places->listing.disks) entries += disk.entries.size();
        if (image.layout == ardane::Layout::Program || image.disks == 2) {
            EXPECT_GT(entries, 0u) << image.name;
        }
    }
    // A program disk whose directory sector is gone.
    ProgramDisk program;
    const Bytes noDirectory = program.d88({0});
    auto reader = ardane::openImage(noDirectory, "p.d88", ardane::Layout::Program);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(ardane::listImagePlaces(*reader.value(), noDirectory.size(), "p.d88", ardane::hostDecoder()).error(),
              "the program disk's directory, track 0 sector 8, cannot be read in full");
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
    EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));  // refused, and let go
    // The program disk forced on a D88 file shorter than its header.
    const Bytes shortD88 = buildD88({makeDataDisk(DataDisk{})});
    const Bytes header(shortD88.begin(), shortD88.begin() + 100);
    EXPECT_EQ(ardane::openImage(header, "short.d88", ardane::Layout::Program).error(),
              "short.d88 is not a disk image: neither a D88 file whose first disk header fits it, nor a raw dump of "
              "a known size");
}

// An image file's reader, once dropped, leaves the file to its user, who
// may write, replace or remove it next: on Windows a handle left open
// refuses a write where it does not share writing (progdisk's reader of
// the image does not; a raw dump of a whole data disk is read without
// one), and refuses a removal in any case. Every kind of image, through
// every way of opening it, after its reader has read the file.
TEST(ImageReaderOverFile, LetsGoOfTheFileWhenDropped) {
    ScratchDir dir;
    for (const ImageCase& image : images()) {
        SCOPED_TRACE(image.name);
        const std::string path = (dir.path() / image.name).string();
        writeFile(path, image.bytes);
        const bool sectorReader = image.bytes.size() != 737280;
        {
            const auto reader = ardane::openImageFile(path);
            EXPECT_EQ(othersMayOpen(path, OpenFor::writing), !kHasSharingModes || !sectorReader);
            const ardane::ImageListing listed =
                ardane::listImage(*reader, std::span<const std::uint8_t>(image.bytes), "shown", ardane::Hashes::None);
            EXPECT_EQ(listed.listing.image.size, image.bytes.size());
            reader->structure(path);
        }
        EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));
        {
            // As a new image is read back: read as the kind another file is (here itself).
            const auto reader = ardane::openImageFile(path, path, image.layout);
            EXPECT_TRUE(reader->directory(0).has_value());
        }
        EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));
        EXPECT_TRUE(ardane::isDiskImageFile(path));
        EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));
        writeFile(path, image.bytes);
        std::error_code removed;
        EXPECT_TRUE(std::filesystem::remove(path, removed)) << removed.message();
    }
}

}  // namespace
