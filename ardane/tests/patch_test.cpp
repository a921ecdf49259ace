// ardane patch end to end: make, apply and info run as built programs in
// scratch folders on images from our own builders, the bundled sample and
// the real images we keep. A patch applied to its original gives the
// edited image byte for byte; applied to another good dump of the same
// disks it gives what rebuild gives for the same edits there; every
// refusal writes nothing. BPS patches are held against the reference
// applier of the tests.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions.h"
#include "ardanerun.h"
#include "bytestream.h"
#include "d88builder.h"
#include "datadisk.h"
#include "files.h"
#include "patchfile.h"
#include "process.h"
#include "progdisk_builder.h"
#include "referencebps.h"
#include "scratch.h"
#include "testcrc32.h"

using namespace fixtures;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ardanetest::ardane;

namespace {

// The paths below come from macros the build defines, so the tests run the built programs and read
// the kept images where the build put them, whatever folder the tests are started from.
const std::string kD88dir = D88DIR_PATH;
const std::string kSamplegen = SAMPLEGEN_PATH;
const fs::path kRealImages = KIT_REAL_TESTDATA;
const fs::path kSharedImages = KIT_SHARED_TESTDATA;

// The values go through C varargs, so a std::string has to be handed over as c_str() and the type
// of a number must match its conversion, as %zu for a size. A text past 1023 characters is cut
// without notice, and an expected message that long would then no longer match.
std::string format(const char* pattern, auto... values) {
    char text[1024];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The parser throws on text that is not JSON, which fails the running test. Json is the ordered
// kind, so keys stay in the order the program wrote them.
Json readJson(const fs::path& path) { return Json::parse(toString(readFile(path))); }

// Folders, whose names listTree ends with a slash, map to empty bytes and files map to their
// contents. Comparing two snapshots therefore shows a file created, removed or changed by a single
// byte, and a folder left behind, which is how the refusal tests prove that nothing was written.
std::map<std::string, Bytes> snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> tree;
    for (const std::string& name : listTree(dir)) tree[name] = name.back() == '/' ? Bytes{} : readFile(dir / name);
    return tree;
}

// The checksum handed to writePatch is the tests' own, not the one inside the program. A patch
// built here and accepted by ardane shows that the two agree on the CRC32.
const patch::Crc32 kCrc = [](std::span<const std::uint8_t> bytes) { return patchtest::crc32(bytes); };

// The plain body of a patch file whose body is stored under zlib.
Bytes bodyOf(const Bytes& patchFile) {
    EXPECT_GE(patchFile.size(), patch::kHeaderSize);
    EXPECT_EQ(patchFile[5], 1) << "the body is stored under zlib";
    // The size is little-endian in bytes 6 to 9. The top byte is widened to 32 unsigned bits
    // before its shift, because a byte of 0x80 or more shifted by 24 as an int would reach the
    // sign bit: 00 00 00 C0 has to give 3221225472.
    const std::uint32_t size = patchFile[6] | patchFile[7] << 8 | patchFile[8] << 16 | std::uint32_t{patchFile[9]} << 24;
    Bytes body(size);
    uLongf length = size;
    // For zlib the length is the room in the buffer on the way in and the bytes written on the way
    // out. A body longer than the header says does not fit and gives an error instead of Z_OK.
    EXPECT_EQ(::uncompress(body.data(), &length, patchFile.data() + patch::kHeaderSize,
                           static_cast<uLong>(patchFile.size() - patch::kHeaderSize)),
              Z_OK);
    // A body shorter than the header says still inflates with Z_OK, so this comparison is what
    // catches it.
    EXPECT_EQ(length, size);
    return body;
}

patch::FilePatch modelOf(const Bytes& patchFile) {
    // A body that does not parse is recorded as a failure and comes back as an empty model. The
    // function returns a value, so it cannot use ASSERT to stop; tests that index the files first
    // assert how many there are.
    const patch::Result<patch::FilePatch> read = patch::readBody(bodyOf(patchFile));
    EXPECT_TRUE(read.ok()) << read.error;
    return read.ok() ? *read.value : patch::FilePatch{};
}

// A patch file of `model` with its body stored plain.
Bytes plainPatch(const patch::FilePatch& model) {
    // Writing a changed model afresh gives a patch whose framing and checksum are right though its
    // fields are not. The hostile cases need this, since otherwise a checksum would refuse them
    // before the field under test is looked at.
    const patch::Result<Bytes> bytes = patch::writePatch(model, kCrc);
    EXPECT_TRUE(bytes.ok()) << bytes.error;
    return bytes.ok() ? *bytes.value : Bytes{};
}

// --- Images --------------------------------------------------------------------

DataDiskFile file(const std::string& name, int start, int end) {
    // The end sector is included: 10 to 13 is four sectors, 2048 bytes. An end before the start,
    // as in 21 to 20, means an entry of size 0 and gets no contents.
    return {name, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end),
            end >= start ? patternFile(start, end - start + 1) : Bytes{}};
}

// Two data disks with room to move a file on each, an entry of size 0 and
// two that overlap.
std::vector<DataDisk> twoDisks() {
    DataDisk first;
    first.name = "FIRST";
    // Tests reach these entries by position (ALFA 0, BETA 1, KEEP 2, GAMA 6) and expect those
    // numbers in messages, so a new entry belongs at the end. ALFA, BETA and KEEP fill sectors 10
    // to 19 without a gap, and OVR1 and OVR2 share 32 and 33.
    first.files = {file("ALFA", 10, 13), file("BETA", 14, 15), file("KEEP", 16, 19), file("ZERO", 21, 20),
                   file("OVR1", 30, 33), file("OVR2", 32, 35), file("GAMA", 40, 41)};
    DataDisk second;
    second.name = "SECOND";
    // Sectors 12 to 99 are free between the two files. Expected messages depend on that: DATA
    // grown to three sectors goes to 12-14, grown to four to 12-15.
    second.files = {file("DATA", 10, 11), file("LAST", 100, 140)};
    return {first, second};
}

// The change runs on the finished disks, after the directory and the contents are laid out and
// before the D88 bytes are made. It can thus drop, shorten or reorder stored sectors while the
// directory still describes the undamaged disk. Without an argument the function is empty and is
// skipped.
Bytes build(const std::vector<DataDisk>& layouts, const std::function<void(std::vector<D88Disk>&)>& change = {}) {
    std::vector<D88Disk> disks;
    for (const DataDisk& layout : layouts) disks.push_back(makeDataDisk(layout));
    if (change) change(disks);
    return buildD88(disks);
}

void reverseSectors(std::vector<D88Disk>& disks) {
    for (D88Disk& disk : disks)
        for (auto& [index, track] : disk.tracks) {
            // Sector records move whole, so what a sector holds stays with it and just the order
            // in the dump changes. Nine sectors stored 1 to 9 become 9 to 1.
            std::reverse(track.sectors.begin(), track.sectors.end());
            // Tracks 0, 3, 6 and so on are also turned by four, so that 9 to 1 becomes 5 4 3 2 1 9
            // 8 7 6 and no single rule of order fits the whole disk. A track turned this way must
            // hold at least four sectors.
            if (index % 3 == 0) std::rotate(track.sectors.begin(), track.sectors.begin() + 4, track.sectors.end());
        }
}

ProgramDisk programDisk() {
    ProgramDisk disk;
    // The last argument is the length in blocks of 256 bytes, so entry 1 holds 2048 bytes and
    // entry 12, with 0 blocks, is empty. Extracted files carry the entry number in hexadecimal:
    // entry 11 is file_0b.bin.
    disk.setEntry(1, progAddress(2, 1), 8);
    disk.setEntry(10, progAddress(1, 1, 3), 2);
    disk.setEntry(11, progAddress(3, 8, 2), 4);
    disk.setEntry(12, progAddress(5, 1), 0);
    disk.setEntry(194, progAddress(30, 5, 1), 3);
    return disk;
}

