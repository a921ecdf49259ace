// patchwork, the work of patch make, apply and info over bytes, called as a
// page that holds the images in memory calls it: its hashes one after
// another on the caller's thread, nothing compressed. Made and applied in
// memory, a patch is the one the command writes and gives the image the
// command writes, with the command's report; a damaged body is refused
// with one message and never throws; the read-back of a new image tells
// every entry that changed where the patch did not change it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "d88builder.h"
#include "datadirectory.h"
#include "datadisk.h"
#include "files.h"
#include "patchfile.h"
#include "patchwork.h"
#include "process.h"
#include "progdisk_builder.h"
#include "scratch.h"
#include "testsha1.h"

using namespace fixtures;
namespace fs = std::filesystem;
namespace pw = ardane::patchwork;

namespace {

std::uint32_t zlibCrc(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(::crc32_z(0, bytes.data(), bytes.size()));
}

patch::Sha1 sha1Bytes(std::span<const std::uint8_t> bytes) { return patchtest::sha1(bytes); }

RunResult ardane(const ScratchDir& dir, const std::vector<std::string>& args) {
    return runProgram(ARDANE_PATH, args, dir.path());
}

// Names read as the fixtures give them, printable ASCII.
std::optional<std::string> noDecoder(std::string_view) { return std::nullopt; }

// The tools of a caller that hashes one buffer at a time, without
// threads: `stamp` and `together` left empty.
pw::Tools tools() {
    pw::Tools out;
    out.crc32 = zlibCrc;
    out.sha1 = sha1Bytes;
    return out;
}

// An image file held in memory and listed as the command lists it, read
// as the file `formatFrom` is where one is given.
struct Held {
    Bytes bytes;
    std::unique_ptr<pw::HeldImage> held;

    const pw::ListedImage& image() const { return held->image(); }
    const ardane::ImageReader& reader() const { return held->reader(); }
};

std::unique_ptr<Held> hold(const fs::path& path, const std::string& name, std::optional<ardane::Layout> layout = {},
                           const fs::path& formatFrom = {}) {
    auto out = std::make_unique<Held>();
    out->bytes = readFile(path);
    const std::optional<ardane::ImageFormat> format =
        formatFrom.empty() ? std::nullopt : ardane::imageFormatOf(readFile(formatFrom));
    out->held = std::move(pw::HeldImage::open(out->bytes, name, noDecoder, layout, format).value());
    return out;
}

// The plain body of a patch file the command wrote (zlib).
Bytes plainBody(const Bytes& file) {
    const pw::StoredPatch stored = pw::readStoredPatch(file, std::uint64_t{1} << 24, "p").value();
    Bytes body(stored.header.bodySize);
    uLongf length = static_cast<uLongf>(body.size());
    EXPECT_EQ(::uncompress(body.data(), &length, stored.stored.data(), static_cast<uLong>(stored.stored.size())), Z_OK);
    EXPECT_EQ(length, body.size());
    return body;
}

Bytes withText(Bytes bytes, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

DataDiskFile dataFile(const std::string& name, int start, int end) {
    return {name, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end), patternFile(start, end - start + 1)};
}

// Logical sector `logical` of a data disk given `data`.
void putSector(D88Disk& disk, int logical, const Bytes& data) {
    for (D88Sector& sector : disk.tracks.at(logical / kDataSectorsPerTrack).sectors)
        if (sector.r == logical % kDataSectorsPerTrack + 1) sector.data = data;
}

// Two data disks; the edit changes ALFA in place, moves BETA, which
// outgrew its sectors, to free ones (its old ones keep their bytes, as
// rebuild leaves them) and changes DATA on the second disk. The other dump holds the same files with other bytes where none lies.
struct Images {
    std::string name;
    Bytes original;
    Bytes edited;
    Bytes otherDump;