// `bytes` with `count` bytes from `at` on replaced by a text of the
// translator's: what an edit keeps of the original is most of it.
Bytes translated(Bytes bytes, std::size_t at, const std::string& text) {
    // The length stays as it was: text that would run past the end is cut, and a start at or past
    // the end changes nothing. An edit made this way fits the sectors the file has, so it needs no
    // --relocate.
    for (std::size_t k = 0; k < text.size() && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<std::uint8_t>(text[k]);
    return bytes;
}

// --- Steps as a translator and a player take them --------------------------------

struct Edit {
    std::string file;  // in DIR
    // Gets the extracted bytes and returns the whole new file, which may be longer or shorter. The
    // same edit is run again on each dump of a test, so its result must depend on its argument
    // alone.
    std::function<Bytes(const Bytes&)> change;
};

// IMAGE extracted into DIR and the edits made there.
void extractAndEdit(const ScratchDir& dir, const std::string& image, const std::string& folder,
                    const std::vector<Edit>& edits) {
    const RunResult extracted = ardane(dir, {"extract", image, folder});
    // A failed ASSERT leaves this function but not the one that called it, so a caller goes on
    // with a folder that was not extracted. The first failure in the output is then the one to
    // read.
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    for (const Edit& edit : edits) {
        const fs::path path = dir / folder / edit.file;
        writeFile(path, edit.change(readFile(path)));
    }
}

// What rebuild makes of IMAGE with the edits: the edited image.
Bytes rebuiltWith(const ScratchDir& dir, const std::string& image, const std::vector<Edit>& edits, bool relocate,
                  const std::string& folder, const std::string& output) {
    // The folder stays behind with the edits in it, and expectPatchRoundTrip makes a second patch
    // from it. A caller that rebuilds several images in one scratch folder gives each a folder and
    // an output name of its own.
    extractAndEdit(dir, image, folder, edits);
    std::vector<std::string> args = {"rebuild", folder, "-o", output};
    if (relocate) args.push_back("--relocate");
    const RunResult rebuilt = ardane(dir, args);
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    return readFile(dir / output);
}

void expectRuns(const RunResult& r, int code = 0) {
    EXPECT_EQ(r.exitCode, exitCodeOf(code)) << r.out << r.err;
    if (code == 0) {
        // A run that succeeds must also keep quiet on the error stream, so a stray warning fails
        // the test. For other codes the text is left to the caller.
        EXPECT_EQ(r.err, "");
    }
}

// A refusal: exit 1, the one message, nothing written or changed.
void expectRefused(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& message) {
    // The trace is the subcommand and its first operand, so the arguments must hold at least the
    // command and a subcommand.
    SCOPED_TRACE(args[1] + " " + (args.size() > 2 ? args[2] : ""));
    // Taken after the test has put its inputs there and just before the run, so a difference
    // afterwards comes from the program itself: a partial output, a leftover temporary file or a
    // changed input.
    const auto before = snapshot(dir.path());
    const RunResult r = ardane(dir, args);
    EXPECT_EQ(r.exitCode, exitCodeOf(1)) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    // The whole error stream is compared, so a second line, or a warning before the message, fails
    // as well.
    EXPECT_EQ(r.err, "ardane: error: " + message + "\n");
    EXPECT_EQ(snapshot(dir.path()), before);
}

// --- Round trips -------------------------------------------------------------------

// The files of the first entry of the manifest that an edit may change:
// whole, not empty, and sharing its sectors only with entries of the same
// place, which are edited alike.
std::vector<std::string> editableFiles(const Json& manifest) {
    // Data disk entries are placed by their first and last sector, program disk entries by a start
    // address and a block count. Either pair becomes a small JSON array, so two places compare
    // with a plain ==.
    const auto place = [](const Json& entry) {
        return entry.contains("startSector") ? Json{entry["startSector"], entry["endSector"]}
                                             : Json{entry["startAddress"], entry["blockCount"]};
    };
    for (const Json& disk : manifest["disks"]) {
        // Overlaps name other entries by their index field, so entries are looked up by it and not
        // by their position in the array. The pointers reach into the manifest, which outlives the
        // map.
        std::map<int, const Json*> byIndex;
        for (const Json& entry : disk["entries"]) byIndex[entry["index"].get<int>()] = &entry;
        for (const Json& entry : disk["entries"]) {
            // An entry that is empty, or of which a part cannot be read, is passed over: an edit
            // to it could not be compared byte for byte afterwards.
            if (entry["size"].get<long long>() <= 0 || entry["readable"] != entry["size"]) continue;
            std::vector<std::string> files = {entry["file"].get<std::string>()};
            for (const Json& other : entry["overlaps"]) {
                const Json& o = *byIndex.at(other.get<int>());
                // One entry that shares sectors at another place rules the candidate out. OVR1 in
                // 30-33 and OVR2 in 32-35 share two sectors, so an edit to one would change part
                // of the other. Clearing the list marks the candidate as refused for the check
                // after the loop.
                if (place(o) != place(entry) || o["readable"] != o["size"]) {
                    files.clear();
                    break;
                }
                files.push_back(o["file"].get<std::string>());
            }
            // The list holds the entry and its twins at the same place. Later entries, and later
            // disks, are looked at just when no earlier entry qualified.
            if (!files.empty()) return files;
        }
    }
    return {};
}

// Make from the two images and from the edited folder, apply to the
// original: the edited image byte for byte; the same with --bps, held
// against the reference applier, and a BPS of the reference's own applied
// by ardane.
void expectPatchRoundTrip(const std::string& name, const Bytes& image, std::vector<Edit> edits, bool relocate) {
    SCOPED_TRACE(name);
    ScratchDir dir("patch");
    writeFile(dir / name, image);
    // No edits given means that the test picks them from what extract finds. There are three
    // outcomes: the image cannot be read, it has no file fit for editing, or it has some and the
    // full round trip below runs.
    if (edits.empty()) {
        // A file the kit reads as no image has no files to patch: make
        // refuses it as extract does; a BPS carries any change.
        const RunResult probe = ardane(dir, {"extract", name, "probe"});
        const std::vector<std::string> editable =
            probe.exitCode == 0 ? editableFiles(readJson(dir / "probe" / "manifest.json")) : std::vector<std::string>{};
        // The trial folder goes before the round trip starts, which extracts again into a folder
        // of its own.
        fs::remove_all(dir / "probe");
        if (probe.exitCode != 0) {
            Bytes edited = image;
            // XOR with a value other than zero is certain to change the byte. The image must not
            // be empty, or there is no middle byte to change.
            edited[edited.size() / 2] ^= 0x5A;
            writeFile(dir / "edited.bin", edited);
            const RunResult refused = ardane(dir, {"patch", "make", name, "edited.bin", "-o", "p.ardp"});
            EXPECT_EQ(refused.exitCode, exitCodeOf(1));
            // Make has to fail in the very words extract used, which shows that it reads the image
            // the same way and stops before it compares anything.
            EXPECT_EQ(refused.err, probe.err);
            EXPECT_FALSE(fs::exists(dir / "p.ardp"));
            expectRuns(ardane(dir, {"patch", "make", "--bps", name, "edited.bin", "-o", "p.bps"}));
            EXPECT_EQ(patchtest::referenceApply(readFile(dir / "p.bps"), image), edited);
            return;
        }
        if (editable.empty()) {
            // No file to patch: the file-level patch refuses a change
            // outside the files, the BPS carries it.
            Bytes edited = image;
            // This relies on the middle byte lying outside the files and their entries. An image
            // without editable files whose middle byte did belong to one would be refused with
            // another message, and the test would fail.
            edited[edited.size() / 2] ^= 0x5A;
            writeFile(dir / "edited.bin", edited);
            const RunResult refused = ardane(dir, {"patch", "make", name, "edited.bin", "-o", "p.ardp"});
            EXPECT_EQ(refused.exitCode, exitCodeOf(1));
            EXPECT_NE(refused.err.find("outside the game's files and their entries"), std::string::npos) << refused.err;
            EXPECT_FALSE(fs::exists(dir / "p.ardp"));
            expectRuns(ardane(dir, {"patch", "make", "--bps", name, "edited.bin", "-o", "p.bps"}));
            EXPECT_EQ(patchtest::referenceApply(readFile(dir / "p.bps"), image), edited);
            return;
        }
        // Twins at the same place get the same edit, since they share their sectors and rebuild
        // could not store two versions there. The text starts a third of the way in, at byte 682
        // of a 2048-byte file, and leaves the length alone.
        for (const std::string& file : editable)
            edits.push_back({file, [](const Bytes& b) { return translated(b, b.size() / 3, "Translated text, line 1."); }});
    }
    const Bytes edited = rebuiltWith(dir, name, edits, relocate, "dir", "edited.img");
    // If the edits changed nothing, make would refuse with nothing to patch, and the failures that
    // follow would say little about the reason.
    ASSERT_NE(edited, image);

    expectRuns(ardane(dir, {"patch", "make", name, "edited.img", "-o", "images.ardp"}));
    std::vector<std::string> fromDir = {"patch", "make", "dir", "-o", "dir.ardp"};
    // The option belongs to make DIR, where files are still to be placed. With two images the
    // places are already in the edited one, and make refuses the option, so the first make goes
    // without it.
    if (relocate) fromDir.push_back("--relocate");
    expectRuns(ardane(dir, fromDir));
    const Bytes patchBytes = readFile(dir / "images.ardp");
    // Equality down to the byte needs the same placement of moved files, the same deltas and the
    // same record order from both ways of making a patch.
    EXPECT_EQ(readFile(dir / "dir.ardp"), patchBytes) << "both makes describe the same edit";

    const RunResult applied = ardane(dir, {"patch", "apply", "images.ardp", name, "-o", "new.img"});
    expectRuns(applied);
    EXPECT_EQ(readFile(dir / "new.img"), edited);
    EXPECT_NE(applied.out.find("is the image the patch was made from"), std::string::npos) << applied.out;
    // Apply must leave its input as it found it. Nearly every later step reads this image again,
    // so a change here would also spoil those.
    EXPECT_EQ(readFile(dir / name), image);

    expectRuns(ardane(dir, {"patch", "make", "--bps", name, "edited.img", "-o", "p.bps"}));
    const Bytes bps = readFile(dir / "p.bps");
    EXPECT_EQ(patchtest::referenceApply(bps, image), edited) << "a conforming patcher applies ardane's BPS";
    // Here apply has to tell the kind of patch by itself; the patch from the reference code
    // further down is applied with --bps, so both ways in are covered.
    expectRuns(ardane(dir, {"patch", "apply", "p.bps", name, "-o", "new.bps.img"}));
    EXPECT_EQ(readFile(dir / "new.bps.img"), edited);
    // This patch comes from the tests' own encoder. A mistake that ardane's writer and reader had
    // in common would cancel out in the run above but shows here.
    writeFile(dir / "theirs.bps", patchtest::referenceTargetReadOnly(image, edited));
    expectRuns(ardane(dir, {"patch", "apply", "--bps", "theirs.bps", name, "-o", "new.theirs.img"}));
    EXPECT_EQ(readFile(dir / "new.theirs.img"), edited) << "ardane applies a BPS made by another patcher";
}

TEST(PatchRoundTrip, GeneratedImages) {
    // The size grows by whole sectors less 300 bytes, so the last sector is partly filled. GAMA
    // has 1024 bytes and with 3 becomes 2260, which needs five sectors; DATA with 1 becomes 1236
    // and needs three.
    const auto grow = [](int sectors) {
        return [sectors](const Bytes& b) {
            Bytes out = translated(b, 100, "A longer translation");
            out.resize(b.size() + static_cast<std::size_t>(sectors) * 512 - 300, 0x41);
            return out;
        };
    };
    // BETA goes from 1024 to 700 bytes and still needs both its sectors, so this covers a last
    // sector that the new contents do not fill. The file must hold at least 700 bytes.
    const auto shrink = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 700); };
    const auto text = [](const Bytes& b) { return translated(b, 40, "Hello, traveller."); };
    const std::vector<Edit> dataEdits = {{"disk00/ALFA", text}, {"disk00/GAMA", grow(3)}, {"disk00/BETA", shrink},
                                         {"disk01/DATA", grow(1)}};
    expectPatchRoundTrip("two.d88", build(twoDisks()), dataEdits, true);
    expectPatchRoundTrip("order.d88", build(twoDisks(), reverseSectors), dataEdits, true);
    expectPatchRoundTrip("damaged.d88",
                         build(twoDisks(),
                               [](std::vector<D88Disk>& disks) {
                                   // The third sector of track 4 is logical sector 38 (4 * 9 + 2),
                                   // which no file holds. Both kinds of damage stay clear of the
                                   // edited files, whose originals a patch must be able to read
                                   // whole.
                                   disks[0].tracks[4].sectors.erase(disks[0].tracks[4].sectors.begin() + 2);
                                   disks[1].tracks[12].sectors[3].data.resize(256);  // LAST cut short
                               }),
                         dataEdits, true);
    expectPatchRoundTrip("data.img", [] {
        // A raw dump of the first disk, as d88dir reads one.
        Bytes raw(737280, 0);
        // 1440 sectors of 512 bytes fill the 737280 bytes. Each gets the pattern for its own
        // number, which makes the contents of every file at once without placing them one by one.
        for (int s = 0; s < 1440; ++s) {
            const Bytes sector = patternFile(s, 1);
            std::copy(sector.begin(), sector.end(), raw.begin() + s * 512);
        }
        // The directory is written after the pattern, because it lies over sectors the loop has
        // filled, from sector 6 (byte 3072) on. The other way round the pattern would wipe it out.
        const Bytes directory = dataDirectory(twoDisks()[0].files);
        std::copy(directory.begin(), directory.end(), raw.begin() + 6 * 512);
        return raw;
    }(), {{"disk00/ALFA", text}, {"disk00/GAMA", grow(2)}}, true);
    const auto blockText = [](const Bytes& b) { return translated(b, 300, "Program text, edited."); };
    // Three blocks are kept of the four of entry 11, 768 bytes of 1024, so the block count in its
    // entry has to change along with the contents.
    const auto fewerBlocks = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 256 * 3); };
    const std::vector<Edit> programEdits = {{"disk00/file_01.bin", blockText}, {"disk00/file_0b.bin", fewerBlocks}};
    expectPatchRoundTrip("prog.d88", programDisk().d88(), programEdits, false);
    expectPatchRoundTrip("prog.img", programDisk().raw(), programEdits, false);
}