    // The three as files: the original under its name, edited.d88 and
    // other.d88.
    void writeTo(const ScratchDir& dir) const {
        writeFile(dir / name, original);
        writeFile(dir / "edited.d88", edited);
        writeFile(dir / "other.d88", otherDump);
    }
};

Images dataImages() {
    DataDisk first;
    first.files = {dataFile("ALFA", 10, 13), dataFile("BETA", 14, 15), dataFile("KEEP", 16, 19)};
    DataDisk second;
    second.files = {dataFile("DATA", 10, 11)};
    DataDisk firstEdited = first;
    firstEdited.files[0].contents = withText(firstEdited.files[0].contents, 700, "The gate is open.");
    firstEdited.files[1] = {"BETA", 50, 52, withText(patternFile(50, 3), 10, "A longer line of the translation.")};
    DataDisk secondEdited = second;
    secondEdited.files[0].contents = withText(secondEdited.files[0].contents, 3, "Night falls.");
    DataDisk firstOther = first;
    firstOther.fill = 0x00;
    D88Disk editedDisk = makeDataDisk(firstEdited);
    const Bytes oldBeta = patternFile(14, 2);
    putSector(editedDisk, 14, Bytes(oldBeta.begin(), oldBeta.begin() + kDataSectorSize));
    putSector(editedDisk, 15, Bytes(oldBeta.begin() + kDataSectorSize, oldBeta.end()));
    return {"data.d88", buildD88({makeDataDisk(first), makeDataDisk(second)}),
            buildD88({editedDisk, makeDataDisk(secondEdited)}),
            buildD88({makeDataDisk(firstOther), makeDataDisk(second)})};
}

// The program disk; the edit changes entry 10 and shortens entry 11.
Images programImages() {
    ProgramDisk disk;
    disk.setEntry(1, progAddress(2, 1), 8);
    disk.setEntry(10, progAddress(1, 1, 3), 2);
    disk.setEntry(11, progAddress(3, 8, 2), 4);
    ProgramDisk edited = disk;
    edited.place(progAddress(1, 1, 3), withText(disk.span(progAddress(1, 1, 3), 512), 20, "Welcome home."));
    edited.setEntry(11, progAddress(3, 8, 2), 3);
    edited.place(progAddress(3, 8, 2), withText(disk.span(progAddress(3, 8, 2), 768), 0, "Farewell."));
    ProgramDisk other = disk;
    other.place(progAddress(100, 1), Bytes(1024, 0x77));  // no entry covers it
    return {"prog.d88", disk.d88(), edited.d88(), other.d88()};
}

class InMemory : public ::testing::TestWithParam<Images (*)()> {};

// Made in memory, the patch is the command's; applied in memory to the
// original and to the other dump, it gives the bytes the command writes
// and the command's report, for --check and for apply.
TEST_P(InMemory, MakeAndApplyGiveWhatTheCommandWrites) {
    const Images images = GetParam()();
    ScratchDir dir("patchwork");
    images.writeTo(dir);
    const RunResult made = ardane(dir, {"patch", "make", images.name, "edited.d88", "-o", "p.ardp", "--title", "T"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const auto original = hold(dir / images.name, images.name);
    const auto edited = hold(dir / "edited.d88", "edited.d88");
    const ardane::Expected<patch::FilePatch> model =
        pw::filePatchBetween(original->image(), edited->image(), edited->bytes, "edited.d88", "T", "", tools());
    ASSERT_TRUE(model) << model.error();
    const Bytes file = readFile(dir / "p.ardp");
    EXPECT_EQ(pw::readPatchBody(pw::readStoredPatch(file, 1 << 24, "p").value().header, plainBody(file), "p", zlibCrc)
                  .value(),
              model.value());
    EXPECT_EQ(pw::madeReport("p.ardp", file.size(), &model.value()), made.out);
    const Bytes body = pw::patchBodyOf(model.value()).value();
    EXPECT_EQ(body, plainBody(file));
    EXPECT_EQ(pw::patchHeaderFor(body, patch::Storage::Zlib, zlibCrc),
              Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(patch::kHeaderSize)));

    for (const std::string& target : {images.name, std::string("other.d88")}) {
        SCOPED_TRACE(target);
        const auto image = hold(dir / target, target, pw::layoutOf(model.value()));
        const ardane::Expected<pw::FileApply> apply = pw::checkFilePatch(model.value(), image->image(), "p.ardp", tools());
        ASSERT_TRUE(apply) << apply.error();
        EXPECT_EQ(apply->fromOriginal, target == images.name);
        const RunResult checked = ardane(dir, {"patch", "apply", "p.ardp", target, "--check"});
        EXPECT_EQ(checked.exitCode, 0) << checked.err;
        EXPECT_EQ(pw::checkReport(apply.value(), "p.ardp", target), checked.out);
        if (images.name == "data.d88") {
            EXPECT_NE(checked.out.find("BETA: 1024 bytes to 1536, moved to logical sectors 50-52"), std::string::npos)
                << checked.out;
        }
        const RunResult applied = ardane(dir, {"patch", "apply", "p.ardp", target, "-o", "new.d88"});
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
        EXPECT_EQ(pw::appliedReport(apply.value(), "new.d88", target), applied.out);
        const Bytes bytes = pw::newImageBytes(image->image(), apply.value());
        EXPECT_EQ(bytes, readFile(dir / "new.d88"));
        if (target == images.name) {
            EXPECT_EQ(bytes, images.edited);
        }
        {
            // Closed before NEW is removed: Windows removes no file held open.
            const auto again = hold(dir / "new.d88", "new.d88", image->image().layout(), dir / target);
            EXPECT_EQ(pw::readBackProblem(again->image(), image->image(), apply.value()), std::nullopt);
        }
        fs::remove(dir / "new.d88");
    }
}

// The page's one call: the patch file's header and its body inflated,
// the image in memory. It gives what apply --check and apply print and the
// image apply writes, for the original and another dump, and refuses an
// image patched already in the command's words; a BPS patch likewise.
TEST_P(InMemory, OneCallChecksAndAppliesAsTheCommandDoes) {
    const Images images = GetParam()();
    ScratchDir dir("patchwork");
    images.writeTo(dir);
    ASSERT_EQ(ardane(dir, {"patch", "make", images.name, "edited.d88", "-o", "p.ardp"}).exitCode, 0);
    ASSERT_EQ(ardane(dir, {"patch", "make", images.name, "edited.d88", "-o", "p.bps", "--bps"}).exitCode, 0);
    const ardane::CharacterDecoder decode = noDecoder;
    const Bytes file = readFile(dir / "p.ardp");
    const Bytes body = plainBody(file);
    const Bytes bps = readFile(dir / "p.bps");

    for (const std::string& target : {images.name, std::string("other.d88"), std::string("edited.d88")}) {
        SCOPED_TRACE(target);
        const Bytes image = readFile(dir / target);
        const pw::StoredPatch stored = pw::readStoredPatch(file, pw::mostBodyFor(image.size()), "p.ardp").value();
        const pw::ApplyNames names{"p.ardp", target, "new.d88"};
        const ardane::Expected<pw::AppliedPatch> applied =
            pw::applyFilePatchInMemory(stored.header, body, image, names, decode, tools());
        const RunResult checked = ardane(dir, {"patch", "apply", "p.ardp", target, "--check"});
        const RunResult run = ardane(dir, {"patch", "apply", "p.ardp", target, "-o", "new.d88"});
        if (target == "edited.d88") {
            ASSERT_FALSE(applied);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ("ardane: error: " + applied.error() + "\n", run.err);
            EXPECT_EQ("ardane: error: " + applied.error() + "\n", checked.err);
            continue;
        }
        ASSERT_TRUE(applied) << applied.error();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(applied->checked, checked.out);
        EXPECT_EQ(applied->applied, run.out);
        EXPECT_EQ(applied->image, readFile(dir / "new.d88"));
        fs::remove(dir / "new.d88");
    }
    // A body that is not the size its header gives.
    const pw::StoredPatch stored = pw::readStoredPatch(file, 1 << 24, "p.ardp").value();
    const ardane::Expected<pw::AppliedPatch> cut = pw::applyFilePatchInMemory(
        stored.header, std::span(body).first(body.size() - 1), images.original, {"p.ardp", images.name, "new.d88"},
        decode, tools());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "p.ardp: the body holds " + std::to_string(body.size() - 1) + " bytes, the header says " +
                               std::to_string(body.size()));

    for (const std::string& target : {images.name, std::string("other.d88")}) {
        SCOPED_TRACE(target + " with the BPS patch");
        const ardane::Expected<pw::AppliedPatch> applied =
            pw::applyBpsInMemory(bps, readFile(dir / target), {"p.bps", target, "new.d88"}, zlibCrc);
        const RunResult checked = ardane(dir, {"patch", "apply", "p.bps", target, "--check"});
        const RunResult run = ardane(dir, {"patch", "apply", "p.bps", target, "-o", "new.d88"});
        if (target == "other.d88") {
            ASSERT_FALSE(applied);
            EXPECT_EQ("ardane: error: " + applied.error() + "\n", run.err);
            continue;
        }
        ASSERT_TRUE(applied) << applied.error();
        EXPECT_EQ(applied->checked, checked.out);
        EXPECT_EQ(applied->applied, run.out);
        EXPECT_EQ(applied->image, readFile(dir / "new.d88"));
        EXPECT_EQ(applied->image, images.edited);
        fs::remove(dir / "new.d88");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, InMemory, ::testing::Values(&dataImages, &programImages),
                         [](const auto& info) { return info.index == 0 ? "DataDisks" : "ProgramDisk"; });

// The file-level patch of the data images, made in memory, and the
// original listed.
struct Made {
    ScratchDir dir{"patchwork"};
    Images images = dataImages();
    std::unique_ptr<Held> original;
    patch::FilePatch model;

    Made() {
        writeFile(dir / "data.d88", images.original);
        writeFile(dir / "edited.d88", images.edited);
        original = hold(dir / "data.d88", "data.d88");
        const auto edited = hold(dir / "edited.d88", "edited.d88");
        model = pw::filePatchBetween(original->image(), edited->image(), edited->bytes, "edited.d88", "", "", tools())
                    .value();
    }
};

// Every cut and every changed byte of a body: refused with one line that
// names the patch, or read, and then applied or refused, never thrown.
TEST(PatchworkBody, ADamagedBodyIsRefusedWithOneMessage) {
    const Made made;
    const Bytes body = pw::patchBodyOf(made.model).value();
    const auto read = [&](const Bytes& damaged) {
        const Bytes header = pw::patchHeaderFor(damaged, patch::Storage::Plain, zlibCrc);
        Bytes file = header;
        file.insert(file.end(), damaged.begin(), damaged.end());
        const ardane::Expected<pw::StoredPatch> stored = pw::readStoredPatch(file, 1 << 24, "p.ardp");
        EXPECT_TRUE(stored) << stored.error();
        return pw::readPatchBody(stored->header, stored->stored, "p.ardp", zlibCrc);
    };
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        const ardane::Expected<patch::FilePatch> model = read(Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)));
        ASSERT_FALSE(model) << "a body cut at " << cut << " was read";
        EXPECT_EQ(model.error().rfind("p.ardp: ", 0), 0u) << model.error();
        EXPECT_EQ(model.error().find('\n'), std::string::npos) << model.error();
    }
    std::size_t refused = 0, applied = 0;
    for (std::size_t at = 0; at < body.size(); ++at) {
        Bytes damaged = body;
        damaged[at] ^= 0xFF;
        const ardane::Expected<patch::FilePatch> model = read(damaged);
        if (!model) {
            EXPECT_EQ(model.error().find('\n'), std::string::npos) << model.error();
            ++refused;
            continue;
        }
        ardane::Expected<pw::FileApply> apply = ardane::Failure{"not run"};
        ASSERT_NO_THROW(apply = pw::checkFilePatch(model.value(), made.original->image(), "p.ardp", tools()))
            << "byte " << at;
        if (apply) {
            EXPECT_EQ(pw::newImageBytes(made.original->image(), apply.value()).size(), made.images.original.size());
            ++applied;
        } else {
            EXPECT_FALSE(apply.error().empty());
            ++refused;
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(applied, 0u);  // a byte of the title's text, or of a delta's copied bytes
}

// A model built in memory rather than read: a record whose places are of
// two layouts is refused, as the reader of a body refuses it.
TEST(PatchworkModel, PlacesOfTwoLayoutsAreRefused) {
    const Made made;
    patch::FilePatch model = made.model;
    model.files[1].after = patch::ProgramPlace{100, 2};
    const ardane::Expected<pw::FileApply> apply = pw::checkFilePatch(model, made.original->image(), "p.ardp", tools());
    ASSERT_FALSE(apply);
    EXPECT_EQ(apply.error(), "p.ardp: disk 0 entry 1 (BETA): the places before and after differ in layout");
}

// The new image listed again: each entry that changed where the patch did
// not change it is told, a byte outside every entry is not.
TEST(PatchworkReadBack, AnEntryChangedOutsideThePatchIsTold) {
    const Made made;
    const pw::ListedImage& source = made.original->image();
    const pw::FileApply apply = pw::checkFilePatch(made.model, source, "p.ardp", tools()).value();
    const Bytes good = pw::newImageBytes(source, apply);
    const auto firstByte = [&](const pw::ListedImage& image, int disk, int entry) {
        return image.entries().at({disk, entry}).pieces->front().offset;
    };
    struct Case {
        std::string what;
        std::optional<std::pair<int, int>> entry;  // where a byte is changed; none: a sector of no entry
        bool told;
    };
    const std::vector<Case> cases = {{"KEEP, not patched", std::pair{0, 2}, true},
                                     {"ALFA, patched", std::pair{0, 0}, true},
                                     {"DATA on the second disk, patched", std::pair{1, 0}, true},
                                     {"nothing", std::nullopt, false},
                                     {"a sector of no entry", std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        writeFile(made.dir / "new.d88", bytes);
        auto listed = hold(made.dir / "new.d88", "new.d88", source.layout(), made.dir / "data.d88");
        if (c.entry) {
            bytes[firstByte(listed->image(), c.entry->first, c.entry->second) + 5] ^= 0x01;
        } else if (c.what != "nothing") {
            // Logical sector 300 of disk 0, where the reader finds it.
            ardane::DataEntry free;
            free.nameBytes = {'F', 'R', 'E', 'E'};
            free.startSector = 300;
            free.endSector = 300;
            bytes[ardane::readablePieces(free, 0, listed->reader()).front().offset] ^= 0x01;
        }
        listed.reset();  // closed before the file is written again, as Windows asks
        writeFile(made.dir / "new.d88", bytes);
        const auto again = hold(made.dir / "new.d88", "new.d88", source.layout(), made.dir / "data.d88");
        const std::optional<std::string> problem = pw::readBackProblem(again->image(), source, apply);
        if (c.told) {
            EXPECT_EQ(problem, "the new image does not read back as it should; nothing was written");
        } else {
            EXPECT_EQ(problem, std::nullopt);
        }
    }
}

}  // namespace