TEST(PatchRoundTrip, TheBundledSample) {
    ScratchDir sample("sample");
    // The generator writes into the folder named by its argument, inside the scratch folder it
    // runs in. Without its files there is nothing to test, hence the ASSERT.
    ASSERT_EQ(runProgram(kSamplegen, {"files"}, sample.path()).exitCode, 0);
    for (const char* name : {"datadisks.d88", "progdisk.d88", "progdisk.img"})
        expectPatchRoundTrip(name, readFile(sample / "files" / name), {}, false);
}

TEST(PatchRoundTrip, TheRealImagesWeKeep) {
    std::size_t images = 0;
    for (const auto& entry : fs::directory_iterator(kRealImages)) {
        if (entry.path().filename() == "LICENSE" || entry.path().extension() == ".md") continue;
        expectPatchRoundTrip(entry.path().filename().string(), readFile(entry.path()), {}, false);
        ++images;
    }
    // The count keeps the test from passing when the folder is empty or an image was left out. It
    // has to be raised along with an image added there.
    EXPECT_EQ(images, 4u);
}

TEST(PatchRoundTrip, TheRealImagesKeptOutsideTheRepository) {
    const fs::path folder = kSharedImages.parent_path() / "real-images";
    // An absent folder skips the test and does not fail it, so a checkout without these images
    // still passes. No count is checked for the same folder, since what it holds differs from
    // place to place.
    if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is not there: the real images are kept outside the repository";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        expectPatchRoundTrip(entry.path().filename().string(), readFile(entry.path()), {}, false);
    }
}

// --- What a patch carries ----------------------------------------------------

// A run of 16 bytes of `original` that `edited` keeps and `patchBytes`
// holds: where it starts in the patch, or nothing.
std::optional<std::size_t> keptRunIn(const Bytes& original, const Bytes& edited, const Bytes& patchBytes) {
    // The view points into the bytes and copies nothing, so they must outlive it. The loops keep
    // the start at most 16 short of the end; a file under 16 bytes has no window at all.
    const auto window = [](const Bytes& bytes, std::size_t at) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, 16);
    };
    std::set<std::string_view> runs;
    // Windows start at each byte and not at steps of 16, so a copied run is met wherever it
    // begins. A file of 2048 bytes gives 2033 windows.
    for (std::size_t at = 0; at + 16 <= original.size(); ++at) runs.insert(window(original, at));
    for (std::size_t at = 0; at + 16 <= patchBytes.size(); ++at) {
        const std::string_view run = window(patchBytes, at);
        if (!runs.count(run)) continue;
        if (std::search(edited.begin(), edited.end(), run.begin(), run.end()) != edited.end()) return at;
    }
    return std::nullopt;
}

TEST(PatchCarries, NoRunOfTheOriginalThatTheEditKeeps) {
    ScratchDir dir("patch");
    writeFile(dir / "two.d88", build(twoDisks()));
    // Text put in, taken out and moved about: most of each file kept.
    const auto reworked = [](const Bytes& b) {
        // ALFA's 2048 bytes become 1789: the first 600, a line of 41, the 848 from byte 1200 on,
        // and 300 repeated from byte 100. A file must have at least 1200 bytes for this.
        Bytes out(b.begin(), b.begin() + 600);
        const std::string line = "A line the translator wrote, one of many.";
        out.insert(out.end(), line.begin(), line.end());
        out.insert(out.end(), b.begin() + 1200, b.end());
        // Repeating a part the file already holds puts kept bytes in a second place, where a maker
        // that looks for matches just at the same offset would store them again.
        out.insert(out.end(), b.begin() + 100, b.begin() + 400);
        return out;
    };
    const std::vector<Edit> edits = {{"disk00/ALFA", reworked}, {"disk01/LAST", reworked}};
    // A second extract that stays unedited, since extractAndEdit overwrites the files in its own
    // folder and the test needs the original bytes to compare with.
    ASSERT_EQ(ardane(dir, {"extract", "two.d88", "originals"}).exitCode, 0);
    extractAndEdit(dir, "two.d88", "dir", edits);
    expectRuns(ardane(dir, {"patch", "make", "dir", "-o", "p.ardp", "--relocate"}));
    expectRuns(ardane(dir, {"rebuild", "dir", "-o", "edited.d88", "--relocate"}));
    expectRuns(ardane(dir, {"patch", "make", "--bps", "two.d88", "edited.d88", "-o", "p.bps"}));
    // The plain body is searched, as compression would hide copied bytes from a byte search. The
    // BPS file is searched as it is.
    const Bytes body = bodyOf(readFile(dir / "p.ardp"));
    const Bytes bps = readFile(dir / "p.bps");
    const Bytes edited = readFile(dir / "edited.d88");
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.file);
        const Bytes before = readFile(dir / "originals" / edit.file);
        const Bytes after = readFile(dir / "dir" / edit.file);
        ASSERT_GT(before.size(), 2000u);
        EXPECT_EQ(keptRunIn(before, after, body), std::nullopt) << "the file-level patch copies the original";
        // The BPS covers the whole image, so its runs are looked for in the edited image, while
        // those of the file-level patch are looked for in the one edited file.
        EXPECT_EQ(keptRunIn(before, edited, bps), std::nullopt) << "the BPS copies the original";
        const std::string line = "A line the translator wrote";
        // The translator's new line has to be in the body as plain text. This also shows that the
        // search above looked at real contents and not at an empty or unreadable body.
        EXPECT_NE(std::search(body.begin(), body.end(), line.begin(), line.end()), body.end());
    }
}

TEST(PatchCarries, TheSameBytesWhereverItsInputsLieAndNoPathOrTime) {
    ScratchDir one("patch"), two("patch");
    const Bytes image = build(twoDisks());
    const std::vector<Edit> edits = {{"disk00/ALFA", [](const Bytes& b) { return translated(b, 5, "Same edit"); }}};
    writeFile(one / "two.d88", image);
    // The second image differs in its folder, its depth and its name, and its extract folder has
    // another name too. Title and notes are the same on both sides because they are stored in the
    // patch and would make it differ.
    fs::create_directories(two / "elsewhere" / "deeper");
    writeFile(two / "elsewhere" / "deeper" / "other-name.d88", image);
    extractAndEdit(one, "two.d88", "dir", edits);
    extractAndEdit(two, "elsewhere/deeper/other-name.d88", "folder", edits);
    expectRuns(ardane(one, {"patch", "make", "dir", "-o", "a.ardp", "--title", "T", "--notes", "N"}));
    expectRuns(ardane(two, {"patch", "make", "folder", "-o", "b.ardp", "--title", "T", "--notes", "N"}));
    const Bytes a = readFile(one / "a.ardp");
    EXPECT_EQ(a, readFile(two / "b.ardp"));
    const Bytes body = bodyOf(a);
    // Equal patches alone would not rule out a text both share, so names of the image, the folders
    // and the manifest are searched for too, in the inflated body.
    for (const std::string text : {"two.d88", "other-name", "elsewhere", "manifest"})
        EXPECT_EQ(std::search(body.begin(), body.end(), text.begin(), text.end()), body.end()) << text;
    const patch::FilePatch model = modelOf(a);
    EXPECT_EQ(model.title, "T");
    EXPECT_EQ(model.notes, "N");
    // An ASSERT, because the lines after it index the first file.
    ASSERT_EQ(model.files.size(), 1u);
    EXPECT_EQ(model.files[0].disk, 0);
    EXPECT_EQ(model.files[0].entry, 0);
    EXPECT_EQ(toString(Bytes(model.files[0].name.begin(), model.files[0].name.end())), "ALFA");
}

// An extract folder whose manifest's path no longer names the image (the
// image moved, or a zip of the web page, whose manifest names it by its
// file name): refused, pointing to --image, and with --image PATH the same
// patch as where the image is found.
TEST(PatchCarries, TheImageNamedByImageWhereTheManifestNoLongerNamesIt) {
    ScratchDir dir("patch");
    const std::vector<Edit> edits = {{"disk00/ALFA", [](const Bytes& b) { return translated(b, 5, "Moved away"); }}};
    writeFile(dir / "two.d88", build(twoDisks()));
    extractAndEdit(dir, "two.d88", "dir", edits);
    expectRuns(ardane(dir, {"patch", "make", "dir", "-o", "a.ardp"}));
    fs::create_directories(dir / "moved");
    // After the rename the path in the manifest leads nowhere, while the folder and its edits are
    // as they were. The refusal must name the option that helps and leave no patch behind.
    fs::rename(dir / "two.d88", dir / "moved" / "two.d88");
    const RunResult refused = ardane(dir, {"patch", "make", "dir", "-o", "b.ardp"});
    EXPECT_EQ(refused.exitCode, exitCodeOf(1));
    EXPECT_NE(refused.err.find("--image PATH names the image where it is now"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "b.ardp"));
    expectRuns(ardane(dir, {"patch", "make", "dir", "-o", "b.ardp", "--image", "moved/two.d88"}));
    EXPECT_EQ(readFile(dir / "b.ardp"), readFile(dir / "a.ardp"));
    // The image named must be the manifest's, as for rebuild.
    Bytes other = build(twoDisks());
    // Flipping the last byte keeps the size, so the size alone cannot tell the images apart and
    // the contents have to be compared.
    other.back() ^= 0xFF;
    writeFile(dir / "other.d88", other);
    const RunResult another = ardane(dir, {"patch", "make", "dir", "-o", "c.ardp", "--image", "other.d88"});
    EXPECT_EQ(another.exitCode, exitCodeOf(1)) << another.out << another.err;
    EXPECT_FALSE(fs::exists(dir / "c.ardp"));
}

// --- Any good dump -----------------------------------------------------------------

struct DumpCase {
    std::string label;
    // The name of the dump in the scratch folder. It must differ from the original's and from
    // those of the other cases, because the extract folder, the expected image and the output are
    // named after it, as in dir-flags.d88.
    std::string name;
    Bytes image;
};

// A patch made on the translator's dump, applied to another dump of the
// same disks: NEW is what rebuild makes of that dump with the same edits.
void expectAppliesToEveryDump(const std::string& originalName, const Bytes& original, const std::vector<DumpCase>& dumps,
                              const std::vector<Edit>& edits, bool relocate) {
    ScratchDir dir("patch");
    writeFile(dir / originalName, original);
    extractAndEdit(dir, originalName, "dir", edits);
    std::vector<std::string> make = {"patch", "make", "dir", "-o", "p.ardp"};
    if (relocate) make.push_back("--relocate");
    expectRuns(ardane(dir, make));
    for (const DumpCase& dump : dumps) {
        SCOPED_TRACE(dump.label);
        // A dump equal to the original would prove nothing here, and apply would then report that
        // the patch was made from it, which a check further down forbids.
        ASSERT_NE(dump.image, original);
        writeFile(dir / dump.name, dump.image);
        // The expected image comes from rebuild on this very dump and not from the translator's
        // edited image. Header, sector order, padding and unpatched files of the player's dump
        // must all come through.
        const Bytes expected = rebuiltWith(dir, dump.name, edits, relocate, "dir-" + dump.name, "expected-" + dump.name);
        const RunResult checked = ardane(dir, {"patch", "apply", "p.ardp", dump.name, "--check"});
        expectRuns(checked);
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix.
        EXPECT_EQ(checked.out.rfind("p.ardp applies to " + dump.name + ": ", 0), 0u) << checked.out;
        EXPECT_FALSE(fs::exists(dir / ("new-" + dump.name)));
        const RunResult applied = ardane(dir, {"patch", "apply", "p.ardp", dump.name, "-o", "new-" + dump.name});
        expectRuns(applied);
        // The line that names the image as the one the patch was made from belongs to an exact
        // match. Here it would be a false report.
        EXPECT_EQ(applied.out.find("made from"), std::string::npos) << applied.out;
        EXPECT_EQ(readFile(dir / ("new-" + dump.name)), expected);
        EXPECT_EQ(readFile(dir / dump.name), dump.image);
    }
}

TEST(PatchAppliesToAnyGoodDump, DataDisks) {
    const std::vector<Edit> edits = {
        {"disk00/ALFA", [](const Bytes& b) { return translated(b, 10, "Translated"); }},
        {"disk01/DATA", [](const Bytes& b) {
             Bytes out = b;
             out.resize(3000, 0x42);  // longer than its two sectors: moved
             return out;
         }}};
    Bytes flags = build(twoDisks());
    // The offsets count from the start of the file, so the flags change in the header of the first
    // disk and the second keeps its own.
    flags[0x1A] = 0x10;  // write-protected
    flags[0x1B] = 0x20;  // another media byte
    std::vector<DataDisk> otherFile = twoDisks();
    // KEEP gets new contents of the same four sectors, so its entry stays as it was. A patch must
    // look at the files it changes and leave others alone, whatever they hold.
    otherFile[0].files[2].contents = randomBytes(4 * 512, 7);  // KEEP, not patched
    Bytes padded = build(twoDisks());
    padded.resize(padded.size() + 8192, 0);
    const std::vector<DumpCase> dumps = {
        {"another header name", "name.d88",
         build(twoDisks(), [](std::vector<D88Disk>& d) { d[0].name = "MY OWN DUMP"; d[1].name = "DISK B"; })},
        {"another write-protect flag and media byte", "flags.d88", flags},
        {"tracks stored in another sector order", "order.d88", build(twoDisks(), reverseSectors)},
        {"another unpatched file changed", "other.d88", build(otherFile)},
        {"padding after the last disk", "padded.d88", padded},
    };
    expectAppliesToEveryDump("two.d88", build(twoDisks()), dumps, edits, true);
}

TEST(PatchAppliesToAnyGoodDump, TheProgramDiskAsARawDump) {
    const std::vector<Edit> edits = {{"disk00/file_01.bin", [](const Bytes& b) { return translated(b, 700, "Edited program"); }}};
    ProgramDisk other = programDisk();
    // Address and length repeat what programDisk() sets for entry 194. If that entry moves there,
    // this must follow, or the bytes land outside the file the case is about.
    other.place(progAddress(30, 5, 1), randomBytes(3 * 256, 9));  // entry 194, not patched
    // The patch is made on a D88 and applied to raw dumps, where the same file lies at other
    // offsets. It works because records name a disk and an entry and not a position in the image.
    expectAppliesToEveryDump("prog.d88", programDisk().d88(),
                             {{"a raw dump in place of the D88", "prog.img", programDisk().raw()},
                              {"another unpatched file changed, raw", "other.img", other.raw()},
                              {"another header name", "name.d88", [] {
                                   D88Disk disk = programDisk().toD88Disk();
                                   disk.name = "PROGRAM COPY";
                                   return buildD88Disk(disk);
                               }()}},
                             edits, false);
}

// --- When it cannot ---------------------------------------------------------------

// A patch of four files of the first disk and one of the second, made on
// two.d88, in `dir` as p.ardp.
void makeFivePatch(const ScratchDir& dir) {
    writeFile(dir / "two.d88", build(twoDisks()));
    const auto text = [](const Bytes& b) { return translated(b, 3, "Edited"); };
    extractAndEdit(dir, "two.d88", "dir",
                   {{"disk00/ALFA", text}, {"disk00/BETA", text}, {"disk00/KEEP", text}, {"disk00/GAMA", text},
                    {"disk01/DATA", [](const Bytes& b) {
                         Bytes out = b;
                         // DATA grows from 1024 to 2000 bytes and needs four sectors instead of
                         // two, so it moves to 12-15. The test of a place that is not free relies
                         // on those numbers.
                         out.resize(2000, 1);
                         return out;
                     }}});
    expectRuns(ardane(dir, {"patch", "make", "dir", "-o", "p.ardp", "--relocate"}));
    // This leaves just the image and the patch in the scratch folder, as a player would have them,
    // and apply cannot lean on the extract folder.
    fs::remove_all(dir / "dir");
}

std::string lowerHexOf(const patch::Sha1& sha1) {
    std::string out;
    // Two digits for each byte keep a leading zero: 0x0a gives 0a. The 20 bytes of a SHA-1 come
    // out as 40 digits.
    for (const std::uint8_t b : sha1) out += format("%02x", b);
    return out;
}

TEST(PatchApplyRefuses, EveryFileThatDiffersNamedAtOnce) {
    ScratchDir dir("patch");
    makeFivePatch(dir);
    const patch::FilePatch model = modelOf(readFile(dir / "p.ardp"));
    ASSERT_EQ(model.files.size(), 5u);
    std::vector<DataDisk> layouts = twoDisks();
    // One byte changes, the size and the entry do not, so nothing but the contents can give this
    // file away.
    layouts[0].files[0].contents[700] ^= 1;                   // ALFA: other bytes
    layouts[0].files[1].name = "BETB";                        // BETA: another name
    // One sector less in the entry makes 1536 bytes of 2048. The start stays at 16, so the report
    // is about the size and not the place.
    layouts[0].files[2].endSector = 18;                       // KEEP: another size
    // GAMA moves by two sectors and keeps its length and contents, so its place is the one thing
    // that differs.
    layouts[0].files[6].startSector = 42;                     // GAMA: another place
    layouts[0].files[6].endSector = 43;
    writeFile(dir / "differs.d88", build({layouts[0]}));      // disk 1 missing
    const RunResult list = ardane(dir, {"list", "--hashes", "differs.d88"});
    // The search starts at ALFA's name, so the hash found is that file's and not one printed
    // earlier. Adding 5 steps over the word sha1 and its space, and 40 digits follow.
    const std::size_t at = list.out.find("sha1 ", list.out.find("ALFA"));
    ASSERT_NE(at, std::string::npos) << list.out;
    const std::string found = list.out.substr(at + 5, 40);
    // One message has to report all five files, in the order of their records, so that a player
    // sees at once what is wrong with the dump. A check that stopped at the first difference would
    // fail here.
    expectRefused(dir, {"patch", "apply", "p.ardp", "differs.d88", "-o", "new.d88"},
                  "differs.d88 does not hold the files p.ardp was made for; nothing was written:\n"
                  "  disk 0 entry 0 (ALFA): other bytes (SHA-1 " + lowerHexOf(model.files[0].original.sha1) +
                      " expected, " + found + " found)\n"
                  "  disk 0 entry 1 (BETA): another name (BETB)\n"
                  "  disk 0 entry 2 (KEEP): another size (2048 bytes expected, 1536 found)\n"
                  "  disk 0 entry 6 (GAMA): another place (logical sectors 42-43, the patch's logical sectors 40-41)\n"
                  "  disk 1 entry 0 (DATA): no such disk");
    std::vector<DataDisk> gone = twoDisks();
    // The entry is blanked and not erased. Erasing it would move LAST up to entry 0, and the
    // report would then be about another name instead of a missing entry.
    gone[1].files[0] = {};
    writeFile(dir / "gone.d88", build(gone));
    const RunResult r = ardane(dir, {"patch", "apply", "p.ardp", "gone.d88", "-o", "new.d88"});
    EXPECT_NE(r.err.find("\n  disk 1 entry 0 (DATA): no such entry\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "new.d88"));
}

TEST(PatchApplyRefuses, ShortSectorsANewPlaceNotFreeAndAnImagePatchedAlready) {
    ScratchDir dir("patch");
    makeFivePatch(dir);
    writeFile(dir / "short.d88", build(twoDisks(), [](std::vector<D88Disk>& d) {
                  // Track 1 starts at logical sector 9, so its fourth sector is 12. Of ALFA's
                  // sectors 10 to 13 the first two are whole, and the message counts readable
                  // bytes up to the short one: 1024 of 2048, though sector 13 is intact.
                  d[0].tracks[1].sectors[3].data.resize(100);  // logical sector 12, ALFA's third
              }));
    expectRefused(dir, {"patch", "apply", "p.ardp", "short.d88", "-o", "new.d88"},
                  "short.d88 does not hold the files p.ardp was made for; nothing was written:\n"
                  "  disk 0 entry 0 (ALFA): its sectors are missing or short (1024 of 2048 bytes readable)");
    // DATA of disk 1 moves to the lowest free run of four sectors, 12-15,
    // which this dump's extra entry takes.
    std::vector<DataDisk> taken = twoDisks();
    // One sector in the middle of 12-15 is enough to block the move. Sector 14 is the sixth of
    // track 1 (9 + 5), which is how the message names it.
    taken[1].files.push_back(file("MINE", 14, 14));
    writeFile(dir / "taken.d88", build(taken));
    expectRefused(dir, {"patch", "apply", "p.ardp", "taken.d88", "-o", "new.d88"},
                  "taken.d88: disk01/DATA is to lie in logical sectors 12-15 of disk 1, and logical sector 14 "
                  "(track 1, sector 6) is not free; nothing was written");
    // Makes a patched image to patch again. Its files hold the edited bytes and so differ from the
    // originals too, yet the message must say that it is patched already and not list them as
    // differing.
    expectRuns(ardane(dir, {"patch", "apply", "p.ardp", "two.d88", "-o", "edited.d88"}));
    expectRefused(dir, {"patch", "apply", "p.ardp", "edited.d88", "-o", "new.d88"},
                  "edited.d88 is patched already: every file the patch changes holds its edited bytes");
    expectRefused(dir, {"patch", "apply", "p.ardp", "edited.d88", "--check"},
                  "edited.d88 is patched already: every file the patch changes holds its edited bytes");
}

TEST(PatchApplyRefuses, AnOutputNamingAnInput) {
    ScratchDir dir("patch");
    makeFivePatch(dir);
    expectRefused(dir, {"patch", "apply", "p.ardp", "two.d88", "-o", "two.d88"},
                  "two.d88 names two.d88, an input; the output must be another file");
    expectRefused(dir, {"patch", "apply", "p.ardp", "two.d88", "-o", "p.ardp"},
                  "p.ardp names p.ardp, an input; the output must be another file");
    // Another spelling of the same path must be recognised as well. Comparing the two arguments as
    // text would let this one overwrite the image.
    expectRefused(dir, {"patch", "apply", "p.ardp", "two.d88", "-o", "./two.d88"},
                  "./two.d88 names two.d88, an input; the output must be another file");
}

TEST(PatchMakeRefuses, WhatLiesOutsideTheFilesAndTheirEntries) {
    ScratchDir dir("patch");
    const Bytes image = build(twoDisks());
    writeFile(dir / "two.d88", image);
    Bytes header = image;
    // Byte 3 lies in the name at the start of the disk header. Applying a patch accepts dumps with
    // other header names, but making one refuses this difference because no record could carry it.
    header[3] = 'X';
    writeFile(dir / "header.d88", header);
    Bytes free = image;
    // Past the disk header of 0x2B0 bytes each stored sector takes 16 bytes of header and 512 of
    // data. With 74 sectors before it and its own header the data starts at 688 + 74 * 528 + 16 =
    // 39776. This needs nine sectors to a track, stored in order.
    const std::size_t freeSector = 0x2B0 + (16 + 512) * (9 * 8 + 2) + 16;  // logical sector 74, track 8 R 3
    free[freeSector + 5] ^= 0xFF;
    writeFile(dir / "free.d88", free);
    std::vector<DataDisk> three = twoDisks();
    three.push_back(twoDisks()[1]);
    writeFile(dir / "three.d88", build(three));
    std::vector<DataDisk> renamed = twoDisks();
    renamed[0].files[0].name = "ALFB";
    writeFile(dir / "renamed.d88", build(renamed));
    std::vector<DataDisk> added = twoDisks();
    // Two free sectors and a new entry after the last one, so the files that were there are
    // unchanged and the addition is what make has to refuse.
    added[1].files.push_back(file("NEW", 200, 201));
    writeFile(dir / "added.d88", build(added));
    const auto make = [](const std::string& edited) {
        return std::vector<std::string>{"patch", "make", "two.d88", edited, "-o", "p.ardp"};
    };
    expectRefused(dir, make("header.d88"),
                  "header.d88 differs from two.d88 at byte 3 (the header of disk 0), outside the game's files and "
                  "their entries: a patch cannot carry it; nothing was written");
    expectRefused(dir, make("free.d88"),
                  format("free.d88 differs from two.d88 at byte %zu (disk 0 track 8 sector 3, byte 5), outside the "
                         "game's files and their entries: a patch cannot carry it; nothing was written",
                         freeSector + 5));
    expectRefused(dir, make("three.d88"), "disk 2 of three.d88 is not in two.d88; a patch cannot carry a disk added");
    expectRefused(dir, make("renamed.d88"),
                  "disk 0 entry 0 (disk00/ALFA) is named ALFB in renamed.d88; a patch cannot carry a file renamed");
    expectRefused(dir, make("added.d88"),
                  "disk 1 entry 2 (disk01/NEW) is new in added.d88; a patch carries changes to the files there are, "
                  "not new entries");
    // Both arguments name the same image here. A patch without files would be of no use, so make
    // refuses it and writes none.
    expectRefused(dir, make("two.d88"), "two.d88 holds the same files as two.d88; there is nothing to patch");
}

}  // namespace

namespace {

// --- Hostile patches ---------------------------------------------------------------

struct HostileCase {
    std::string label;
    // Each case starts from the patch as ardane made it, with its compressed body, and from the
    // model read out of it. It either damages the bytes directly or writes a changed model afresh.
    std::function<Bytes(const Bytes& good, const patch::FilePatch& model)> make;
    // Empty where the wording is not fixed by the test; the loop then checks the exit code, the
    // single line and its beginning.
    std::string message;  // after "ardane: error: h.ardp: "
};

// A file delta: its declared size, then the actions as they are.
Bytes delta(std::uint64_t size, const Bytes& actions) {
    Bytes out;
    // Neither the size nor the actions are checked against each other here, so a case can declare
    // one length and write another.
    patch::putNumber(out, size);
    out.insert(out.end(), actions.begin(), actions.end());
    return out;
}

Bytes action(patch::Action kind, std::uint64_t length) {
    Bytes out;
    // The length is stored less one above the two bits of the kind: 512 bytes give 511 * 4 = 2044
    // plus the kind. A length of 0 cannot be written this way and would wrap round, so it must be
    // at least 1.
    patch::putNumber(out, (length - 1) << 2 | static_cast<std::uint64_t>(kind));
    return out;
}

TEST(PatchApplyRefuses, HostilePatches) {
    ScratchDir dir("patch");
    makeFivePatch(dir);
    const Bytes good = readFile(dir / "p.ardp");
    const patch::FilePatch model = modelOf(good);
    // The model is taken by value, so a case changes its own copy and the later ones start from
    // the good one. The first record is ALFA, disk 0 entry 0, which the expected messages name.
    const auto withFirst = [](patch::FilePatch m, const std::function<void(patch::FileRecord&)>& change) {
        change(m.files[0]);
        return plainPatch(m);
    };
    const std::vector<HostileCase> cases = {
        {"cut in its header", [](const Bytes& g, const patch::FilePatch&) { return Bytes(g.begin(), g.begin() + 9); },
         "patch truncated in its header"},
        {"its compressed body cut short",
         [](const Bytes& g, const patch::FilePatch&) { return Bytes(g.begin(), g.end() - 10); },
         "the compressed body is damaged or is not the size the header says (" +
             std::to_string(bodyOf(good).size()) + " bytes)"},
        {"a byte after its compressed body",
         [](Bytes g, const patch::FilePatch&) {
             g.push_back(0);
             return g;
         },
         "the compressed body is damaged or is not the size the header says (" +
             std::to_string(bodyOf(good).size()) + " bytes)"},
        {"a body CRC32 that does not match",
         [](const Bytes&, const patch::FilePatch& m) {
             Bytes p = plainPatch(m);
             // The body is left alone and the checksum stored after its size is changed, so the
             // two no longer agree.
             p[10] ^= 0xFF;
             return p;
         },
         ""},
        {"a body of gigabytes claimed",
         [](Bytes g, const patch::FilePatch&) {
             // Little-endian, these bytes claim 0xC0000000, which is 3221225472 bytes. The claim
             // must be refused on its own, against a bound taken from the patch and the image.
             g[6] = 0, g[7] = 0, g[8] = 0, g[9] = 0xC0;
             return g;
         },
         "the header claims a body of 3221225472 bytes, more than a patch of this size and this image can hold"},
        {"an unknown version",
         [](Bytes g, const patch::FilePatch&) {
             g[4] = 9;
             return g;
         },
         "patch version 9 is not known (this reads version 1)"},
        {"a delta that writes past its target",
         [&](const Bytes&, const patch::FilePatch& m) {
             return withFirst(m, [](patch::FileRecord& f) {
                 // The action is ten bytes longer than the target, and the next line supplies all
                 // its literal bytes. With fewer of them the patch could be refused as cut short
                 // and the check on the target's end would not be reached.
                 Bytes actions = action(patch::Action::TargetRead, f.editedSize + 10);
                 actions.resize(actions.size() + f.editedSize + 10, 'x');
                 f.delta = delta(f.editedSize, actions);
             });
         },
         "disk 0 entry 0 (ALFA): target would exceed its declared size"},
        {"a delta that reads past its source",
         [&](const Bytes&, const patch::FilePatch& m) {
             return withFirst(m, [](patch::FileRecord& f) {
                 Bytes actions = action(patch::Action::SourceCopy, f.editedSize);
                 // The offset is stored with its sign in the lowest bit, so 4096 << 1 means 4096
                 // forward. ALFA's original has 2048 bytes, and the copy would start past its end.
                 patch::putNumber(actions, 4096 << 1);
                 f.delta = delta(f.editedSize, actions);
             });
         },
         "disk 0 entry 0 (ALFA): SourceCopy outside the source"},
        {"an edited file of gigabytes",
         [&](const Bytes&, const patch::FilePatch& m) {
             return withFirst(m, [](patch::FileRecord& f) {
                 // The 3 is widened first, as 3 << 30 does not fit an int.
                 f.editedSize = std::uint64_t{3} << 30;
                 // The end sector of such a file does not fit 16 bits and is cut: 10 + 6291456 - 1
                 // becomes 9. The expected message is about the size, so that check has to come
                 // before the place is used.
                 f.after = patch::DataPlace{10, static_cast<std::uint16_t>(10 + (f.editedSize / 512) - 1),
                                            static_cast<std::uint32_t>(f.editedSize)};
                 f.delta = delta(f.editedSize, action(patch::Action::SourceRead, 2048));
             });
         },
         "disk 0 entry 0 (ALFA) is to hold 3221225472 bytes, more than a disk's file can (755712)"},
        {"an edited file larger than a disk holds, its place filled",
         [&](const Bytes&, const patch::FilePatch& m) {
             return withFirst(m, [](patch::FileRecord& f) {
                 f.editedSize = 2000 * 512;
                 // Sectors 10 to 2009 are exactly the 2000 that 1024000 bytes need, so size and
                 // place agree and the limit for a disk's file is what refuses the record.
                 f.after = patch::DataPlace{10, 2009, 2000 * 512};
                 f.delta = delta(f.editedSize, action(patch::Action::SourceRead, 2048));
             });
         },
         "disk 0 entry 0 (ALFA) is to hold 1024000 bytes, more than a disk's file can (755712)"},
        {"a delta that falls short",
         [&](const Bytes&, const patch::FilePatch& m) {
             // One action of 512 bytes for a target of 2048, after which the delta ends. Output
             // that stops early must be refused and not filled up.
             return withFirst(m, [](patch::FileRecord& f) { f.delta = delta(f.editedSize, action(patch::Action::SourceRead, 512)); });
         },
         "disk 0 entry 0 (ALFA): target falls short of its declared size"},
        {"another CRC32 for the edited file",
         [&](const Bytes&, const patch::FilePatch& m) { return withFirst(m, [](patch::FileRecord& f) { f.editedCrc32 ^= 1; }); },
         ""},
        {"a record twice",
         [&](const Bytes&, patch::FilePatch m) {
             m.files.push_back(m.files[0]);
             return plainPatch(m);
         },
         "disk 0 entry 0 (ALFA) is patched twice"},
        {"neither kind", [](const Bytes&, const patch::FilePatch&) { return toBytes("PK\x03\x04 a zip file"); }, ""},
    };
    const auto before = readFile(dir / "two.d88");
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "h.ardp", c.make(good, model));
        // Taken after the hostile patch is written, so that the patch itself does not count as a
        // change.
        const auto files = snapshot(dir.path());
        const RunResult r = ardane(dir, {"patch", "apply", "h.ardp", "two.d88", "-o", "new.d88"});
        EXPECT_EQ(r.exitCode, exitCodeOf(1));
        EXPECT_EQ(r.out, "");
        // One line and no more, even for a patch that is wrong in several ways.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, "ardane: error: h.ardp: " + c.message + "\n");
        }
        // This holds for the cases without a fixed message too. The colon is left out of the
        // prefix, so the wording after the file name may vary.
        EXPECT_EQ(r.err.rfind("ardane: error: h.ardp", 0), 0u) << r.err;
        EXPECT_EQ(snapshot(dir.path()), files);
    }
}

// A patch file past the bound every reader of patches shares (the web page
// too) is refused before it is read, in the same words; one at the bound is
// read. Sparse files: nothing of them is written to the disk.
TEST(PatchApplyRefuses, AFileLargerThanAnyPatch) {
    ScratchDir dir("patch");
    makeFivePatch(dir);
    const std::uint64_t most = std::uint64_t{256} << 20;
    // 268435457 bytes is one too many, 268435456 is still allowed. The pair pins the bound from
    // both sides, so a comparison off by one fails.
    for (const std::uint64_t size : {most + 1, most}) {
        SCOPED_TRACE(size);
        writeFile(dir / "h.ardp", toBytes("ARDP"));
        // Growing the file fills it with zeros after the four letters, so it begins as a patch
        // does but cannot be a valid one.
        std::filesystem::resize_file(dir / "h.ardp", size);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"patch", "apply", "h.ardp", "two.d88", "-o", "new.d88"},
              std::vector<std::string>{"patch", "apply", "h.ardp", "two.d88", "--check"},
              std::vector<std::string>{"patch", "info", "h.ardp"}}) {
            const RunResult r = ardane(dir, args);
            EXPECT_EQ(r.exitCode, exitCodeOf(1)) << r.out << r.err;
            // Both sizes are refused, and the wording tells where. Past the bound the message is
            // about the size; at the bound the name is followed by a colon and a complaint about
            // the contents, which means the file was read.
            if (size > most)
                EXPECT_EQ(r.err, "ardane: error: h.ardp is larger than 268435456 bytes\n");
            else
                EXPECT_EQ(r.err.rfind("ardane: error: h.ardp: ", 0), 0u) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "new.d88"));
        }
    }
    std::filesystem::remove(dir / "h.ardp");
}

TEST(PatchApplyRefuses, HostileBpsPatches) {
    ScratchDir dir("patch");
    const Bytes image = build(twoDisks());
    Bytes edited = image;
    edited[5000] ^= 0x11;
    writeFile(dir / "two.d88", image);
    writeFile(dir / "edited.d88", edited);
    expectRuns(ardane(dir, {"patch", "make", "--bps", "two.d88", "edited.d88", "-o", "p.bps"}));
    const Bytes good = readFile(dir / "p.bps");
    // A BPS ends with the CRC32 of what comes before it, little-endian. Writing it anew makes a
    // forged patch pass that check, so the refusal comes from the field the case is about. The
    // patch must have at least four bytes.
    const auto withCrc = [](Bytes p) {
        const std::uint32_t crc = patchtest::crc32(std::span(p).first(p.size() - 4));
        for (int k = 0; k < 4; ++k) p[p.size() - 4 + k] = static_cast<std::uint8_t>(crc >> (8 * k));
        return p;
    };
    // A BPS built by hand: the mark, the source size, a target size of 1 << 40, no metadata and no
    // actions. The source size is the right one, so the target size is what gets refused.
    Bytes huge = toBytes("BPS1");
    patch::putNumber(huge, image.size());
    patch::putNumber(huge, std::uint64_t{1} << 40);
    patch::putNumber(huge, 0);
    // The last twelve bytes of a BPS are the CRC32 of source, target and patch. The first two are
    // taken from the good patch, and the four bytes added below are room for the third, which
    // withCrc fills in.
    const Bytes tail(good.end() - 12, good.end() - 4);
    huge.insert(huge.end(), tail.begin(), tail.end());
    huge.resize(huge.size() + 4);
    Bytes badCrc = good;
    // Here the checksum is not written anew, so the stored value and the one computed over the
    // changed bytes differ. The expected message is put together from both.
    badCrc[good.size() / 2] ^= 1;
    const struct {
        std::string label;
        Bytes patch;
        std::string message;
    } cases[] = {
        {"cut short", Bytes(good.begin(), good.begin() + 12), "patch truncated"},
        {"a byte changed", badCrc,
         "patch CRC32 expected " + format("0x%08x", static_cast<unsigned>(good[good.size() - 4] | good[good.size() - 3] << 8 |
                                                                          good[good.size() - 2] << 16 |
                                                                          std::uint32_t{good[good.size() - 1]} << 24)) +
             ", found " + format("0x%08x", patchtest::crc32(std::span(badCrc).first(badCrc.size() - 4))) +
             "; nothing was written"},
        {"a target of a terabyte", withCrc(huge),
         format("target size 1099511627776 exceeds the limit of %zu bytes; nothing was written", 2 * image.size() + (1 << 20))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "h.bps", c.patch);
        // The limit in the terabyte case is worked out from the image, twice its size and 1 MiB
        // more, so it follows when the test disks change.
        expectRefused(dir, {"patch", "apply", "h.bps", "two.d88", "-o", "new.d88"}, "h.bps: " + c.message);
    }
    // Another dump: what the patch was made for, and the file-level patch.
    Bytes other = image;
    // The size stays the same, so the CRC32 alone tells this dump from the one the patch was made
    // for. The message must point to the file-level patch, which would accept it.
    other[3] = 'Z';
    writeFile(dir / "other.d88", other);
    expectRefused(dir, {"patch", "apply", "p.bps", "other.d88", "-o", "new.d88"},
                  format("other.d88 is not the image p.bps was made for (%zu bytes, CRC32 0x%08x; other.d88: %zu bytes, "
                         "CRC32 0x%08x); a BPS patch applies to that one dump alone, a file-level patch (ardane patch make "
                         "without --bps) to any good dump of the game; nothing was written",
                         image.size(), patchtest::crc32(image), other.size(), patchtest::crc32(other)));
    // Writes two.d88 again with the same contents and adds a file-level patch beside it. With
    // --bps the program must not fall back on the kind the file really is.
    makeFivePatch(dir);
    expectRefused(dir, {"patch", "apply", "--bps", "p.ardp", "two.d88", "-o", "new.d88"},
                  "p.ardp is not a BPS patch (it does not start with BPS1)");
}

}  // namespace

namespace {

// --- What patch info and apply --check print --------------------------------------

std::string crcOf(std::uint32_t crc) { return format("%08x", static_cast<unsigned>(crc)); }

TEST(PatchInfo, TheFileLevelPatchAndTheBps) {
    ScratchDir dir("patch");
    writeFile(dir / "two.d88", build(twoDisks()));
    extractAndEdit(dir, "two.d88", "dir",
                   {{"disk00/ALFA", [](const Bytes& b) { return translated(b, 3, "Edited"); }},
                    {"disk01/DATA", [](const Bytes& b) {
                         Bytes out = b;
                         // 1500 bytes take three sectors, and the patch speaks of whole sectors:
                         // the edited size expected below is 1536 and not 1500.
                         out.resize(1500, 1);
                         return out;
                     }}});
    expectRuns(ardane(dir, {"patch", "make", "dir", "-o", "p.ardp", "--relocate", "--title", "English", "--notes",
                            "Release 1, for any dump"}));
    const Bytes patchFile = readFile(dir / "p.ardp");
    const patch::FilePatch m = modelOf(patchFile);
    ASSERT_EQ(m.files.size(), 2u);
    const auto stamp = [](const patch::Stamp& s) {
        // Matches how info prints an image or a file, so the expected text can be put together
        // from the patch's own model.
        return format("%llu bytes, crc32 %s, sha1 %s", static_cast<unsigned long long>(s.size), crcOf(s.crc32).c_str(),
                      lowerHexOf(s.sha1).c_str());
    };
    const RunResult text = ardane(dir, {"patch", "info", "p.ardp"});
    expectRuns(text);
    EXPECT_EQ(text.out,
              format("p.ardp: file-level patch, %zu bytes, 2 files\n", patchFile.size()) +
                  "title: English\n"
                  "notes: Release 1, for any dump\n"
                  "made from: " + stamp(m.originalImage) + "\n"
                  "makes:     " + stamp(m.editedImage) + "\n"
                  "disk 0 entry 0 (ALFA): logical sectors 10-13\n"
                  "  original: " + stamp(m.files[0].original) + "\n" +
                  format("  edited:   2048 bytes, crc32 %s, delta %zu bytes\n", crcOf(m.files[0].editedCrc32).c_str(),
                         m.files[0].delta.size()) +
                  "disk 1 entry 0 (DATA): logical sectors 10-11, to become logical sectors 12-14\n"
                  "  original: " + stamp(m.files[1].original) + "\n" +
                  format("  edited:   1536 bytes, crc32 %s, delta %zu bytes\n", crcOf(m.files[1].editedCrc32).c_str(),
                         m.files[1].delta.size()));
    // The expected text was built from the model, so a wrong value in the patch would agree with
    // itself. These two lines hold it against the image and the file contents directly.
    EXPECT_EQ(m.originalImage.size, readFile(dir / "two.d88").size());
    EXPECT_EQ(m.files[0].original.crc32, patchtest::crc32(patternFile(10, 4)));

    const RunResult json = ardane(dir, {"patch", "info", "p.ardp", "--json"});
    expectRuns(json);
    const Json j = Json::parse(json.out);
    EXPECT_EQ(j["kind"], "file");
    EXPECT_EQ(j["title"], "English");
    EXPECT_EQ(j["originalImage"]["sha1"], lowerHexOf(m.originalImage.sha1));
    // The whole record is compared, so a missing or additional key fails. The ordered kind of Json
    // compares the order of the keys as well. The name is given as the hexadecimal of its bytes,
    // 44 41 54 41 for DATA.
    EXPECT_EQ(j["files"][1], (Json{{"disk", 1},
                                   {"entry", 0},
                                   {"nameBytes", "44415441"},
                                   {"layout", "data"},
                                   {"before", {{"startSector", 10}, {"endSector", 11}, {"size", 1024}}},
                                   {"after", {{"startSector", 12}, {"endSector", 14}, {"size", 1536}}},
                                   {"original", {{"size", 1024},
                                                 {"crc32", crcOf(m.files[1].original.crc32)},
                                                 {"sha1", lowerHexOf(m.files[1].original.sha1)}}},
                                   {"edited", {{"size", 1536}, {"crc32", crcOf(m.files[1].editedCrc32)}}},
                                   {"delta", m.files[1].delta.size()}}));

    expectRuns(ardane(dir, {"rebuild", "dir", "-o", "edited.d88", "--relocate"}));
    expectRuns(ardane(dir, {"patch", "make", "--bps", "two.d88", "edited.d88", "-o", "p.bps"}));
    const Bytes image = readFile(dir / "two.d88"), edited = readFile(dir / "edited.d88");
    const RunResult bps = ardane(dir, {"patch", "info", "p.bps"});
    expectRuns(bps);
    EXPECT_EQ(bps.out, format("p.bps: BPS patch, %zu bytes\nmade from: %zu bytes, crc32 %s\nmakes:     %zu bytes, crc32 "
                              "%s\nmetadata:  0 bytes\n",
                              readFile(dir / "p.bps").size(), image.size(), crcOf(patchtest::crc32(image)).c_str(),
                              edited.size(), crcOf(patchtest::crc32(edited)).c_str()));

    // What apply would do, nothing written.
    const auto before = snapshot(dir.path());
    const RunResult check = ardane(dir, {"patch", "apply", "p.ardp", "two.d88", "--check"});
    expectRuns(check);
    // The sizes are those of whole sectors, and the place is named just for the file that moves.
    // The last line is printed because two.d88 is the very image the patch was made from.
    EXPECT_EQ(check.out, "p.ardp applies to two.d88: 2 files\n"
                         "  disk00/ALFA: 2048 bytes to 2048\n"
                         "  disk01/DATA: 1024 bytes to 1536, moved to logical sectors 12-14\n"
                         "two.d88 is the image the patch was made from; the new image is the edited one (sha1 " +
                             lowerHexOf(m.editedImage.sha1) + ")\n");
    EXPECT_EQ(snapshot(dir.path()), before);
    const RunResult applied = ardane(dir, {"patch", "apply", "p.ardp", "two.d88", "-o", "new.d88"});
    expectRuns(applied);
    // After its first line apply must print the same text as the check did, so what a player is
    // told beforehand is what is done. Cutting at the first line break leaves that common part.
    EXPECT_EQ(applied.out, "new.d88: 2 files patched\n" + check.out.substr(check.out.find('\n') + 1));
    EXPECT_EQ(readFile(dir / "new.d88"), edited);
    // d88dir takes the edited file out of NEW.
    fs::create_directories(dir / "d88dir");
    // d88dir is run inside its own folder because the files are expected there. As a separate
    // program it confirms that the new image is readable without ardane.
    const RunResult taken = runProgram(kD88dir, {"../new.d88"}, dir / "d88dir");
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    // The expected bytes come from the pattern and the edit alone, not from ardane's extract.
    EXPECT_EQ(readFile(dir / "d88dir" / "ALFA"), translated(patternFile(10, 4), 3, "Edited"));
}

TEST(PatchCommandLine, MistakesAndTheirUsageLines) {
    ScratchDir dir("patch");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"patch"}, "ardane: error: a subcommand is required\nusage: ardane patch make|apply|info ...\n"},
        {{"patch", "mak", "a.d88"},
         "ardane: error: unknown subcommand 'patch mak'; did you mean 'patch make'?\nusage: ardane patch make|apply|info "
         "...\n"},
        {{"patch", "frob"},
         "ardane: error: unknown subcommand 'patch frob' (ardane patch --help lists them)\nusage: ardane patch "
         "make|apply|info ...\n"},
        {{"patch", "make", "a.d88"},
         "ardane: error: --output is required\nusage: ardane patch make ORIGINAL EDITED|DIR -o PATCH [--relocate] "
         "[--image PATH] [--title T] [--notes N] [--bps]\n"},
        {{"patch", "apply", "p.ardp", "a.d88"},
         "ardane: error: -o NEW is required (or --check)\nusage: ardane patch apply PATCH IMAGE -o NEW [--check] [--bps]\n"},
        {{"patch", "info", "--bogus", "p"},
         "ardane: error: unknown option '--bogus' (ardane patch info --help lists them)\nusage: ardane patch info PATCH "
         "[--json]\n"},
        {{"patch", "make", "a.d88", "b.d88", "-o", "p", "--relocate"},
         "ardane: error: --relocate goes with make DIR, where rebuild places the files\nusage: ardane patch make "
         "ORIGINAL EDITED|DIR -o PATCH [--relocate] [--image PATH] [--title T] [--notes N] [--bps]\n"},
        {{"patch", "make", "a.d88", "b.d88", "-o", "p", "--image", "a.d88"},
         "ardane: error: --image goes with make DIR, where the manifest names the image\nusage: ardane patch make "
         "ORIGINAL EDITED|DIR -o PATCH [--relocate] [--image PATH] [--title T] [--notes N] [--bps]\n"},
        {{"patch", "make", "a.d88", "b.d88", "-o", "p", "--bps", "--title", "T"},
         "ardane: error: --title and --notes go into the file-level patch; a BPS patch carries neither\nusage: ardane "
         "patch make ORIGINAL EDITED|DIR -o PATCH [--relocate] [--image PATH] [--title T] [--notes N] [--bps]\n"},
    };
    // The images and patches named in the cases do not exist. A usage mistake must be reported
    // with exit code 2 before a file is opened, or the message would be about a missing file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        const RunResult r = ardane(dir, c.args);
        EXPECT_EQ(r.exitCode, exitCodeOf(2));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Checked once after the loop: a file left by one of the cases would still be there.
    EXPECT_TRUE(listTree(dir.path()).empty());
}

}  // namespace

namespace {

TEST(PatchMakeRefuses, WhatRebuildRefusesOfAFolder) {
    ScratchDir dir("patch");
    writeFile(dir / "two.d88", build(twoDisks()));
    extractAndEdit(dir, "two.d88", "dir", {{"disk01/DATA", [](const Bytes& b) {
                                                Bytes out = b;
                                                out.resize(1500, 1);
                                                return out;
                                            }}});
    // 1500 bytes need three sectors and the entry holds two. Make DIR places files as rebuild
    // does, so without --relocate it must refuse in terms a translator can act on, with the size
    // that would still fit: 2 * 512 = 1024.
    expectRefused(dir, {"patch", "make", "dir", "-o", "p.ardp"},
                  "disk01/DATA needs 3 sectors, and its entry holds 2: --relocate moves it to free sectors of its disk, "
                  "or shorten it to 1024 bytes");
    Bytes other = build(twoDisks());
    // The image is changed under the path the manifest names, with its size kept. A patch made
    // from it would describe a difference between the edits and the wrong original, so make
    // compares the image with the manifest first.
    other[3] = 'Z';
    writeFile(dir / "two.d88", other);
    expectRefused(dir, {"patch", "make", "dir", "-o", "p.ardp", "--relocate"},
                  (dir / "two.d88").string() +
                      " is not the image dir was extracted from: its size or SHA-1 differs from the manifest's");
}

}  // namespace
