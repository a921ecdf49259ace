// ardane's disk commands end to end: info, list, extract and rebuild run as
// built programs in scratch folders, on images from our own builders, the
// bundled sample and the real images we keep. What they print, their exit
// codes and the files they write are compared byte for byte; a rebuilt
// image is held against the source byte by byte and read back by the kit's
// own d88dir and progdisk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes.h"
#include "d88builder.h"
#include "datadisk.h"
#include "files.h"
#include "shell/hashes.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/syserror.h"
#include "process.h"
#include "progdisk_builder.h"
#include "scratch.h"

using namespace fixtures;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The programs under test and the two image folders come from macros the build must define, or
// this file does not compile. The programs are run as processes, so a test sees their output, exit
// code and files and nothing of their inner state.
const std::string kArdane = ARDANE_PATH;
const std::string kD88dir = D88DIR_PATH;
const std::string kProgdisk = PROGDISK_PATH;
const std::string kSamplegen = SAMPLEGEN_PATH;
// This folder must be there: the round trip over the real images walks it with a directory
// iterator, which throws on a missing folder. Files sought under kSharedImages are looked for
// first, and their tests are skipped when they are absent.
const fs::path kRealImages = KIT_REAL_TESTDATA;
const fs::path kSharedImages = KIT_SHARED_TESTDATA;

// The separator ardane writes between DIR and a name in it.
const std::string kSep(1, host::hostConventions().separator);

// テキ and ソ: Shift-JIS bytes and their text. ソ's trail byte is 0x5C, a
// backslash on its own.
const std::string kTekiBytes = "\x83\x65\x83\x4C";
// The same two kana take 6 bytes in UTF-8, 4 bytes in Shift-JIS and 4 columns on a terminal.
// Expectations that pad or measure a name have to say which of the three they mean; tableRow takes
// the column count as an argument for that reason.
const std::string kTeki = "\xE3\x83\x86\xE3\x82\xAD";
const std::string kSoBytes = "\x83\x5C";
const std::string kSo = "\xE3\x82\xBD";

// A name as UTF-8 text (the manifest's and listTree's) as a path here.
fs::path utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Runs ardane with the scratch folder as its working directory, so the relative names in the
// arguments resolve there. The messages and reports then quote those short names, and the expected
// texts need no scratch path in them.
RunResult ardane(const ScratchDir& dir, const std::vector<std::string>& args) {
    return runProgram(kArdane, args, dir.path());
}

// Unwraps the result or throws, since a function that returns a value cannot use gtest's ASSERT
// macros; gtest turns the exception into a failure of the running test. The function `ardane`
// above does not hide the namespace of that name: before `::` the language looks up namespaces and
// types, not functions.
ardane::Digests digestsOf(const Bytes& bytes) {
    const ardane::Expected<ardane::Digests> digests = ardane::digestsOf(bytes);
    if (!digests) throw std::runtime_error(digests.error());
    return digests.value();
}

// Used where two whole images are compared with EXPECT_EQ: a mismatch then prints two short
// digests and not hundreds of thousands of bytes.
std::string sha1Of(const Bytes& bytes) { return digestsOf(bytes).sha1; }

// Formats as printf does, into a fixed buffer: text beyond 511 characters is cut without a sign,
// so longer expectations are joined from pieces. The arguments go through C varargs, so a
// std::string must be passed as c_str() and each argument must have the type its conversion names,
// such as %zu for a size_t.
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Rounds the length up to a multiple of `unit` and fills with zeros. With a unit of 512, 300 bytes
// become (300 + 511) / 512 * 512 = 512, 1024 bytes stay 1024, and an empty file stays empty.
Bytes padded(Bytes bytes, std::size_t unit) {
    bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
    return bytes;
}

// Every file and folder below `dir` with its bytes: what a refusal must
// leave as it was.
std::map<std::string, Bytes> snapshot(const fs::path& dir) {
    // listTree ends a folder's name with a slash. Folders enter the map with empty bytes, so a
    // folder made or removed shows as a difference just as a file does. File times and permissions
    // are not part of the comparison.
    std::map<std::string, Bytes> tree;
    for (const std::string& name : listTree(dir))
        tree[name] = name.back() == '/' ? Bytes{} : readFile(dir / utf8Path(name));
    return tree;
}

// The host's own text for a name that does not exist, as ardane shows it.
std::string missingFileText(const std::string& path) {
    // Opens the path in the test's own process, so that the error text comes from the host and no
    // wording is written down here. The failed open has to come directly before lastSystemError. A
    // relative path is taken from the test's working directory, not the scratch folder, so the
    // name must be missing there as well.
    EXPECT_FALSE(host::openInput(path.c_str()).has_value()) << path;
    return host::systemErrorText(host::lastSystemError());
}

// The parser throws on text that is not JSON, which fails the running test. Json keeps keys in the
// order they were read or inserted, so a value written out again with dump keeps the order of the
// file.
Json readJson(const fs::path& path) { return Json::parse(toString(readFile(path))); }

// --- Where the readers find a sector, from the formats alone ----------------

std::size_t diskStart(const Bytes& image, int disk) {
    // The disks of a D88 file lie one after another, each with its own size at 0x1C of its header,
    // so disk 2 starts at the sum of the first two sizes. Disk 0 gives 0 without reading anything.
    // There is no check against the end of the image: the disk asked for must exist.
    std::size_t at = 0;
    for (int d = 0; d < disk; ++d) at += kit::le32(&image[at + 0x1C]);
    return at;
}

// A D88 disk's track walked from its offset, sector header after sector
// header, for the first with R `r` (and, with `n`, C = track / 2, H = track
// % 2 and N = n): the offset of its data in the file.
std::optional<std::size_t> d88SectorData(const Bytes& image, int disk, int track, int r, std::optional<int> n) {
    // The track table begins at 0x20 of the disk's header, four bytes a track, and its offsets
    // count from the disk's start and not the file's, hence `base`. An offset of 0 stands for a
    // track that is not there.
    const std::size_t base = diskStart(image, disk);
    const std::uint32_t offset = kit::le32(&image[base + 0x20 + 4 * track]);
    if (offset == 0) return std::nullopt;
    std::size_t at = base + offset;
    // The number of sectors is taken from the track's first header alone. This read comes before
    // any test against the image's end, so callers must not ask for a track whose offset lies
    // outside the image; readableSectors tests the offset first for that reason.
    const unsigned count = kit::le16(&image[at + 4]);
    for (unsigned i = 0; i < count && at + 16 <= image.size(); ++i) {
        const std::uint8_t* h = &image[at];
        // Without `n` the sector number alone decides, as on the program disk; with it the whole
        // ID must match, so a data sector that carries another cylinder's number is passed over.
        // The first match is returned, which settles duplicates. The data itself may still run
        // past the end of the file, and that is left to the caller.
        if (h[2] == r && (!n || (h[0] == track / 2 && h[1] == track % 2 && h[3] == *n))) return at + 16;
        // The step uses the stored data size, not the size code, so the walk stays in step over
        // sectors that hold more or fewer bytes than their code gives, as several fixtures here
        // do.
        at += 16 + kit::le16(h + 0x0E);
    }
    return std::nullopt;
}

// Logical sectors count through the tracks, nine to each, from 0. Sector 12 gives track 12 / 9 = 1
// and R 12 % 9 + 1 = 4; sector 46 gives track 5 and R 2. N is 2, the size code of 512 bytes. A
// sector that is not there throws, so expectations must not point at one a fixture removed.
std::size_t dataSectorAt(const Bytes& image, int disk, int logical) {
    const auto at = d88SectorData(image, disk, logical / 9, logical % 9 + 1, 2);
    if (!at) throw std::runtime_error("no logical sector " + std::to_string(logical));
    return *at;
}

// A 256-byte block of the program disk, in a raw dump or a D88 file.
std::size_t programBlockAt(const Bytes& image, bool raw, std::uint32_t block) {
    // A block number packs three fields: the track above bit 5, the sector less one in bits 2 to
    // 4, and the quarter of the 1024-byte sector in bits 0 and 1. Block 126 gives track 3, sector
    // 8 and byte 512 inside it. In a raw dump that is (3 * 8 + 7) * 1024 + 512 = 32256, which is
    // 126 * 256.
    const int track = static_cast<int>(block >> 5);
    const int sector = static_cast<int>((block >> 2) & 7) + 1;
    const std::size_t inside = (block & 3) * 256;
    if (raw) return (static_cast<std::size_t>(track) * 8 + sector - 1) * 1024 + inside;
    // No size code is given, so R alone picks the sector, whatever cylinder and head its ID names.
    const auto at = d88SectorData(image, 0, track, sector, std::nullopt);
    if (!at) throw std::runtime_error("no block " + std::to_string(block));
    return *at + inside;
}

// Where directory entry `index` of a data disk lies.
std::size_t dataEntryAt(const Bytes& image, int disk, int index) {
    // The directory begins at logical sector 6, with 64 entries of 8 bytes to a sector. Entry 200
    // lies in sector 6 + 200 / 64 = 9, at byte 8 * 8 = 64. The 256 entries therefore take sectors
    // 6 to 9, and the fixtures' files start at sector 10.
    return dataSectorAt(image, disk, 6 + index / 64) + index % 64 * 8;
}

constexpr std::size_t kRawDataDiskSize = 160 * 9 * 512;  // 737,280

// A data disk of a D88 file dumped sector after sector, as a raw dump holds
// it: track t's sectors 1 to 9 (found by their whole ID) for 160 tracks,
// zeros where the D88 file has none.
Bytes rawOfD88(const Bytes& image, int disk) {
    // Track t's sector R lands at (t * 9 + R - 1) * 512: track 1, R 4 goes to byte 6144, which is
    // logical sector 12 times 512. The copy takes 512 bytes without looking at the sector's stored
    // size, so the disk given must hold at least that many in each sector found.
    Bytes raw(kRawDataDiskSize, 0);
    for (int track = 0; track < 160; ++track)
        for (int r = 1; r <= 9; ++r)
            if (const auto at = d88SectorData(image, disk, track, r, 2))
                std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(*at), 512,
                            raw.begin() + (track * 9 + r - 1) * 512);
    return raw;
}

// --- Fixtures ----------------------------------------------------------------

DataDiskFile file(const std::string& name, int start, int end) {
    // Both sector numbers are included, so 10 to 13 is four sectors. An end one below the start is
    // an entry of size 0, and an end lower still gives a negative size, as the entry from 22 to 20
    // with -512 bytes; neither gets any contents.
    return {name, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end),
            end >= start ? patternFile(start, end - start + 1) : Bytes{}};
}

// The bytes of `count` whole sectors of a built disk from logical sector
// `start` on, as the disk holds them.
Bytes sectorsOf(const Bytes& image, int disk, int start, int count) {
    // Sectors are looked up one at a time, because headers lie between them in the file and the
    // stored order need not be the logical one. A count of 0 gives no bytes, which is what an
    // entry without a readable sector should hold.
    Bytes out;
    for (int s = start; s < start + count; ++s) {
        const std::size_t at = dataSectorAt(image, disk, s);
        out.insert(out.end(), image.begin() + at, image.begin() + at + 512);
    }
    return out;
}

// An image extracted into `out` in a fresh scratch folder.
struct Extracted {
    // Tests edit the folder, then judge the result against the two copies held here: `bytes` is
    // the source image as it was given to extract, and `manifest` is what extract wrote before any
    // test changed the file on disk.
    ScratchDir dir{"ardane"};
    std::string image;  // its name in the folder
    Bytes bytes;
    Json manifest;
};

// Fills the caller's object and returns void, because a failed ASSERT can leave only a void
// function. It ends this function alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE;
// without that they would go on with an empty manifest.
void extractInto(Extracted& e, const std::string& imageName, const Bytes& bytes) {
    e.image = imageName;
    e.bytes = bytes;
    writeFile(e.dir / imageName, bytes);
    const RunResult r = ardane(e.dir, {"extract", imageName, "out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err, "");
    e.manifest = readJson(e.dir / "out" / "manifest.json");
}

// Parses the manifest, lets the caller change the value and writes all of it back. The result is
// still well-formed JSON, so a refusal that follows comes from the content. Texts that are not
// JSON, or hold a key twice, cannot be made this way and go through manifestText.
void editManifest(const fs::path& dir, const std::function<void(Json&)>& edit) {
    Json manifest = readJson(dir / "out" / "manifest.json");
    edit(manifest);
    writeFile(dir / "out" / "manifest.json", manifest.dump(2) + "\n");
}

// Counts over all disks, because rebuild's first line reports the changed files against the
// entries of the whole image and not of one disk.
std::size_t entryCount(const Json& manifest) {
    std::size_t count = 0;
    for (const Json& disk : manifest["disks"]) count += disk["entries"].size();
    return count;
}

// --- Round trips of unchanged folders -----------------------------------------

struct RoundTripCase {
    // `make` is called when the case runs, so an image is built for its own round trip only.
    // `files` counts entries, those of size 0 included, and must match the total that extract and
    // rebuild print. The image name's extension is carried over to the rebuilt image.
    std::string label;
    std::string imageName;
    std::function<Bytes()> make;
    std::size_t files;  // entries extracted
    std::size_t disks;
};

// Three data disks: names of every kind (Shift-JIS, a duplicate, a device,
// one that holds a slash), entries of size 0 and below, two that overlap.
std::vector<D88Disk> severalDisks() {
    // The first disk has 12 directory slots with slot 4 empty, so 11 entries; with two on the
    // second disk and one on the third this gives the 14 files many tests expect. Sectors 32 and
    // 33 belong to both OVR1 and OVR2. The layout table in the list test repeats these entries and
    // must be changed along with them.
    DataDisk first;
    first.name = "FIRST";
    first.files = {file("ALFA", 10, 13), file(kTekiBytes, 14, 15), file("DATA", 16, 16), file("DATA", 17, 18),
                   {},                   file("COM1", 19, 19),     file("A/B", 20, 20),  file("ZERO", 21, 20),
                   file("NEG", 22, 20),  file("OVR1", 30, 33),     file("OVR2", 32, 35), file(kSoBytes, 40, 49)};
    DataDisk second;
    second.name = "SECOND";
    second.files = {file("DATA", 10, 11), file("LAST", 100, 140)};
    DataDisk third;
    third.name = "THIRD";
    // A data disk has 160 * 9 = 1440 logical sectors, so this entry runs up to the very last one,
    // 1439. Cutting bytes off the end of the file therefore damages this entry.
    third.files = {file("ONE", 1000, 1439)};
    return {makeDataDisk(first), makeDataDisk(second), makeDataDisk(third)};
}

// Changes the order in which sectors are stored and leaves their IDs alone. A track of nine is
// reversed to 9 8 7 6 5 4 3 2 1, and on each third track it is then turned by four to 5 4 3 2 1 9
// 8 7 6. A program that took sectors by position would read the wrong ones.
Bytes outOfOrder() {
    std::vector<D88Disk> disks = severalDisks();
    for (D88Disk& disk : disks)
        for (auto& [index, track] : disk.tracks) {
            std::reverse(track.sectors.begin(), track.sectors.end());
            if (index % 3 == 0) std::rotate(track.sectors.begin(), track.sectors.begin() + 4, track.sectors.end());
        }
    return buildD88(disks);
}

// Sectors holding more or fewer data bytes than their size code gives: in
// the directory, inside files and outside them.
Bytes dataSizesUnlikeSizeCodes() {
    // The builder stores sector R at position R - 1 of a data track, so the positions below
    // translate directly into logical sectors. An entry with a short sector is still extracted,
    // with the bytes before it; that is why this case expects the same 14 files as the undamaged
    // disks.
    std::vector<D88Disk> disks = severalDisks();
    auto& t0 = disks[0].tracks[0].sectors;
    t0[6].data.resize(1024, 0x77);  // directory's first sector, R 7
    auto& t1 = disks[0].tracks[1].sectors;
    t1[3].data.resize(600, 0x66);   // ALFA's logical sector 12
    auto& t2 = disks[0].tracks[2].sectors;
    t2[0].data.resize(256);         // logical 18: DATA (the second) is cut short
    disks[1].tracks[11].sectors[2].data.resize(2048, 0x55);  // LAST's logical 101
    return buildD88(disks);
}

// A truncated track, a missing sector and a track offset outside the disk.
Bytes damagedTracks() {
    // Removing an element shifts the ones after it, so each track here is damaged once. LAST runs
    // over logical sectors 100 to 140 and track 12 begins at 108, so its first eight sectors stay
    // readable and the rest cannot be reached.
    std::vector<D88Disk> disks = severalDisks();
    disks[0].tracks[4].sectors.erase(disks[0].tracks[4].sectors.begin() + 2);  // logical 38, no file
    disks[0].tracks[5].sectors.erase(disks[0].tracks[5].sectors.begin() + 1);  // logical 46: inside ソ's file
    disks[1].offsetOverrides[12] = 0x7FFFFF00;                                  // LAST's track 12
    Bytes image = buildD88(disks);
    // Each stored sector takes 16 + 512 = 528 bytes. Cutting 1000 removes the last track's R 9
    // whole and 472 bytes of R 8, which leaves R 8 its header and 40 data bytes. Logical sector
    // 1438 is thus the first of the last disk that cannot be read.
    image.resize(image.size() - 1000);  // the last disk's last track cut
    return image;
}

ProgramDisk programDisk() {
    // Seven of these eight entries are expected as files: entry 2 has start address 0 and is not
    // listed. A block count of 0 stands for 256 blocks, so entry 12 covers 65,536 bytes from track
    // 5 on. Entry 190 starts past the last track and still counts, with nothing readable.
    ProgramDisk disk;
    disk.setEntry(1, progAddress(2, 1), 8);
    disk.setEntry(2, 0, 4);
    disk.setEntry(10, progAddress(1, 1, 3), 2);
    disk.setEntry(11, progAddress(3, 8, 2), 4);
    disk.setEntry(12, progAddress(5, 1), 0);
    disk.setEntry(13, progAddress(2, 2), 2, 0x7E);  // inside entry 1's blocks
    disk.setEntry(190, progAddress(160, 1), 1);     // past the last track
    disk.setEntry(194, progAddress(30, 5, 1), 3);
    return disk;
}

Bytes programD88WithGaps() {
    // Sectors of a program track are not stored in order of R: position 1 holds R 4 here, so a
    // sector's position cannot be worked out from its number as on a data disk. Entry 194 starts
    // at R 5, block 1, and its three blocks all lie in that sector, out of reach of the shortened
    // one.
    D88Disk disk = programDisk().toD88Disk({4, 31});  // entry 11 runs into track 4; 194 lies on track 30
    disk.tracks[30].sectors[1].data.resize(512);       // its R 4: entry 194 unhurt
    disk.tracks[3].sectors[0].data.resize(2048, 0x99); // R 1, unlike its size code
    return buildD88Disk(disk);
}

// The cases are built once and kept for later calls. The last two numbers of each are the entries
// and disks expected: all three disks give 14 and 3, the first of them alone as a raw dump gives
// 11 and 1, and a program disk gives 7 and 1.
const std::vector<RoundTripCase>& roundTripCases() {
    static const std::vector<RoundTripCase> cases = {
        {"several data disks", "several.d88", [] { return buildD88(severalDisks()); }, 14, 3},
        {"sectors stored out of order", "order.d88", outOfOrder, 14, 3},
        {"data sizes unlike the size codes", "sizes.d88", dataSizesUnlikeSizeCodes, 14, 3},
        {"damaged tracks", "damaged.d88", damagedTracks, 14, 3},
        {"one data disk of one cylinder", "tiny.d88",
         [] {
             // One cylinder is two tracks, so the disk ends at logical sector 17. OUT runs from 16
             // to 30, so its entry points at sectors on tracks the disk does not have, and it
             // shares 16 and 17 with IN. Rebuild must accept such an entry as long as its file is
             // unchanged.
             DataDisk tiny;
             tiny.cylinders = 1;
             tiny.files = {file("IN", 10, 17), file("OUT", 16, 30)};
             return buildD88({makeDataDisk(tiny)});
         },
         2, 1},
        {"program disk, D88", "prog.d88", [] { return programDisk().d88(); }, 7, 1},
        {"program disk, raw dump", "prog.img", [] { return programDisk().raw(); }, 7, 1},
        {"data disk, raw dump", "data.img", [] { return rawOfD88(buildD88({severalDisks()[0]}), 0); }, 11, 1},
        {"program disk, D88 with tracks missing and sectors unlike their size codes", "gaps.d88",
         programD88WithGaps, 7, 1},
    };
    return cases;
}

// Extract, then rebuild from the untouched folder: the new image is the
// source, byte for byte.
void expectRoundTrip(const std::string& imageName, const Bytes& image, std::size_t files, std::size_t disks) {
    // Takes the entry and disk counts from the caller, so a round trip that quietly extracted
    // nothing would fail on the printed total even though the images match.
    SCOPED_TRACE(imageName);
    ScratchDir dir("ardane");
    writeFile(dir / imageName, image);
    const RunResult extracted = ardane(dir, {"extract", imageName, "out"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(extracted.out, format("out: %zu file%s from %zu disk%s of %s, and manifest.json\n", files,
                                    files == 1 ? "" : "s", disks, disks == 1 ? "" : "s", imageName.c_str()));
    // Rebuild's output keeps the source's extension and gets a name of its own beside it, since
    // naming the source itself is refused.
    const std::string newName = "new" + fs::path(imageName).extension().string();
    const RunResult rebuilt = ardane(dir, {"rebuild", "out", "-o", newName});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.err, "");
    EXPECT_EQ(rebuilt.out, format("%s: 0 of %zu files written back\n", newName.c_str(), files));
    const Bytes again = readFile(dir / newName);
    // The size is compared first and then the digest, so a failure shows two lengths or two
    // digests and not the images. The last line then makes sure that neither command wrote to the
    // source.
    EXPECT_EQ(again.size(), image.size());
    EXPECT_EQ(sha1Of(again), sha1Of(image));
    EXPECT_EQ(readFile(dir / imageName), image);
}

TEST(ArdaneRoundTrip, AnUnchangedFolderRebuildsTheSourceByteForByte) {
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.label);
        expectRoundTrip(c.imageName, c.make(), c.files, c.disks);
    }
}

TEST(ArdaneRoundTrip, TheBundledSample) {
    // The sample images are made anew by samplegen, which puts them in a folder `files` below its
    // working directory. Each is then copied into a scratch folder of its own by expectRoundTrip.
    ScratchDir sample("sample");
    ASSERT_EQ(runProgram(kSamplegen, {"files"}, sample.path()).exitCode, 0);
    const struct {
        const char* name;
        std::size_t files;
        std::size_t disks;
    } images[] = {{"datadisks.d88", 8, 2}, {"progdisk.d88", 6, 1}, {"progdisk.img", 6, 1}};
    for (const auto& image : images) expectRoundTrip(image.name, readFile(sample / "files" / image.name), image.files, image.disks);
}

TEST(ArdaneRoundTrip, EveryRealImage) {
    std::size_t images = 0;
    // These images hold no directory entries that ardane lists, so the expected file count is 0
    // and what is tested is the container: headers, track tables and sectors of disks that our
    // builders did not make.
    for (const auto& entry : fs::directory_iterator(kRealImages)) {
        const std::string name = entry.path().filename().string();
        if (name == "LICENSE" || entry.path().extension() == ".md") continue;
        expectRoundTrip(name, readFile(entry.path()), 0, name == "derived-two-disk.d88" ? 2 : 1);
        ++images;
    }
    // Without this count an empty or thinned-out folder would pass, since the loop above would
    // simply have less to check.
    EXPECT_EQ(images, 4u) << "tests/data/real holds four images (PROVENANCE.md)";
}

TEST(ArdaneRoundTrip, TheFat12DumpKeptOutsideTheRepository) {
    // The test for a regular file is false for a missing path as well, so a checkout without the
    // dump skips the test and does not fail on the read.
    const fs::path image = kSharedImages / "fat12-720k-blank.img";
    if (!fs::is_regular_file(image))
        GTEST_SKIP() << "fat12-720k-blank.img (from a GPL repository, with a Windows boot sector) is not kept in "
                        "the repository, and is not in "
                     << kSharedImages;
    // Its boot sector read as a D88 header gives a disk size of 0, which
    // fits no file: of a data disk's size, it is a raw dump of one, whose
    // directory sectors (the FAT's copy and the root folder) are empty.
    expectRoundTrip("fat12.img", readFile(image), 0, 1);
}

// --- Rebuilds with changed files ---------------------------------------------

// The stretches [from, to) where two images of one size differ.
std::vector<std::pair<std::size_t, std::size_t>> differences(const Bytes& a, const Bytes& b) {
    // Builds half-open stretches by extending the last one while the differences touch.
    // Differences at bytes 3, 4 and 7 give [3, 5) and [7, 8). The loop runs to the end of the
    // shorter image, so the sizes have to be compared separately.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        if (!runs.empty() && runs.back().second == i)
            ++runs.back().second;
        else
            runs.push_back({i, i + 1});
    }
    return runs;
}

// What a rebuild may change: the sectors (blocks) written and the entries
// that change. Every byte that differs from the source lies inside them,
// and the new image is the source with exactly the expected bytes there.
struct ExpectedImage {
    // Starts as a copy of the source; each put applies one permitted change. An image without any
    // put must come back unchanged.
    Bytes bytes;
    std::vector<std::pair<std::size_t, std::size_t>> allowed;

    // Writes the data and permits the change in one step, so the two lists cannot drift apart. The
    // range must lie inside the image, as nothing here makes it longer. Where two calls overlap,
    // the later bytes stand.
    void put(std::size_t at, const Bytes& data) {
        std::copy(data.begin(), data.end(), bytes.begin() + at);
        allowed.push_back({at, at + data.size()});
    }
    // Makes two comparisons with different uses. The first looks for a changed byte outside the
    // permitted ranges and names its offset, which tells where a stray write went. The second
    // demands the exact result, which also catches a permitted sector left unwritten. It uses
    // EXPECT_TRUE so that a failure does not print two whole images.
    void check(const Bytes& source, const Bytes& rebuilt) const {
        ASSERT_EQ(rebuilt.size(), source.size());
        // One flag for each byte of the image. The size assertion above must come first, since the
        // stretches of the rebuilt image are used as positions in this vector.
        std::vector<bool> mayChange(source.size(), false);
        for (const auto& [from, to] : allowed) std::fill(mayChange.begin() + from, mayChange.begin() + to, true);
        for (const auto& [from, to] : differences(source, rebuilt)) {
            const auto outside = std::find(mayChange.begin() + from, mayChange.begin() + to, false);
            EXPECT_TRUE(outside == mayChange.begin() + to)
                << "byte " << (outside - mayChange.begin()) << " changed outside every sector written";
        }
        EXPECT_TRUE(rebuilt == bytes) << "the rebuilt image is not the source with the edited sectors";
    }
};

// A file counts as changed by its bytes alone, held against those the
// image holds for its entry; the manifest's digests tell the image's
// entries, not DIR's files, and are held against the image.
TEST(ArdaneRoundTrip, AFileIsTheSameByItsBytes) {
    Extracted e;
    ASSERT_NO_FATAL_FAILURE(extractInto(e, "disk.d88", buildD88(severalDisks())));
    const Bytes other = randomBytes(2048, 9);  // ALFA's 4 sectors, 10 to 13
    // The new file has the old length, 2048 bytes, so neither the size nor the directory entry
    // gives the change away. The manifest still holds the digests of the old bytes, and rebuild
    // must take that as right, because they describe the image.
    writeFile(e.dir / "out" / "disk00" / "ALFA", other);
    const RunResult r = ardane(e.dir, {"rebuild", "out", "-o", "new.d88"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "new.d88: 1 of 14 files written back\n  disk00/ALFA: 2048 bytes\n");
    const Bytes rebuilt = readFile(e.dir / "new.d88");
    ASSERT_EQ(rebuilt.size(), e.bytes.size());
    EXPECT_EQ(sectorsOf(rebuilt, 0, 10, 4), other);
    // The four sectors are put one by one, since their data is not contiguous in the file. The
    // directory is not among the permitted ranges: with start and end unchanged, its entry must
    // stay as it is.
    ExpectedImage expected{e.bytes, {}};
    for (int k = 0; k < 4; ++k)
        expected.put(dataSectorAt(e.bytes, 0, 10 + k), Bytes(other.begin() + 512 * k, other.begin() + 512 * (k + 1)));
    expected.check(e.bytes, rebuilt);
}

// One changed file of a data disk with the outcome expected for it. `entry` counts directory
// slots, empty ones included, and `bytes` has the length the user saved, not rounded to sectors.
struct DataEdit {
    int disk;
    int entry;       // its slot in the layout's directory
    Bytes bytes;     // the file's new bytes
    int moved = -1;  // the start sector rebuild must move it to; -1: stays
};

// The first `size` bytes of `bytes`, padded with zeros to whole units.
Bytes chunkOf(const Bytes& bytes, std::size_t from, std::size_t size) {
    // Takes the unit that begins at `from`. A file of 300 bytes gives its 300 bytes and 212 zeros
    // for the first sector, and zeros alone for any unit past its end. Comparing against this
    // demands that rebuild clears the rest of a file's last sector and does not leave old bytes
    // there.
    Bytes out(size, 0);
    if (from < bytes.size()) std::copy_n(bytes.begin() + from, std::min(size, bytes.size() - from), out.begin());
    return out;
}

// Searches by the entry's `index`, its directory slot, because the manifest leaves empty slots
// out. On the second of the edited disks the entry in slot 2 is the second element of the list, so
// using the slot as a position would miss it.
std::string manifestFile(const Json& manifest, int disk, int entry) {
    for (const Json& e : manifest["disks"][disk]["entries"])
        if (e["index"] == entry) return e["file"];
    throw std::runtime_error("no entry " + std::to_string(entry) + " on disk " + std::to_string(disk));
}

// Data disks of plain ASCII names, unique across the disks, so that d88dir
// writes each entry under its own name.
struct DataRebuild {
    // One rebuild of data disks. `damage` changes the built disks before the image is made and
    // does nothing by default; the edits are written into the extracted folder afterwards. Their
    // order matters because the expected report is composed in that order, and rebuild prints it
    // in the manifest's.
    std::vector<DataDisk> layouts;
    std::function<void(std::vector<D88Disk>&)> damage = [](std::vector<D88Disk>&) {};
    std::vector<DataEdit> edits;  // in the manifest's order
    bool relocate = false;
};

// Works out the rebuilt image on its own from the source and the edits, runs rebuild, then checks
// the report, the bytes, what d88dir reads from the new image and what extract gives back. A fault
// that rebuild and extract share would still show in the bytes or in d88dir.
void expectDataRebuild(const DataRebuild& c) {
    std::vector<D88Disk> disks;
    for (const DataDisk& layout : c.layouts) disks.push_back(makeDataDisk(layout));
    c.damage(disks);
    Extracted e;
    ASSERT_NO_FATAL_FAILURE(extractInto(e, "disk.d88", buildD88(disks)));
    const Bytes& source = e.bytes;

    // Starts as a copy of the old directories and takes each edit's new start and end. The
    // expected directory bytes and the listing expected from d88dir both come from it.
    std::vector<std::vector<DataDiskFile>> after;  // the directories as they will be
    for (const DataDisk& layout : c.layouts) after.push_back(layout.files);
    ExpectedImage expected{source, {}};
    std::string report;
    std::size_t moved = 0;
    for (const DataEdit& edit : c.edits) {
        const std::string name = manifestFile(e.manifest, edit.disk, edit.entry);
        writeFile(e.dir / "out" / utf8Path(name), edit.bytes);
        // A reference into `after`, so the new sector numbers set below stay there for the
        // directory and the listing that follow the loop.
        DataDiskFile& entry = after[edit.disk][edit.entry];
        if (edit.moved >= 0) entry.startSector = static_cast<std::uint16_t>(edit.moved);
        // Sectors are counted by rounding up: 300 bytes need 1, 1000 need 2, and an empty file
        // needs 0. The end is then start + 0 - 1 for the empty one, one below its start, which is
        // how the directory tells a size of 0; the loop that puts the sectors does nothing for it.
        const int sectors = static_cast<int>((edit.bytes.size() + 511) / 512);
        entry.endSector = static_cast<std::uint16_t>(entry.startSector + sectors - 1);
        for (int k = 0; k < sectors; ++k)
            expected.put(dataSectorAt(source, edit.disk, entry.startSector + k), chunkOf(edit.bytes, k * 512u, 512));
        // The range is in the singular for one sector and is worked out for each edit, but goes
        // into the report only for a file that is expected to move.
        const std::string where = sectors == 1 ? format(", moved to logical sector %d", entry.startSector)
                                               : format(", moved to logical sectors %d-%d", entry.startSector, entry.endSector);
        report += format("  %s: %zu bytes%s\n", name.c_str(), edit.bytes.size(), edit.moved >= 0 ? where.c_str() : "");
        moved += edit.moved >= 0;
    }
    // Compares directory entries one by one and permits just the 8 bytes of those that change.
    // Permitting whole directory sectors would let a neighbour's entry be altered unnoticed. A
    // file edited to the same number of sectors in place has the same entry as before and adds
    // nothing here.
    for (std::size_t d = 0; d < after.size(); ++d) {
        const Bytes directory = dataDirectory(after[d]);
        for (std::size_t i = 0; i < after[d].size(); ++i) {
            const std::size_t at = dataEntryAt(source, static_cast<int>(d), static_cast<int>(i));
            const Bytes entry(directory.begin() + 8 * i, directory.begin() + 8 * i + 8);
            if (!std::equal(entry.begin(), entry.end(), source.begin() + at)) expected.put(at, entry);
        }
    }

    std::vector<std::string> args = {"rebuild", "out", "-o", "new.d88"};
    if (c.relocate) args.push_back("--relocate");
    const RunResult r = ardane(e.dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The count of moved files is printed only when there is one, so a rebuild without moves must
    // not mention them.
    std::string head = format("new.d88: %zu of %zu files written back", c.edits.size(), entryCount(e.manifest));
    if (moved) head += format(", %zu moved", moved);
    EXPECT_EQ(r.out, head + "\n" + report);
    const Bytes rebuilt = readFile(e.dir / "new.d88");
    expected.check(source, rebuilt);
    EXPECT_EQ(readFile(e.dir / "disk.d88"), source);

    // d88dir on the new image: the new entries, the edited bytes padded to
    // their last sector, every other file as it was.
    std::string listing;
    // Files d88dir should write, by name. Entries whose size is 0 or less appear in its listing
    // but get no file. Since the map is keyed by name alone, two entries of one name on any of the
    // disks would fall together, which is why the layouts keep names unique.
    std::map<std::string, Bytes> files;
    for (std::size_t d = 0; d < after.size(); ++d) {
        for (std::size_t i = 0; i < after[d].size(); ++i) {
            const DataDiskFile& f = after[d][i];
            if (f.name.empty()) continue;
            const int size = (f.endSector - f.startSector + 1) * 512;
            // d88dir prints track, sector and size in hexadecimal, the size in bytes of whole
            // sectors. A file of 5000 bytes takes 10 sectors and shows as SIZE:1400.
            listing += format("%-12s  TRACK:%02x SECTOR:%02x SIZE:%04x\n", f.name.c_str(), f.startSector / 9,
                              f.startSector % 9 + 1, static_cast<unsigned>(size));
            if (size <= 0) continue;
            Bytes bytes = c.layouts[d].files[i].contents;
            for (const DataEdit& edit : c.edits)
                if (edit.disk == static_cast<int>(d) && edit.entry == static_cast<int>(i)) bytes = padded(edit.bytes, 512);
            files[f.name] = bytes;
        }
    }
    // d88dir writes into its working directory, so it gets an empty one of its own. The snapshot
    // of that folder is then exactly what it extracted.
    fs::create_directory(e.dir / "d88dir");
    const RunResult listed = runProgram(kD88dir, {"../new.d88"}, e.dir / "d88dir");
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out, listing);
    std::map<std::string, Bytes> written;
    for (const auto& [name, bytes] : snapshot(e.dir / "d88dir")) written[name] = bytes;
    EXPECT_EQ(written, files);

    // And extract on the new image gives the edited files back.
    const RunResult again = ardane(e.dir, {"extract", "new.d88", "again"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    for (const DataEdit& edit : c.edits) {
        // The manifest of the first extraction still gives the right path: moving or shortening a
        // file does not rename it. The contents come back padded, since the directory counts whole
        // sectors and does not keep the length the user saved: 300 bytes return as 512.
        const std::string name = manifestFile(e.manifest, edit.disk, edit.entry);
        EXPECT_EQ(readFile(e.dir / "again" / utf8Path(name)), padded(edit.bytes, 512)) << name;
    }
}

// Each disk with free runs of 3 sectors (17-19) and of 8 (22-29) between
// its files, and all free from 34 on.
std::vector<DataDisk> editedLayouts() {
    // The second disk is free from sector 15 on. Its empty slot 1 makes the slot of IOTA, 2,
    // differ from its place in the manifest's list, 1, which tests that rebuild writes the entry
    // back to its slot.
    DataDisk first;
    first.name = "FIRST";
    first.files = {file("ALFA", 10, 13), file("BETA", 14, 15), file("GAMA", 16, 16),
                   file("DELT", 20, 21), file("EPSI", 30, 31), file("ZETA", 32, 33)};
    DataDisk second;
    second.name = "SECOND";
    second.files = {file("THET", 10, 11), {}, file("IOTA", 12, 14)};
    return {first, second};
}

// Each variant is run with the same edits. The second stores tracks backwards and lets three
// sectors hold surplus bytes; rebuild must write 512 bytes into each of them and leave the surplus
// alone, because the expected image permits no more than that.
const struct {
    const char* label;
    std::function<void(std::vector<D88Disk>&)> damage;
} kDataVariants[] = {
    {"as built", [](std::vector<D88Disk>&) {}},
    {"sectors out of order, some holding more data bytes than their size code gives",
     [](std::vector<D88Disk>& disks) {
         for (D88Disk& disk : disks)
             for (auto& [index, track] : disk.tracks) std::reverse(track.sectors.begin(), track.sectors.end());
         // The resizing has to follow the reversal: a track of nine now has R 9 - i at position i,
         // so positions 2, 7 and 5 are R 7, R 2 and R 4.
         disks[0].tracks[0].sectors[2].data.resize(1024, 0x44);  // R 7: the directory's first sector
         disks[0].tracks[1].sectors[7].data.resize(1024, 0x45);  // R 2: ALFA's logical 10
         disks[1].tracks[1].sectors[5].data.resize(700, 0x46);   // R 4: IOTA's logical 12
     }},
};

TEST(ArdaneRebuild, ChangedFilesGoIntoTheirOwnSectorsAndNothingElseChanges) {
    for (const auto& variant : kDataVariants) {
        SCOPED_TRACE(variant.label);
        DataRebuild c{editedLayouts(), variant.damage, {}, false};
        // No file here needs more sectors than its entry holds, so the rebuild works without
        // --relocate. Three of the five get a new end sector. The edits follow the manifest's
        // order, disk by disk and slot by slot.
        c.edits = {
            {0, 0, randomBytes(2048, 1)},  // ALFA: as long as it was
            {0, 1, randomBytes(300, 2)},   // BETA: one sector of two, endSector 14
            {0, 4, {}},                    // EPSI: empty, endSector 29 (size 0, no file for d88dir)
            {1, 0, randomBytes(1024, 3)},  // THET on the second disk
            {1, 2, randomBytes(1000, 4)},  // IOTA: two sectors of three
        };
        expectDataRebuild(c);
    }
}

TEST(ArdaneRebuild, RelocateMovesALongerFileToTheLowestFreeRun) {
    for (const auto& variant : kDataVariants) {
        SCOPED_TRACE(variant.label);
        DataRebuild c{editedLayouts(), variant.damage, {}, true};
        // The expected places tell apart what counts as free. Were the sectors 11 to 13 that ALFA
        // gives up available, GAMA would land on 11. Were DELT's own sectors 20 and 21 available,
        // they would join 22 to 29 and DELT would land on 20. DELT also must not take 17 to 19,
        // which are too few and already given to GAMA.
        c.edits = {
            {0, 0, randomBytes(100, 7)},       // ALFA, shorter, stays; what it leaves is not free
            {0, 2, randomBytes(1536, 5), 17},  // GAMA: 3 sectors fit 17-19
            {0, 3, randomBytes(1800, 6), 22},  // DELT: 4 do not fit there, nor its own 20-21
            {1, 2, randomBytes(5000, 8), 15},  // IOTA: 10 sectors, from 15 on
        };
        expectDataRebuild(c);
    }
}

// A raw dump of a data disk is rebuilt as a raw dump: the same edits made
// to the disk as a D88 file and as its dump give the dump of the D88 file
// rebuilt, moved files and new directory entries included.
TEST(ArdaneRebuild, ARawDumpOfADataDiskGivesARawDump) {
    // Runs in place and with moves, since the two write different parts: in place only contents
    // and end sectors change, and moving a file also changes a start sector. GAMA gets 1536 bytes
    // when it may move and its own 512 when it may not.
    for (const bool relocate : {false, true}) {
        SCOPED_TRACE(relocate ? "relocated" : "in place");
        ScratchDir dir("ardane");
        const Bytes d88 = buildD88({makeDataDisk(editedLayouts()[0])});
        const Bytes raw = rawOfD88(d88, 0);
        writeFile(dir / "disk.d88", d88);
        writeFile(dir / "disk.img", raw);
        // The list is not in slot order, GAMA coming after EPSI. The report expected below is,
        // which shows that rebuild reports in the manifest's order and not in the order files were
        // saved.
        const std::vector<std::pair<std::string, Bytes>> edits = {
            {"ALFA", randomBytes(2048, 1)}, {"BETA", randomBytes(300, 2)}, {"EPSI", {}},
            {"GAMA", randomBytes(relocate ? 1536 : 512, 3)}};
        std::vector<std::string> outputs;
        for (const std::string image : {"disk.d88", "disk.img"}) {
            const std::string folder = image == "disk.d88" ? "d88" : "raw";
            const RunResult extracted = ardane(dir, {"extract", image, folder});
            ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
            for (const auto& [name, bytes] : edits) writeFile(dir / folder / "disk00" / name, bytes);
            std::vector<std::string> args = {"rebuild", folder, "-o", "new-" + image};
            if (relocate) args.push_back("--relocate");
            const RunResult rebuilt = ardane(dir, args);
            ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
            EXPECT_EQ(rebuilt.err, "");
            // Keeps the report from the colon on. What is cut off is the new image's name, which
            // differs between the two formats; the rest must be the same for both.
            outputs.push_back(rebuilt.out.substr(rebuilt.out.find(':')));
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(outputs[0], relocate ? ": 4 of 6 files written back, 1 moved\n  disk00/ALFA: 2048 bytes\n  "
                                         "disk00/BETA: 300 bytes\n  disk00/GAMA: 1536 bytes, moved to logical sectors 17-19\n  "
                                         "disk00/EPSI: 0 bytes\n"
                                       : ": 4 of 6 files written back\n  disk00/ALFA: 2048 bytes\n  disk00/BETA: 300 "
                                         "bytes\n  disk00/GAMA: 512 bytes\n  disk00/EPSI: 0 bytes\n");
        const Bytes newD88 = readFile(dir / "new-disk.d88");
        const Bytes newRaw = readFile(dir / "new-disk.img");
        ASSERT_EQ(newRaw.size(), kRawDataDiskSize);
        // Turning the rebuilt D88 file into a dump and comparing gives the expected dump without
        // working out offsets a second time.
        EXPECT_TRUE(newRaw == rawOfD88(newD88, 0)) << "the rebuilt dump is not the dump of the rebuilt D88 file";
        // Guards the comparison above: two rebuilds that both ignored the edits would also agree
        // with each other, but then the dump would equal the source.
        EXPECT_NE(sha1Of(newRaw), sha1Of(raw));
        EXPECT_EQ(readFile(dir / "disk.img"), raw);
        // Read back as a dump, it gives the edited files.
        const RunResult again = ardane(dir, {"extract", "new-disk.img", "again"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        for (const auto& [name, bytes] : edits)
            EXPECT_EQ(readFile(dir / "again" / "disk00" / name), padded(bytes, 512)) << name;
    }
}

// A changed file of the program disk. It has no new place, because files of this layout cannot be
// moved: each one is written back from its old start address.
struct ProgramEdit {
    int index;
    Bytes bytes;
};

// A program disk without overlapping entries, as a D88 image or a raw dump.
ProgramDisk editedProgramDisk() {
    // Five entries without shared blocks, so each can be changed alone. The info, list, extract
    // and refusal tests use this disk too and count on its five entries; entry 12, with a count of
    // 0, stands for 256 blocks.
    ProgramDisk disk;
    disk.setEntry(1, progAddress(2, 1), 8);
    disk.setEntry(10, progAddress(1, 1, 3), 2, 0x5A);
    disk.setEntry(11, progAddress(3, 8, 2), 4);
    disk.setEntry(12, progAddress(5, 1), 0);
    disk.setEntry(194, progAddress(30, 5, 1), 3);
    return disk;
}

// progdisk writes its files into a folder `file2zip` beside its own executable, not into the
// working directory. Running a copy inside the scratch folder keeps that output there and starts
// from a folder without earlier results.
fs::path installProgdisk(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path exe = folder / fs::path(kProgdisk).filename();
    fs::copy_file(kProgdisk, exe, fs::copy_options::overwrite_existing);
    return exe;
}

TEST(ArdaneRebuild, ChangedProgramDiskFilesGoIntoTheirOwnBlocks) {
    const ProgramDisk disk = editedProgramDisk();
    // Start address and true number of blocks by entry. Entry 12 is given as 256, although its
    // directory byte is 0, so that sizes can be worked out from this table directly.
    const std::map<int, std::pair<std::uint16_t, int>> entries = {  // start, blocks
        {1, {progAddress(2, 1), 8}},        {10, {progAddress(1, 1, 3), 2}}, {11, {progAddress(3, 8, 2), 4}},
        {12, {progAddress(5, 1), 256}},     {194, {progAddress(30, 5, 1), 3}}};
    const std::vector<ProgramEdit> edits = {
        {1, randomBytes(2048, 11)},   // as long as it was
        {10, randomBytes(100, 12)},   // one block of two: blockCount 1
        {11, randomBytes(700, 13)},   // three blocks of four, across the track's end
        {12, randomBytes(65536, 14)}, // 256 blocks, blockCount 0 as before
    };
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw dump" : "D88");
        const std::string image = raw ? "prog.img" : "prog.d88";
        const std::string output = raw ? "new.img" : "new.d88";
        Extracted e;
        ASSERT_NO_FATAL_FAILURE(extractInto(e, image, raw ? disk.raw() : disk.d88()));
        const Bytes& source = e.bytes;
        ExpectedImage expected{source, {}};
        std::map<std::string, Bytes> files;  // progdisk's
        std::string report;
        // The names carry the entry number as two hexadecimal digits: entry 10 is file_0a.bin and
        // entry 194 is file_c2.bin. The map begins with the unchanged contents of all five; the
        // edits below then replace four of them.
        for (const auto& [index, place] : entries) files[format("file_%.2x.bin", index)] = disk.span(place.first, place.second * 256u);
        for (const ProgramEdit& edit : edits) {
            const std::string name = format("disk00/file_%.2x.bin", edit.index);
            writeFile(e.dir / "out" / utf8Path(name), edit.bytes);
            const std::uint32_t start = entries.at(edit.index).first;
            // Rounds up to blocks: 100 bytes are 1 block, 700 are 3 and 65,536 are 256. The 3
            // blocks of entry 11 start at track 3, sector 8, block 2, so the last one lies at the
            // beginning of track 4.
            const std::uint32_t blocks = static_cast<std::uint32_t>((edit.bytes.size() + 255) / 256);
            for (std::uint32_t k = 0; k < blocks; ++k)
                expected.put(programBlockAt(source, raw, start + k), chunkOf(edit.bytes, k * 256u, 256));
            // The directory is sector 8 of track 0, with 4 bytes for each entry and the block
            // count at byte 2; entry 10's count is at byte 42. Just that byte is permitted to
            // change, and only if the number of blocks did. For entry 12 the count stays 256, kept
            // as 0, so nothing is expected there.
            if (blocks != static_cast<std::uint32_t>(entries.at(edit.index).second))
                expected.put(programBlockAt(source, raw, progAddress(0, 8)) + 4 * edit.index + 2,
                             Bytes{static_cast<std::uint8_t>(blocks & 0xFF)});
            // progdisk reads whole blocks, so a shortened file comes out filled with zeros to the
            // end of its last block.
            files[format("file_%.2x.bin", edit.index)] = padded(edit.bytes, 256);
            report += format("  %s: %zu bytes\n", name.c_str(), edit.bytes.size());
        }
        const RunResult r = ardane(e.dir, {"rebuild", "out", "-o", output});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, format("%s: 4 of 5 files written back\n", output.c_str()) + report);
        expected.check(source, readFile(e.dir / output));

        const fs::path exe = installProgdisk(e.dir / "bin");
        // The copied program is started with the scratch folder as working directory, so the new
        // image can be named without a path, while the output is looked for beside the program.
        const RunResult extracted = runProgram(exe.string(), {output}, e.dir.path());
        EXPECT_EQ(extracted.exitCode, 0);
        EXPECT_EQ(extracted.out, "");
        EXPECT_EQ(snapshot(e.dir / "bin" / "file2zip"), files);
    }
}

// --- Refusals: one message, exit code 1, nothing written ----------------------

// Data disks with sectors missing and short inside files, and two files
// sharing sectors.
Bytes refusalDataImage() {
    // The first disk gives six entries in slots 0 to 5 and the second one, seven in all. The
    // manifest tests address them by position: entries[0] is ALFA with 2048 bytes and entries[3]
    // is SHRT, of which 512 bytes are readable. Moving or adding an entry here changes the
    // expected messages there.
    DataDisk first;
    first.files = {file("ALFA", 10, 13), file("BETA", 14, 15), file("MISS", 40, 42),
                   file("SHRT", 50, 51), file("OVR1", 60, 63), file("OVR2", 62, 65)};
    DataDisk second;
    second.files = {file("LAST", 10, 10)};
    std::vector<D88Disk> disks = {makeDataDisk(first), makeDataDisk(second)};
    auto& t4 = disks[0].tracks[4].sectors;  // logical 36 to 44
    t4.erase(t4.begin() + 5);               // logical 41
    disks[0].tracks[5].sectors[6].data.resize(256);  // logical 51
    return buildD88(disks);
}

// Entry 11 runs from track 3 into track 4, which the image lacks.
Bytes refusalProgramImage() { return editedProgramDisk().d88({4}); }

// What an expected message may need and can be known only after extraction: the path differs with
// each scratch folder, and the manifest is the one from before the case changed it.
struct RefusalContext {
    std::string image;  // the image's path as the manifest keeps it
    Json manifest;      // as extract wrote it
};

// `prepare` gets the scratch folder after extraction and damages it; `args` is then run and must
// fail. The exit code is 1 for a refusal and has to be given as 2 where the command line itself is
// at fault and the usage line follows the message.
struct RefusalCase {
    const char* label;
    bool program;  // on refusalProgramImage, else on refusalDataImage
    std::function<void(const fs::path& dir)> prepare;
    std::vector<std::string> args;
    std::function<std::string(const RefusalContext&)> message;  // after "ardane: error: "
    int exitCode = 1;
};

// For messages that need nothing from the context. The text is captured by copy, so it outlives
// the temporary it was built from.
std::function<std::string(const RefusalContext&)> says(const std::string& message) {
    return [message](const RefusalContext&) { return message; };
}

// A preparation step that writes one file below `out`. The path is UTF-8, as in the manifest, and
// both arguments are kept by copy, since the step runs long after the case was built.
std::function<void(const fs::path&)> writes(const std::string& file, const Bytes& bytes) {
    return [file, bytes](const fs::path& dir) { writeFile(dir / "out" / utf8Path(file), bytes); };
}

// An argument that stands for the image's full path, as the manifest keeps it.
const std::string kImagePlaceholder = "<image>";

// The output name is the same for data and program disks and does not exist beforehand, so a
// rebuild that wrote despite the refusal would add a file and show in the snapshot.
const std::vector<std::string> kRebuild = {"rebuild", "out", "-o", "new.d88"};
const std::vector<std::string> kRelocate = {"rebuild", "out", "-o", "new.d88", "--relocate"};

// Gives each case a scratch folder and extraction of its own, so the damage of one cannot reach
// the next. Standard output must stay empty, standard error must hold the one message, and the
// folder must be as it was.
void expectRefusals(const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        Extracted e;
        ASSERT_NO_FATAL_FAILURE(
            extractInto(e, c.program ? "prog.d88" : "disk.d88", c.program ? refusalProgramImage() : refusalDataImage()));
        const RefusalContext context{e.manifest["image"]["path"], e.manifest};
        c.prepare(e.dir.path());
        std::vector<std::string> args = c.args;
        // The full path is known only after extraction, so it is put in here and not when the case
        // is written.
        for (std::string& arg : args)
            if (arg == kImagePlaceholder) arg = context.image;
        // Taken after the preparation and before the run: the damage done on purpose belongs to
        // the state that must survive, and anything later is the program's doing. The comparison
        // covers the whole scratch folder, so a pending file left beside the output shows as well.
        const auto before = snapshot(e.dir.path());
        const RunResult r = ardane(e.dir, args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: " + c.message(context) + "\n");
        EXPECT_EQ(snapshot(e.dir.path()), before) << "a refused rebuild wrote or left something";
    }
}

TEST(ArdaneRebuildRefuses, FilesThatDoNotFitTheirSectors) {
    // One byte more than 755,712, which is 164 tracks of 9 sectors of 512 bytes. A file of this
    // length is refused by its size, before the question of free sectors comes up, even with
    // --relocate.
    const Bytes tooLarge(755713, 1);
    // Most lengths are one byte past what the entry holds: 1025 for two sectors, 513 for two
    // blocks, 2049 for eight. The request for 1375 sectors is one too many as well: the last file
    // of disk 0 ends at sector 65, and 66 to 1439 are 1374 sectors.
    expectRefusals({
        {"a longer data file", false, writes("disk00/BETA", randomBytes(1025, 1)), kRebuild,
         says("disk00/BETA needs 3 sectors, and its entry holds 2: --relocate moves it to free sectors of its disk, or "
              "shorten it to 1024 bytes")},
        {"a longer data file with --relocate and no free run", false, writes("disk00/BETA", randomBytes(1375 * 512, 2)),
         kRelocate, says("disk00/BETA needs 1375 sectors, and its entry holds 2; disk 0 has no free run of 1375 sectors")},
        {"a file larger than any disk holds", false, writes("disk00/ALFA", tooLarge), kRelocate,
         says("out" + kSep + "disk00/ALFA is larger than any file the disk can hold (755712 bytes)")},
        {"a longer program-disk file", true, writes("disk00/file_0a.bin", randomBytes(513, 3)), kRebuild,
         says("disk00/file_0a.bin needs 3 blocks of 256 bytes, and its entry holds 2; the program disk's files cannot "
              "move: shorten it to 512 bytes")},
        {"a longer program-disk file with --relocate", true, writes("disk00/file_01.bin", randomBytes(2049, 4)), kRelocate,
         says("disk00/file_01.bin needs 9 blocks of 256 bytes, and its entry holds 8; the program disk's files cannot "
              "move: shorten it to 2048 bytes")},
        {"an empty program-disk file", true, writes("disk00/file_0a.bin", {}), kRebuild,
         says("disk00/file_0a.bin is empty, and a program-disk file holds 1 to 256 blocks")},
        {"a changed file whose sector is missing", false, writes("disk00/MISS", randomBytes(1536, 5)), kRebuild,
         says("disk00/MISS: logical sector 41 (track 4, sector 6) is missing or short in the image")},
        {"a changed file whose sector is short", false, writes("disk00/SHRT", randomBytes(1024, 6)), kRebuild,
         says("disk00/SHRT: logical sector 51 (track 5, sector 7) is missing or short in the image")},
        // The entry's sectors, not only those its new bytes need: the
        // readable part edited, the short or missing sector past it.
        {"the readable part edited, a short sector past it", false,
         [](const fs::path& dir) {
             // The file holds the one readable sector of its two, and stays that long. The edit
             // touches the readable part alone, so a check of just the sectors to be written would
             // let it pass.
             Bytes bytes = readFile(dir / "out" / "disk00" / "SHRT");
             EXPECT_EQ(bytes.size(), 512u);
             std::fill_n(bytes.begin() + 100, 4, 0xEE);
             writeFile(dir / "out" / "disk00" / "SHRT", bytes);
         },
         kRebuild, says("disk00/SHRT: logical sector 51 (track 5, sector 7) is missing or short in the image")},
        {"the readable part edited, a missing track past it", true,
         [](const fs::path& dir) {
             // The entry's four blocks begin with two on track 3 and go on to the missing track 4.
             // Flipping one bit of the first byte is a change that lies wholly in the readable
             // part.
             Bytes bytes = readFile(dir / "out" / "disk00" / "file_0b.bin");
             EXPECT_FALSE(bytes.empty());
             bytes[0] ^= 1;
             writeFile(dir / "out" / "disk00" / "file_0b.bin", bytes);
         },
         kRebuild, says("disk00/file_0b.bin: track 4 sector 1 is missing or short in the image")},
        {"a changed program-disk file whose track is missing", true, writes("disk00/file_0b.bin", randomBytes(1024, 7)),
         kRebuild, says("disk00/file_0b.bin: track 4 sector 1 is missing or short in the image")},
        {"a changed file sharing sectors with one unchanged", false, writes("disk00/OVR1", randomBytes(2048, 8)),
         kRebuild, says("disk00/OVR1 would change disk00/OVR2, which shares its sectors and did not change")},
    });
}

// DIR's files may hold no more bytes in all than extract writes for the
// image at most (four whole disks for each disk header, or four times the
// image's size where that is more): past that bound rebuild reads none of
// them. Three disks of 14 entries, files of the largest size rebuild takes
// (755,712 bytes): eleven stay below the bound and are refused as too long
// for their sectors, twelve pass it.
TEST(ArdaneRebuildRefuses, FilesHoldingMoreThanExtractWrites) {
    constexpr std::size_t kLargest = 755712;
    for (const std::size_t grown : {11u, 12u}) {
        SCOPED_TRACE(std::to_string(grown) + " files grown");
        Extracted e;
        ASSERT_NO_FATAL_FAILURE(extractInto(e, "disk.d88", buildD88(severalDisks())));
        // The image is 3 * 761,008 bytes, and four times that, 9,132,096, is more than four times
        // three disks of 737,280, 8,847,360; so the image's size sets the limit in this case.
        const std::uint64_t limit = std::max<std::uint64_t>(4 * 737280 * 3, 4 * e.bytes.size());
        std::uint64_t total = 0;
        std::size_t count = 0;
        std::string first;
        for (const Json& disk : e.manifest["disks"]) {
            for (const Json& entry : disk["entries"]) {
                const std::string name = entry["file"];
                const fs::path path = e.dir / "out" / utf8Path(name);
                // Files are grown in the manifest's order, which makes the first one ALFA. With
                // twelve grown, their 9,068,544 bytes are still below the limit; the 246,272 bytes
                // of the two files left alone carry the total to 9,314,816. So the sum must
                // include unchanged files.
                if (count < grown) {
                    writeFile(path, Bytes(kLargest, static_cast<std::uint8_t>(count)));
                    if (first.empty()) first = name;
                }
                total += fs::file_size(path);
                ++count;
            }
        }
        ASSERT_EQ(count, 14u);
        // Checks the setup before the program runs: were a fixture to change so that twelve files
        // no longer passed the limit, the failure would show here and not as a puzzling message
        // below.
        ASSERT_EQ(total > limit, grown == 12) << total << " against " << limit;
        const auto before = snapshot(e.dir.path());
        const RunResult r = ardane(e.dir, {"rebuild", "out", "-o", "new.d88"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // Past the limit the total is reported. Below it the first grown file is refused in the
        // ordinary way: 755,712 bytes need 1476 sectors, and ALFA holds 4.
        if (grown == 12)
            EXPECT_EQ(r.err, format("ardane: error: the files of out hold %llu bytes, more than extract writes for "
                                    "its image (%llu); nothing was written\n",
                                    static_cast<unsigned long long>(total), static_cast<unsigned long long>(limit)));
        else
            EXPECT_EQ(r.err, "ardane: error: " + first +
                                 " needs 1476 sectors, and its entry holds 4: --relocate moves it to free sectors of its "
                                 "disk, or shorten it to 2048 bytes\n");
        EXPECT_EQ(snapshot(e.dir.path()), before);
    }
}

TEST(ArdaneRebuildRefuses, ANewImageNamingTheSource) {
    // The message quotes the path as it was given, not as it was resolved. Where the case gives
    // the placeholder, that is the full path of the context, so it is filled in only when the
    // message is made.
    const auto isSource = [](const std::string& given) {
        return [given](const RefusalContext& c) {
            return (given == kImagePlaceholder ? c.image : given) + " is the source image; rebuild writes a new one";
        };
    };
    const auto none = [](const fs::path&) {};
    // All of these lead to the one source file. The hard link is a plain file with another name,
    // so comparing path texts, even resolved ones, would not find it; the files' identity has to
    // be compared. The snapshot shows that the source kept its bytes.
    const std::vector<RefusalCase> cases = {
        {"by its name", false, none, {"rebuild", "out", "-o", "disk.d88"}, isSource("disk.d88")},
        {"by another spelling", false, none, {"rebuild", "out", "-o", "./disk.d88"}, isSource("./disk.d88")},
        {"by the manifest's full path", false, none, {"rebuild", "out", "-o", kImagePlaceholder},
         isSource(kImagePlaceholder)},
        {"through a hard link", false, [](const fs::path& dir) { fs::create_hard_link(dir / "disk.d88", dir / "hard.d88"); },
         {"rebuild", "out", "-o", "hard.d88"}, isSource("hard.d88")},
    };
    expectRefusals(cases);
}

// NEW may not lie inside DIR, which rebuild reads, by any name.
TEST(ArdaneRebuildRefuses, ANewImageInsideTheFolder) {
    // The message repeats the output path as typed, with `..` and links still in it, although the
    // decision depends on where the path leads.
    const auto inside = [](const std::string& output) { return says(output + " lies inside out, which rebuild reads; NEW must be written elsewhere"); };
    const auto none = [](const fs::path&) {};
    std::vector<RefusalCase> cases = {
        {"one of its files", false, none, {"rebuild", "out", "-o", "out/disk00/ALFA"}, inside("out/disk00/ALFA")},
        {"its manifest", false, none, {"rebuild", "out", "-o", "out/manifest.json"}, inside("out/manifest.json")},
        {"a new name in it", false, none, {"rebuild", "out", "-o", "out/new.d88"}, inside("out/new.d88")},
        {"a name through ..", false, none, {"rebuild", "out", "-o", "out/disk00/../x.d88"}, inside("out/disk00/../x.d88")},
    };
    // Added at run time, because not each host lets a test create symbolic links. The path goes
    // through a link beside `out` and never spells the folder's name, so a comparison of prefixes
    // would miss it.
    if (kCanMakeSymlinks)
        cases.push_back({"through a link to it", false, [](const fs::path& dir) { fs::create_directory_symlink("out", dir / "link"); },
                         {"rebuild", "out", "-o", "link/disk01/LAST"}, inside("link/disk01/LAST")});
    expectRefusals(cases);
}

TEST(ArdaneRebuildRefuses, ANewImageInAFolderThatIsNotThere) {
    expectRefusals({{"a folder that is not there", false, [](const fs::path&) {},
                     {"rebuild", "out", "-o", "nowhere/new.d88"}, [](const RefusalContext&) {
                         // Makes the same call fail in the test's process to get the host's
                         // wording for a missing parent folder. The name is relative to the test's
                         // working directory and must not exist there.
                         EXPECT_FALSE(host::PendingOutput::create("no-such-folder/new.d88").has_value());
                         return "cannot create a new file beside nowhere/new.d88: " +
                                host::systemErrorText(host::lastSystemError());
                     }}});
}

TEST(ArdaneRebuildRefuses, ANewImageThatIsALinkToTheSource) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "this host cannot make symbolic links";
    // The link's own name differs from the source's, and writing through it would replace what the
    // link leads to.
    expectRefusals({{"a link to the source", false,
                     [](const fs::path& dir) { fs::create_symlink("disk.d88", dir / "link.d88"); },
                     {"rebuild", "out", "-o", "link.d88"},
                     says("link.d88 is the source image; rebuild writes a new one")}});
}

TEST(ArdaneRebuildRefuses, AnImageThatIsNotTheManifests) {
    // The image is accepted by size and SHA-1, not by name. The cases cover a path that leads
    // nowhere, a file of another size, a changed byte that leaves the size alone, and one byte
    // more at the end. The first also tells the user which option helps.
    expectRefusals({
        {"the image is missing", false, [](const fs::path& dir) { fs::rename(dir / "disk.d88", dir / "moved.d88"); },
         kRebuild,
         [](const RefusalContext& c) {
             return c.image + ": " + missingFileText(c.image) +
                    " (the path comes from out" + kSep + "manifest.json; --image PATH names the image where it is now)";
         }},
        {"another image named by --image", false, [](const fs::path& dir) { writeFile(dir / "other.d88", Bytes(100, 0)); },
         {"rebuild", "out", "-o", "new.d88", "--image", "other.d88"},
         says("other.d88 is not the image out was extracted from: its size or SHA-1 differs from the manifest's")},
        {"one byte of the image differs", false,
         [](const fs::path& dir) {
             // The middle byte is flipped so that the size stays right and the digest has to find
             // the change.
             Bytes image = readFile(dir / "disk.d88");
             image[image.size() / 2] ^= 1;
             writeFile(dir / "disk.d88", image);
         },
         kRebuild,
         [](const RefusalContext& c) {
             return c.image + " is not the image out was extracted from: its size or SHA-1 differs from the manifest's";
         }},
        {"the image is longer", false,
         [](const fs::path& dir) {
             Bytes image = readFile(dir / "disk.d88");
             image.push_back(0);
             writeFile(dir / "disk.d88", image);
         },
         kRebuild,
         [](const RefusalContext& c) {
             return c.image + " is not the image out was extracted from: its size or SHA-1 differs from the manifest's";
         }},
    });
}

// The end of the message for anything in DIR that the manifest does not name, put after its path.
// It is shared by the folder cases and by the test of the order of checks.
const std::string kStray =
    " is not in the manifest: rebuild writes only the manifest's files, and passes over hidden files and editor backups";

TEST(ArdaneRebuildRefuses, AFolderThatIsNotTheManifests) {
    // Two kinds of fault are told apart by the exit code. A folder without a manifest, or
    // something that is no folder, means the wrong argument was given: code 2 with the usage line.
    // A folder with a manifest whose files are missing or too many is refused with code 1.
    const std::vector<RefusalCase> cases = {
        {"a file missing", false, [](const fs::path& dir) { fs::remove(dir / "out" / "disk00" / "ALFA"); }, kRebuild,
         says("out" + kSep + "disk00/ALFA is missing")},
        {"a disk's folder missing", false, [](const fs::path& dir) { fs::remove_all(dir / "out" / "disk01"); }, kRebuild,
         says("out" + kSep + "disk01/LAST is missing")},
        {"the manifest missing", false, [](const fs::path& dir) { fs::remove(dir / "out" / "manifest.json"); }, kRebuild,
         says("DIR must be a folder made by `ardane extract`: out holds no manifest.json\n"
              "usage: ardane rebuild DIR -o NEW [--relocate] [--image PATH]"),
         2},
        {"a disk's folder given", false, [](const fs::path&) {}, {"rebuild", "out/disk00", "-o", "new.d88"},
         says("DIR must be a folder made by `ardane extract`: out/disk00 holds no manifest.json\n"
              "usage: ardane rebuild DIR -o NEW [--relocate] [--image PATH]"),
         2},
        {"the image given", false, [](const fs::path&) {}, {"rebuild", "disk.d88", "-o", "new.d88"},
         says("DIR must be a folder made by `ardane extract`: disk.d88 is not a folder\n"
              "usage: ardane rebuild DIR -o NEW [--relocate] [--image PATH]"),
         2},
        {"a file not in the manifest", false, writes("disk00/EXTRA", toBytes("x")), kRebuild,
         says("out" + kSep + "disk00/EXTRA" + kStray)},
        {"a file beside the manifest", false, writes("notes.txt", toBytes("x")), kRebuild,
         says("out" + kSep + "notes.txt" + kStray)},
        {"a folder not in the manifest", false, [](const fs::path& dir) { fs::create_directory(dir / "out" / "disk02"); },
         kRebuild, says("out" + kSep + "disk02" + kStray)},
        {"a folder inside a disk's folder", false,
         [](const fs::path& dir) { fs::create_directory(dir / "out" / "disk00" / "sub"); }, kRebuild,
         says("out" + kSep + "disk00/sub" + kStray)},
        {"a file where a disk's folder belongs", false,
         [](const fs::path& dir) {
             // The name is right and its kind is wrong: the folder goes and a file takes its
             // place. That must be told as such, not as missing files below it.
             fs::remove_all(dir / "out" / "disk01");
             writeFile(dir / "out" / "disk01", toBytes("x"));
         },
         kRebuild, says("out" + kSep + "disk01 is not a folder")},
    };
    expectRefusals(cases);
}

// A link planted in a file's or a folder's place is never read through.
TEST(ArdaneRebuildRefuses, LinksInTheFolder) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "this host cannot make symbolic links";
    expectRefusals({
        {"a link in a file's place", false,
         [](const fs::path& dir) {
             // The link leads two folders up to the source image, which exists. A check that
             // followed links would find a regular file there and read the whole image as ALFA's
             // new contents.
             fs::remove(dir / "out" / "disk00" / "ALFA");
             fs::create_symlink("../../disk.d88", dir / "out" / "disk00" / "ALFA");
         },
         kRebuild, says("out/disk00/ALFA is not a regular file")},
        {"a link in a disk's folder's place", false,
         [](const fs::path& dir) {
             // The disk's folder is moved away with its files intact and a link put in its place,
             // so each path of the manifest could still be opened through it. The refusal must
             // therefore come from looking at the link itself.
             fs::rename(dir / "out" / "disk01", dir / "elsewhere");
             fs::create_symlink("../elsewhere", dir / "out" / "disk01");
         },
         kRebuild, says("out/disk01 is not a folder")},
    });
}

// A case of a bad manifest. They all share the arguments, the exit code and the start of the
// message, so only the damage and the words after the file's name are given.
struct ManifestCase {
    const char* label;
    std::function<void(const fs::path& dir)> prepare;
    std::string problem;  // after "out/manifest.json: "
};

// Turns a change of the parsed manifest into a preparation step. The function is kept by copy,
// since the step runs when the case does.
std::function<void(const fs::path&)> edited(std::function<void(Json&)> edit) {
    return [edit](const fs::path& dir) { editManifest(dir, edit); };
}

// Replaces the manifest with a text of the test's choosing, for what a Json value cannot hold:
// broken syntax, a key given twice, bytes that are not UTF-8.
std::function<void(const fs::path&)> manifestText(const std::string& text) {
    return [text](const fs::path& dir) { writeFile(dir / "out" / "manifest.json", text); };
}

// The reference leads into the manifest being edited, so assignments through it reach the file. On
// the refusal image this is ALFA: sectors 10 to 13, 2048 bytes, name bytes 414c4641; the expected
// messages below rest on those values.
Json& firstEntry(Json& m) { return m["disks"][0]["entries"][0]; }

TEST(ArdaneRebuildRefuses, ADamagedOrHostileManifest) {
    // The cases go from syntax over structure to the meaning of single fields, and each expected
    // message names one place. Places count bytes from 1: in the text that is not UTF-8, 20 bytes
    // come before the bad one, so it is told as column 21. Deep nesting must give the plain
    // message for a wrong type, so the depth must not exhaust the stack.
    const std::vector<ManifestCase> cases = {
        {"empty", manifestText(""), "the manifest is not JSON (line 1, column 1)"},
        // At the end of the text the place is that of its last byte.
        {"cut short", manifestText("{\n  \"image\": {\n    \"path\": \"x\","), "the manifest is not JSON (line 3, column 16)"},
        {"text after the manifest",
         [](const fs::path& dir) {
             writeFile(dir / "out" / "manifest.json", readJson(dir / "out" / "manifest.json").dump() + "\nx");
         },
         "the manifest is not JSON (line 2, column 1)"},
        {"text not UTF-8", manifestText("{\"image\": {\"path\": \"\x83\x41\"}}"), "the manifest is not JSON (line 1, column 21)"},
        {"a list", manifestText("[]"), "the manifest must be an object"},
        {"nested a million deep", manifestText(std::string(1000000, '[')), "the manifest must be an object"},
        {"nested deep inside", manifestText("{\"image\": {\"path\": " + std::string(100000, '[')),
         "image.path must be a text"},
        {"an unknown key", edited([](Json& m) { m["extra"] = 1; }), "the manifest holds an unknown key \"extra\""},
        {"a key twice", manifestText("{\"layout\": \"data\", \"layout\": \"data\"}"), "the manifest holds \"layout\" twice"},
        {"no disks", edited([](Json& m) { m.erase("disks"); }), "the manifest lacks \"disks\""},
        {"another layout", edited([](Json& m) { m["layout"] = "tape"; }), "layout must be \"data\" or \"program\""},
        {"the program layout for data disks", edited([](Json& m) { m["layout"] = "program"; }),
         "disks[0].entries[0] holds \"nameBytes\", which the program disk's entries do not have"},
        {"a negative image size", edited([](Json& m) { m["image"]["size"] = -1; }),
         "image.size must be a whole number from 0 to 9223372036854775807"},
        {"a fraction for a size", edited([](Json& m) { m["image"]["size"] = 1.5; }),
         "image.size must be a whole number from 0 to 9223372036854775807"},
        {"an empty image path", edited([](Json& m) { m["image"]["path"] = ""; }), "image.path is empty"},
        {"a SHA-1 in capitals", edited([](Json& m) { m["image"]["sha1"] = std::string(40, 'A'); }),
         "image.sha1 must be 40 lowercase hexadecimal digits"},
        {"a path out of the folder", edited([](Json& m) { firstEntry(m)["file"] = "../x"; }),
         "disks[0].entries[0].file holds .."},
        {"an absolute path", edited([](Json& m) { firstEntry(m)["file"] = "/etc/passwd"; }),
         "disks[0].entries[0].file is absolute"},
        {"a backslash", edited([](Json& m) { firstEntry(m)["file"] = "disk00\\ALFA"; }),
         "disks[0].entries[0].file holds a backslash"},
        {"a drive", edited([](Json& m) { firstEntry(m)["file"] = "C:ALFA"; }), "disks[0].entries[0].file holds a colon"},
        {"a device name", edited([](Json& m) { firstEntry(m)["file"] = "disk00/con.txt"; }),
         "disks[0].entries[0].file has a component that is not a safe file name"},
        {"the manifest itself", edited([](Json& m) { firstEntry(m)["file"] = "MANIFEST.JSON."; }),
         "disks[0].entries[0].file has a component that is not a safe file name"},
        {"the manifest by its name", edited([](Json& m) { firstEntry(m)["file"] = "Manifest.json"; }),
         "disks[0].entries[0].file is the manifest itself"},
        {"two files that differ in case", edited([](Json& m) { m["disks"][0]["entries"][1]["file"] = "disk00/alfa"; }),
         "disks[0].entries[1].file names the same file as disks[0].entries[0].file"},
        {"a size unlike the sectors", edited([](Json& m) { firstEntry(m)["size"] = 512; }),
         "disks[0].entries[0].size must be 2048, as its fields give it"},
        {"more readable than the size", edited([](Json& m) { firstEntry(m)["readable"] = 2560; }),
         "disks[0].entries[0].readable must be a multiple of 512 from 0 to 2048"},
        {"a program-disk field", edited([](Json& m) { firstEntry(m)["startAddress"] = 5; }),
         "disks[0].entries[0] holds \"startAddress\", which a data disk's entries do not have"},
        {"no name bytes", edited([](Json& m) { firstEntry(m).erase("nameBytes"); }),
         "disks[0].entries[0] lacks \"nameBytes\""},
        {"name bytes not hexadecimal", edited([](Json& m) { firstEntry(m)["nameBytes"] = "414c46zz"; }),
         "disks[0].entries[0].nameBytes must be 8 lowercase hexadecimal digits"},
        {"a long name", edited([](Json& m) { firstEntry(m)["name"] = std::string(65, 'N'); }),
         "disks[0].entries[0].name is longer than 64 bytes"},
        {"an overlap with no entry", edited([](Json& m) { firstEntry(m)["overlaps"] = {99}; }),
         "disks[0].entries[0].overlaps[0] must be the index of another entry of this disk"},
        {"a disk twice", edited([](Json& m) { m["disks"][1]["index"] = 0; }), "disks[1].index 0 is there twice"},
        {"65 disks", edited([](Json& m) { m["disks"] = Json(std::vector<Json>(65, Json{{"index", 0}, {"entries", Json::array()}})); }),
         "disks holds more than 64 elements"},
        {"an entry index past the directory", edited([](Json& m) { firstEntry(m)["index"] = 256; }),
         "disks[0].entries[0].index must be a whole number from 0 to 255"},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case is passed on as a list of one, which gives it the extraction, snapshot and
        // comparison of the other refusals. A manifest fault is therefore also held to writing
        // nothing.
        expectRefusals({{c.label, false, c.prepare, kRebuild, says("out" + kSep + "manifest.json: " + c.problem)}});
    }
}

// An edit outside the sectors OVR1 shares with OVR2 leaves OVR2's bytes as
// they are: written, OVR2 untouched. Hidden files and editor backups in DIR
// are passed over and named; an image that moved is named by --image.
TEST(ArdaneRebuild, WhatIsPassedOverAndWhereTheImageIs) {
    Extracted e;
    ASSERT_NO_FATAL_FAILURE(extractInto(e, "disk.d88", refusalDataImage()));
    // The refusal image is used for its overlap: replacing all of OVR1 is refused in the test
    // above, because OVR2 would change too. Here the changed byte, number 7, lies in sector 60,
    // and the shared sectors 62 and 63 keep their contents.
    Bytes ovr1 = readFile(e.dir / "out" / "disk00" / "OVR1");
    ASSERT_EQ(ovr1.size(), 2048u);  // logical sectors 60 to 63; OVR2 holds 62 to 65
    ovr1[7] ^= 0xFF;
    writeFile(e.dir / "out" / "disk00" / "OVR1", ovr1);
    // One name of each kind that rebuild passes over: hidden files and folders by their leading
    // dot, backups by a tilde or by the endings .BAK, .swp and .orig. They are expected in the
    // output sorted by path and not in the order made here, so .orig comes before .swp.
    writeFile(e.dir / "out" / ".DS_Store", toBytes("x"));
    writeFile(e.dir / "out" / "disk00" / "ALFA~", toBytes("x"));
    writeFile(e.dir / "out" / "disk00" / "BETA.BAK", toBytes("x"));
    writeFile(e.dir / "out" / "disk01" / "LAST.swp", toBytes("x"));
    writeFile(e.dir / "out" / "disk01" / "LAST.orig", toBytes("x"));
    fs::create_directory(e.dir / "out" / ".git");
    // The path in the manifest now leads nowhere, so the rebuild can work only through --image.
    // The file itself is unchanged and still has the recorded size and SHA-1.
    fs::rename(e.dir / "disk.d88", e.dir / "moved.d88");
    const RunResult r = ardane(e.dir, {"rebuild", "out", "-o", "new.d88", "--image", "moved.d88"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string o = "out" + kSep;
    EXPECT_EQ(r.out, "new.d88: 1 of 7 files written back\n  disk00/OVR1: 2048 bytes\npassed over, as hidden files or editor "
                     "backups: " + o + ".DS_Store, " + o + ".git, " + o + "disk00/ALFA~, " + o + "disk00/BETA.BAK, " + o +
                         "disk01/LAST.orig, " + o + "disk01/LAST.swp\n");
    ExpectedImage expected{e.bytes, {}};
    // One sector is permitted to change, although the report counts the whole file's 2048 bytes.
    // The other sectors of OVR1 may be written as long as they keep the same bytes.
    expected.put(dataSectorAt(e.bytes, 0, 60), Bytes(ovr1.begin(), ovr1.begin() + 512));
    expected.check(e.bytes, readFile(e.dir / "new.d88"));
}

// Every field the manifest records is held against the image, and its
// disks against the image's: any difference is one error naming the field.
TEST(ArdaneRebuildRefuses, AManifestThatDoesNotTellTheImage) {
    // For differences whose two values are known in advance; the helper after it is for digests,
    // which depend on the built image.
    const auto told = [](const std::string& problem) {
        return says("out" + kSep + "manifest.json: " + problem + "; the manifest does not tell the image as it is");
    };
    // "<field> is <value>, and the image gives <what the manifest held>"
    const auto field = [](const std::string& path, const std::string& value, std::function<std::string(const Json&)> was) {
        // `was` picks the true value out of the manifest as extract wrote it. The context keeps
        // that copy from before the edit, so no digest has to be written down in the cases.
        return [=](const RefusalContext& c) {
            return "out" + kSep + "manifest.json: " + path + " is " + value + ", and the image gives " + was(c.manifest) +
                   "; the manifest does not tell the image as it is";
        };
    };
    // Takes out the disk's part of the manifest and its folder. Were the folder left, it would be
    // refused first as something the manifest does not name, and the check meant here would not be
    // reached. The number is used as a position in the list, which equals the disk's index as long
    // as nothing before it was removed.
    const auto removeDisk = [](const fs::path& dir, int disk) {
        editManifest(dir, [&](Json& m) { m["disks"].erase(disk); });
        fs::remove_all(dir / "out" / ("disk0" + std::to_string(disk)));
    };
    // In these cases the image's size and SHA-1 stay right, so rebuild accepts the image and goes
    // on to compare the rest. Changed digests keep the proper length and digits, so they pass the
    // checks of form and are found only by comparison.
    expectRefusals({
        {"a NUL in the image's path", false,
         edited([](Json& m) { m["image"]["path"] = m["image"]["path"].get<std::string>() + std::string(1, '\0') + "x"; }),
         kRebuild, says("out" + kSep + "manifest.json: image.path holds a NUL byte, which no file's name holds")},
        {"the image's CRC32 of another file", false, edited([](Json& m) { m["image"]["crc32"] = "00000000"; }), kRebuild,
         field("image.crc32", "00000000", [](const Json& m) { return m["image"]["crc32"].get<std::string>(); })},
        {"the image's MD5 of another file", false, edited([](Json& m) { m["image"]["md5"] = std::string(32, 'f'); }),
         kRebuild, field("image.md5", std::string(32, 'f'), [](const Json& m) { return m["image"]["md5"].get<std::string>(); })},
        {"an entry's CRC32", false, edited([](Json& m) { firstEntry(m)["crc32"] = "00000000"; }), kRebuild,
         field("disks[0].entries[0].crc32", "00000000", [](const Json& m) { return m["disks"][0]["entries"][0]["crc32"].get<std::string>(); })},
        {"an entry's SHA-1", false, edited([](Json& m) { m["disks"][1]["entries"][0]["sha1"] = std::string(40, '0'); }),
         kRebuild,
         field("disks[1].entries[0].sha1", std::string(40, '0'),
               [](const Json& m) { return m["disks"][1]["entries"][0]["sha1"].get<std::string>(); })},
        {"an entry's readable bytes", false, edited([](Json& m) { m["disks"][0]["entries"][3]["readable"] = 1024; }),
         kRebuild, told("disks[0].entries[3].readable is 1024, and the image gives 512")},
        {"an entry's name", false, edited([](Json& m) { firstEntry(m)["name"] = "ALFB"; }), kRebuild,
         told("disks[0].entries[0].name is \"ALFB\", and the image gives \"ALFA\"")},
        {"an entry's name bytes", false, edited([](Json& m) { firstEntry(m)["nameBytes"] = "414c4642"; }), kRebuild,
         told("disks[0].entries[0].nameBytes is 414c4642, and the image gives 414c4641")},
        {"an entry's overlaps", false, edited([](Json& m) { firstEntry(m)["overlaps"] = {1}; }), kRebuild,
         told("disks[0].entries[0].overlaps is [1], and the image gives []")},
        {"an entry moved", false,
         edited([](Json& m) {
             // Both ends move by one, so the size of 2048 bytes still agrees with the sectors.
             // Changing one alone would be refused earlier, as a manifest at odds with itself.
             firstEntry(m)["startSector"] = 11;
             firstEntry(m)["endSector"] = 14;
         }),
         kRebuild, told("disks[0].entries[0].startSector is 11, and the image gives 10")},
        {"an entry dropped", false,
         [](const fs::path& dir) {
             // The file is removed along with its entry; left behind, it would be refused as a
             // stray before the listing is compared.
             editManifest(dir, [](Json& m) { m["disks"][0]["entries"].erase(0); });
             fs::remove(dir / "out" / "disk00" / "ALFA");
         },
         kRebuild, told("disks[0].entries lacks entry 0, which the image's directory of disk 0 holds")},
        {"an entry added", false,
         [](const fs::path& dir) {
             editManifest(dir, [](Json& m) {
                 // A copy of ALFA's entry with a free slot number and a new file name. The file is
                 // created too, so the folder matches the manifest and the image's directory is
                 // what contradicts it. It is the seventh element, hence entries[6] in the
                 // message.
                 Json added = firstEntry(m);
                 added["index"] = 200;
                 added["file"] = "disk00/ADDED";
                 m["disks"][0]["entries"].push_back(added);
             });
             fs::copy_file(dir / "out" / "disk00" / "ALFA", dir / "out" / "disk00" / "ADDED");
         },
         kRebuild, told("disks[0].entries[6] is entry 200, which the image's directory of disk 0 does not hold")},
        {"a disk the image lacks", false,
         [](const fs::path& dir) {
             // The folder of the invented disk is made as well, or its absence would be told
             // first.
             editManifest(dir, [](Json& m) { m["disks"].push_back(Json{{"index", 5}, {"entries", Json::array()}}); });
             fs::create_directory(dir / "out" / "disk05");
         },
         kRebuild, told("disks[2] is disk 5, which the image does not hold")},
        {"a disk left out", false, [=](const fs::path& dir) { removeDisk(dir, 1); }, kRebuild,
         told("disks lacks disk 1, which the image holds")},
        // A grown file moved over a disk the manifest leaves out would take
        // its sectors: refused as the whole manifest is.
        {"a disk left out, a file to move", false,
         [=](const fs::path& dir) {
             removeDisk(dir, 1);
             writeFile(dir / "out" / "disk00" / "ALFA", randomBytes(5 * 512, 3));
         },
         kRelocate, told("disks lacks disk 1, which the image holds")},
        {"no disks", false,
         [=](const fs::path& dir) {
             // Disk 1 goes first: after removing disk 0 the other would move to position 0, and
             // erasing position 1 would throw.
             removeDisk(dir, 1);
             removeDisk(dir, 0);
         },
         kRebuild, told("disks is empty, and the image holds 2 disks")},
    });
}

// Where the image, DIR and the manifest are all wrong, the image is told
// first, then DIR, then what the manifest tells of the image's disks.
TEST(ArdaneRebuildRefuses, TheImageFirstThenTheFolderThenTheListing) {
    // Joins two preparation steps, so a case can hold two faults at once and the message shows
    // which is looked for first.
    const auto both = [](std::function<void(const fs::path&)> first, std::function<void(const fs::path&)> second) {
        return [=](const fs::path& dir) {
            first(dir);
            second(dir);
        };
    };
    const auto flipByte = [](const fs::path& dir) {
        Bytes image = readFile(dir / "disk.d88");
        image[image.size() / 2] ^= 1;
        writeFile(dir / "disk.d88", image);
    };
    const auto stray = writes("disk00/EXTRA", toBytes("x"));
    const auto renamed = edited([](Json& m) { firstEntry(m)["name"] = "ALFB"; });
    // Each pair of faults fixes one step of the order: image before folder, image before listing,
    // folder before listing. The last does so for an image that cannot be opened at all. Since one
    // message is expected, the second fault must stay untold.
    expectRefusals({
        {"another image and a stray file", false, both(flipByte, stray), kRebuild,
         [](const RefusalContext& c) {
             return c.image + " is not the image out was extracted from: its size or SHA-1 differs from the manifest's";
         }},
        {"another image and an entry's name", false, both(flipByte, renamed), kRebuild,
         [](const RefusalContext& c) {
             return c.image + " is not the image out was extracted from: its size or SHA-1 differs from the manifest's";
         }},
        {"a stray file and an entry's name", false, both(stray, renamed), kRebuild,
         says("out" + kSep + "disk00/EXTRA" + kStray)},
        {"the image missing and a stray file", false,
         both([](const fs::path& dir) { fs::rename(dir / "disk.d88", dir / "moved.d88"); }, stray), kRebuild,
         [](const RefusalContext& c) {
             return c.image + ": " + missingFileText(c.image) +
                    " (the path comes from out" + kSep + "manifest.json; --image PATH names the image where it is now)";
         }},
    });
}

// --- info ----------------------------------------------------------------------

struct Anomaly {
    // One finding as info should report it. The negative values and empty optionals mark what does
    // not apply, and toJson leaves those keys out altogether rather than writing null.
    std::string kind;
    int disk;   // -1: the file
    int track;  // -1: the disk
    std::optional<std::array<int, 4>> id;
    std::optional<long long> found;  // none: no meaning for the kind
    std::optional<long long> expected;
    std::string message;
};

Json toJson(const Anomaly& a) {
    // The keys are inserted in the order the program writes them. Json keeps that order, and its
    // objects compare as sequences, so the same keys in another order would not be equal.
    Json item;
    item["kind"] = a.kind;
    if (a.disk >= 0) item["disk"] = a.disk;
    if (a.track >= 0) item["track"] = a.track;
    if (a.id) item["sector"] = {{"c", (*a.id)[0]}, {"h", (*a.id)[1]}, {"r", (*a.id)[2]}, {"n", (*a.id)[3]}};
    if (a.found) item["found"] = *a.found;
    if (a.expected) item["expected"] = *a.expected;
    item["message"] = a.message;
    return item;
}

// The anomalies as info reports them: by kind in the order each kind first
// comes, three of each in full, the places of the others as runs of tracks
// (the cases here have them on disk 0 alone).
struct Reported {
    Json json = Json::array();
    std::string text;
};

// Composes the text and the JSON form from one list of findings, so the two outputs of info are
// held to the same content. Kinds are listed by first appearance, so the order of findings in a
// case matters where their kinds differ.
Reported reportOf(const std::vector<Anomaly>& anomalies) {
    Reported r;
    r.text = anomalies.empty() ? "anomalies: none\n" : format("anomalies: %zu\n", anomalies.size());
    std::vector<std::string> kinds;
    for (const Anomaly& a : anomalies)
        if (std::find(kinds.begin(), kinds.end(), a.kind) == kinds.end()) kinds.push_back(a.kind);
    for (const std::string& kind : kinds) {
        std::vector<const Anomaly*> items;
        for (const Anomaly& a : anomalies)
            if (a.kind == kind) items.push_back(&a);
        r.text += format("  %s: %zu\n", kind.c_str(), items.size());
        Json examples = Json::array();
        std::vector<int> tracks;
        // The first three of a kind are shown in full, so the fourth decides which disk the
        // summary names. For 160 missing tracks on disk 1 the examples are tracks 0 to 2 and the
        // rest reads \"and 157 more: disk 1 tracks 3-159\".
        const int moreDisk = items.size() > 3 ? items[3]->disk : 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i < 3) {
                examples.push_back(toJson(*items[i]));
                r.text += "    " + items[i]->message + "\n";
            } else {
                // This helper can tell one disk in the summary line. A case with more than three
                // findings of a kind spread over several disks fails here rather than giving a
                // wrong expectation; such reports are spelled out in their own tests.
                EXPECT_EQ(items[i]->disk, moreDisk) << "the cases have the places of the others on one disk";
                tracks.push_back(items[i]->track);
            }
        }
        Json more = Json::array();
        if (!tracks.empty()) {
            // Runs of tracks; the cases' tracks come in order.
            Json runs = Json::array();
            std::string text;
            // Joins neighbouring tracks into runs, shown as both ends. Tracks 3, 4, 5 and 9 give
            // \"3-5, 9\" in the text and [3,5] and [9,9] in the JSON, where a single track is a
            // run as well. The tracks must come in rising order.
            for (std::size_t i = 0; i < tracks.size();) {
                std::size_t j = i;
                while (j + 1 < tracks.size() && tracks[j + 1] == tracks[j] + 1) ++j;
                runs.push_back({tracks[i], tracks[j]});
                text += (text.empty() ? "" : ", ") + (i == j ? std::to_string(tracks[i]) : format("%d-%d", tracks[i], tracks[j]));
                i = j + 1;
            }
            // The disks are a range of first and last too, here always the same number twice.
            more.push_back({{"disks", {moreDisk, moreDisk}}, {"tracks", runs}});
            // The singular is used for one track in all, not for one run: a run of several tracks
            // is still \"tracks\".
            const bool one = runs.size() == 1 && tracks.size() == 1;
            r.text += format("    and %zu more: disk %d track%s ", tracks.size(), moreDisk, one ? "" : "s") + text + "\n";
        }
        r.json.push_back({{"kind", kind}, {"count", items.size()}, {"examples", examples}, {"more", more}});
    }
    return r;
}

std::string idText(const std::array<int, 4>& id) {
    return format("C=%02X H=%02X R=%02X N=%02X", id[0], id[1], id[2], id[3]);
}

std::string placeOf(int disk, int track) {
    // A negative disk stands for the whole file and a negative track for the whole disk, matching
    // the marks in Anomaly.
    if (disk < 0) return "the file";
    return track < 0 ? format("disk %d", disk) : format("disk %d track %d", disk, track);
}

// The anomalies of each kind, as info words them.
Anomaly unlikeSizeCode(int track, std::array<int, 4> id, int found, int expected) {
    // `found` is the stored number of bytes and `expected` what the size code gives. The pair
    // appears both as numbers in the JSON and in the words.
    return {"dataSizeUnlikeSizeCode", 0, track, id, found, expected,
            placeOf(0, track) + ": sector " + idText(id) + format(" holds %d data bytes; its size code gives %d", found, expected)};
}
Anomaly duplicateId(int track, std::array<int, 4> id, int times, bool program = false) {
    // On a program disk R alone identifies a sector, so the words give only R. The JSON still
    // carries the whole ID, that of the first sector with this R.
    const std::string sector = program ? format("R=%02X", id[2]) : idText(id);
    return {"duplicateId", 0, track, id, times, std::nullopt,
            placeOf(0, track) + ": sector " + sector + format(" is there %d times; the reader takes the first", times)};
}
Anomaly moreSectors(int track) {
    // No count is given as found, since the number of headers past the limit is not told; the
    // limit of 64 stands as the expected value.
    return {"moreSectorsThanListed", 0, track, std::nullopt, std::nullopt, 64,
            placeOf(0, track) + ": the reader walks more than 64 sector headers; only those are shown and checked"};
}
Anomaly trackMissing(int track, bool program = false) {
    return {"layoutTrackMissing", 0, track, std::nullopt, std::nullopt, std::nullopt,
            placeOf(0, track) + (program ? ": no sectors, where the program disk has sectors 1 to 8"
                                         : ": no sectors, where a data disk has sectors 1 to 9")};
}
Anomaly sectorMissing(int track, std::array<int, 4> id, bool program = false) {
    return {"layoutSectorMissing", 0, track, id, std::nullopt, std::nullopt,
            placeOf(0, track) + ": sector " + (program ? format("R=%02X", id[2]) : idText(id)) + " is missing"};
}
Anomaly sectorShort(int track, std::array<int, 4> id, int found, int expected) {
    // The count is of bytes that can be read. For a sector cut by the file's end it is what the
    // file still holds, although the header claims the full size, so this can be reported without
    // a finding about the size code.
    return {"layoutSectorShort", 0, track, id, found, expected,
            placeOf(0, track) + ": sector " + idText(id) + format(" holds %d data bytes; the layout needs %d", found, expected)};
}
Anomaly offsetOutside(int track, long long offset, long long size) {
    return {"trackOffsetOutsideDisk", 0, track, std::nullopt, offset, size,
            placeOf(0, track) + format(": track offset %lld lies outside the disk of %lld bytes", offset, size)};
}
Anomaly pastDiskEnd(int track, long long end, long long size) {
    return {"trackPastDiskEnd", 0, track, std::nullopt, end, size,
            placeOf(0, track) + format(": sector data runs to byte %lld of the disk, past its size of %lld", end, size)};
}
Anomaly pastFileEndTrack(int track, long long headers, long long count) {
    // `found` counts the headers the file still holds and `expected` what the last of them says
    // the track has. The cut may lie inside a sector's data, so the last header counted can belong
    // to a sector that is itself incomplete.
    return {"trackPastFileEnd", 0, track, std::nullopt, headers, count,
            placeOf(0, track) + format(": the file ends after %lld sector header%s, where the last counts %lld sectors",
                                       headers, headers == 1 ? "" : "s", count)};
}
Anomaly countZero(int track) {
    return {"trackCountZero", 0, track, std::nullopt, 0, std::nullopt,
            placeOf(0, track) + ": the first sector header counts 0 sectors; the reader finds none on the track"};
}
Anomaly dataPastFileEnd(int track, std::array<int, 4> id, long long held, long long size) {
    return {"sectorDataPastFileEnd", 0, track, id, held, size,
            placeOf(0, track) + ": sector " + idText(id) +
                format(" holds %lld data bytes, where the file ends after %lld of them", size, held)};
}
Anomaly idUnlikeTrack(int track, std::array<int, 4> id) {
    // The number found is the count of such sectors on the track, 1 in the cases that use this
    // helper. With more, the program names the first and adds how many follow, as the test of
    // shared tracks spells out.
    return {"idUnlikeTrack", 0, track, id, 1, std::nullopt,
            placeOf(0, track) + ": sector " + idText(id) + format(" is on the track of cylinder %d head %d", track / 2, track % 2)};
}
Anomaly sizeBelowHeader(long long size) {
    // A header is 0x20 bytes and a table of 164 track offsets of 4 bytes: 32 + 656 = 688.
    return {"diskSizeBelowHeader", 0, -1, std::nullopt, size, 688,
            format("disk 0: disk size %lld is below the 688 bytes of its header", size)};
}
Anomaly pastFileEnd(long long end, long long file) {
    return {"diskPastFileEnd", 0, -1, std::nullopt, end, file,
            format("disk 0: the disk runs to byte %lld of the file, which holds %lld", end, file)};
}
Anomaly sizesUnlikeFile(long long sum, long long file) {
    // Belongs to the file and not to a disk, so both places are -1 and the JSON names neither.
    return {"diskSizesUnlikeFile", -1, -1, std::nullopt, sum, file,
            format("the file: the disks' sizes add up to %lld bytes; the file holds %lld", sum, file)};
}

// Sizes of undamaged disks with one header and 16 bytes before each sector's data. They hold only
// where a case neither adds nor removes bytes, as with a changed offset or size field or a file
// cut after it was built.
constexpr long long kDataDiskSize = 688 + 160 * 9 * (16 + 512);      // 761,008
constexpr long long kProgramDiskSize = 688 + 154 * 8 * (16 + 1024);  // 1,281,968

// The ID a data disk's sector should carry: tracks alternate between the heads, so track 5 is
// cylinder 2, head 1. N is 2, and a size code stands for 128 << N bytes.
std::array<int, 4> dataId(int track, int r) { return {track / 2, track % 2, r, 2}; }

// The findings must be listed in the order info reports them. An image without any gives an empty
// list, which is expected as \"anomalies: none\".
struct InfoCase {
    const char* label;
    std::function<Bytes()> image;
    std::vector<Anomaly> anomalies;
};

// The change is made on the disk's description, before the image is built, so the builder lays out
// the altered tracks and the offsets fit them. Cuts and additions to the file itself are made by
// the cases on the returned bytes.
Bytes dataImage(const std::function<void(D88Disk&)>& damage) {
    DataDisk layout;
    layout.files = {file("ALFA", 10, 13)};
    D88Disk disk = makeDataDisk(layout);
    damage(disk);
    return buildD88Disk(disk);
}

// The same for the program disk. Its tracks store sectors out of order, so a position in `sectors`
// is not R - 1: position 4 is R 5, and R 6 comes last.
Bytes programImage(const std::function<void(D88Disk&)>& damage) {
    D88Disk disk = editedProgramDisk().toD88Disk();
    damage(disk);
    return buildD88Disk(disk);
}

// The same anomaly on another disk.
Anomaly onDisk(Anomaly anomaly, int disk) {
    // Replaces the leading \"disk 0\" of the message and leaves the rest, so \"disk 0 track 5:
    // ...\" becomes \"disk 1 track 5: ...\". It must not be used for findings about the whole
    // file, whose words do not begin that way.
    anomaly.disk = disk;
    anomaly.message = format("disk %d", disk) + anomaly.message.substr(std::string("disk 0").size());
    return anomaly;
}

std::vector<InfoCase> infoCases() {
    // A second disk that is a header alone, whose size is below it.
    std::vector<Anomaly> headerOnly;
    // The second disk has a header of zeros, so each of the 160 tracks the layout expects is
    // reported missing, before the findings about sizes. Its size is set to 600, and that value,
    // not the 688 bytes it takes up, goes into the sum.
    for (int t = 0; t < 160; ++t) headerOnly.push_back(onDisk(trackMissing(t), 1));
    headerOnly.push_back(onDisk(sizeBelowHeader(600), 1));
    headerOnly.push_back(sizesUnlikeFile(kDataDiskSize + 600, kDataDiskSize + 688));
    return {
        {"a clean data disk", [] { return dataImage([](D88Disk&) {}); }, {}},
        {"a clean program disk", [] { return programImage([](D88Disk&) {}); }, {}},
        {"a sector holding more than its size code gives",
         [] { return dataImage([](D88Disk& d) { d.tracks[5].sectors[2].data.resize(1024); }); },
         {unlikeSizeCode(5, dataId(5, 3), 1024, 512)}},
        {"a duplicate ID",
         [] { return dataImage([](D88Disk& d) { d.tracks[7].sectors.push_back(d.tracks[7].sectors[3]); }); },
         {duplicateId(7, dataId(7, 4), 2)}},
        {"more sector headers than are shown",
         [] {
             return dataImage([](D88Disk& d) {
                 // With the nine sectors of the track this makes 70 headers, six more than are
                 // listed. The IDs name cylinder 4 and head 1, which is track 9, so no finding
                 // about a wrong cylinder joins the one meant here.
                 for (int r = 10; r <= 70; ++r) d.tracks[9].sectors.push_back(makeSector(4, 1, r, 0, 0x33));
             });
         },
         {moreSectors(9)}},
        {"a track missing", [] { return dataImage([](D88Disk& d) { d.tracks.erase(100); }); }, {trackMissing(100)}},
        {"a sector missing",
         [] { return dataImage([](D88Disk& d) { d.tracks[3].sectors.erase(d.tracks[3].sectors.begin() + 4); }); },
         {sectorMissing(3, dataId(3, 5))}},
        {"a short sector", [] { return dataImage([](D88Disk& d) { d.tracks[4].sectors[1].data.resize(256); }); },
         {unlikeSizeCode(4, dataId(4, 2), 256, 512), sectorShort(4, dataId(4, 2), 256, 512)}},
        {"a track offset outside the disk",
         [] { return dataImage([](D88Disk& d) { d.offsetOverrides[150] = 0x7FFFFFF0; }); },
         {offsetOutside(150, 0x7FFFFFF0, kDataDiskSize), trackMissing(150)}},
        {"a disk size below its tracks' end",
         [] { return dataImage([](D88Disk& d) { d.diskSize = static_cast<std::uint32_t>(kDataDiskSize - 100); }); },
         {pastDiskEnd(159, kDataDiskSize, kDataDiskSize - 100), sizesUnlikeFile(kDataDiskSize - 100, kDataDiskSize)}},
        {"the last track cut",
         [] {
             // The header still claims the full disk, so the cut shows in several ways at once: 40
             // bytes are left of R 8, R 9 is gone with its header, and both the disk's end and the
             // sum of the sizes lie past the file's end.
             Bytes image = dataImage([](D88Disk&) {});
             image.resize(image.size() - 1000);
             return image;
         },
         {dataPastFileEnd(159, dataId(159, 8), 40, 512), pastFileEndTrack(159, 8, 9),
          sectorShort(159, dataId(159, 8), 40, 512), sectorMissing(159, dataId(159, 9)),
          pastFileEnd(kDataDiskSize, kDataDiskSize - 1000), sizesUnlikeFile(kDataDiskSize, kDataDiskSize - 1000)}},
        {"a track offset at the disk's size is an empty track",
         [] { return dataImage([](D88Disk& d) { d.offsetOverrides[161] = static_cast<std::uint32_t>(kDataDiskSize); }); },
         {}},
        {"a track whose first header counts 0 sectors",
         [] { return dataImage([](D88Disk& d) { d.tracks[20].sectors[0].sectorCount = 0; }); },
         {countZero(20), trackMissing(20)}},
        {"a sector of another cylinder",
         [] { return dataImage([](D88Disk& d) { d.tracks[12].sectors[4].c = 9; }); },
         {idUnlikeTrack(12, {9, 0, 5, 2}), sectorMissing(12, dataId(12, 5))}},
        {"bytes after the last disk",
         [] {
             // The 100 bytes are too few for another disk header, so they are not reported as a
             // disk; they show only in the sum of the sizes.
             Bytes image = dataImage([](D88Disk&) {});
             image.resize(image.size() + 100, 0xEE);
             return image;
         },
         {sizesUnlikeFile(kDataDiskSize, kDataDiskSize + 100)}},
        {"a disk size below a header",
         [] {
             // A header's worth of zeros is added and only its size field is set, to 600, which is
             // less than the header itself takes.
             Bytes image = dataImage([](D88Disk&) {});
             image.resize(image.size() + 688, 0);
             kit::putLe32(&image[image.size() - 688 + 0x1C], 600);
             return image;
         },
         headerOnly},
        {"a program disk reading one R twice",
         [] { return programImage([](D88Disk& d) { d.tracks[2].sectors.push_back(makeSector(9, 9, 3, 3, 0x21)); }); },
         {idUnlikeTrack(2, {9, 9, 3, 3}), duplicateId(2, {1, 0, 3, 3}, 2, true)}},
        {"a program disk missing a sector",
         [] { return programImage([](D88Disk& d) { d.tracks[6].sectors.erase(d.tracks[6].sectors.begin() + 4); }); },
         {sectorMissing(6, {3, 0, 5, 3}, true)}},
        {"a program disk missing a track", [] { return programImage([](D88Disk& d) { d.tracks.erase(153); }); },
         {trackMissing(153, true)}},
        {"a program disk whose last track is cut",
         [] {
             Bytes image = programImage([](D88Disk&) {});
             image.resize(image.size() - 100);
             return image;
         },
         // Its reader takes the track whole or not at all.
         {trackMissing(153, true), pastFileEnd(kProgramDiskSize, kProgramDiskSize - 100),
          sizesUnlikeFile(kProgramDiskSize, kProgramDiskSize - 100)}},
        // Its reader takes the first 16 KiB of a track: R 6, stored last, is not there.
        {"a program disk with a track longer than its reader takes",
         [] {
             return programImage([](D88Disk& d) {
                 // The eight extra sectors are inserted from 16 down to 9, so they stand at the
                 // front in rising order. Sixteen sectors of 16 + 1024 bytes make 16,640, which is
                 // 256 more than the 16,384 the reader takes, so the last one stored is cut and
                 // counts as missing.
                 auto& sectors = d.tracks[10].sectors;
                 for (int r = 16; r >= 9; --r) sectors.insert(sectors.begin(), makeSector(5, 0, r, 3, 0x10));
             });
         },
         {sectorMissing(10, {5, 0, 6, 3}, true)}},
    };
}

TEST(ArdaneInfo, TellsEveryAnomaly) {
    // Each image is reported twice, as JSON and as text, and both are held against the same
    // expected findings. Exit code 0 with nothing on standard error is part of the rule: a damaged
    // image is a result to show and not an error of the command.
    for (const InfoCase& c : infoCases()) {
        SCOPED_TRACE(c.label);
        ScratchDir dir("ardane");
        writeFile(dir / "image.d88", c.image());
        const RunResult json = ardane(dir, {"info", "image.d88", "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(json.err, "");
        const Reported expected = reportOf(c.anomalies);
        const std::string& lines = expected.text;
        EXPECT_EQ(Json::parse(json.out)["anomalies"], expected.json);
        const RunResult text = ardane(dir, {"info", "image.d88"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(text.err, "");
        // Must come before the subtraction below, which would wrap round for an output shorter
        // than the expected ending. Only the ending is compared, as the findings come last; the
        // parts before them have tests of their own.
        ASSERT_GE(text.out.size(), lines.size());
        EXPECT_EQ(text.out.substr(text.out.size() - lines.size()), lines);
    }
}

const std::string kDataLegend =
    "map: a line per cylinder (c), head 0 then head 1, a character per sector:\n"
    "  sectors 1 to 9 of the data disks' layout in order, then after + the others walked\n"
    "  . whole  s short  - missing  ! status not 0  x deleted mark  D ID there more than once\n";

TEST(ArdaneInfo, TheReportInFull) {
    ScratchDir dir("ardane");
    DataDisk layout;
    layout.name = kTekiBytes + "DISK";
    layout.files = {file("ALFA", 10, 13)};
    Bytes image = buildD88Disk(makeDataDisk(layout));
    // Set in the finished image, as single bytes of the header, to make sure that both values
    // reach the report and are not taken for each other.
    image[0x1A] = 0x10;  // write protect
    image[0x1B] = 0x20;  // media type
    writeFile(dir / "image.d88", image);

    std::string head = format("image: image.d88\nsize: %lld bytes\nformat: D88, 1 disk\nlayout: data\n", kDataDiskSize);
    head += format("disk 0 at 0: name \"%sDISK\", media type 0x20, write protect 0x10, size %lld\n", kTeki.c_str(),
                   kDataDiskSize);
    // Neighbouring cylinders with the same map share one line, so an undamaged disk shows its 80
    // cylinders in one.
    head += "  c00-79 ......... .........\n";
    std::string listing;
    Json tracks = Json::array();
    Json sectors = Json::array();
    for (int t = 0; t < 160; ++t) {
        // A track takes 9 * 528 = 4752 bytes and the first starts right after the 688-byte header,
        // so track 1 is at 5440. A sector's data begins 16 bytes after its header, which puts the
        // first data at 704.
        const long long offset = 688 + t * 9 * 528;
        listing += format("  track %d at %lld: 9 sectors\n", t, offset);
        for (int r = 1; r <= 9; ++r) {
            const long long data = offset + (r - 1) * 528 + 16;
            listing += format("    C=%02X H=%02X R=%02X N=02 size 512 status 0x00 at %lld\n", t / 2, t % 2, r, data);
            sectors.push_back({{"c", t / 2}, {"h", t % 2}, {"r", r}, {"n", 2}, {"sectorCount", 9}, {"density", 0},
                               {"deletedMark", 0}, {"status", 0}, {"dataSize", 512}, {"dataOffset", data}});
        }
        // The JSON keeps all sectors in one flat list, and a track refers to them by first and
        // last position: track 1 has [9, 17]. That is how several tracks can share the same
        // sectors without repeating them.
        tracks.push_back({{"index", t}, {"offset", offset}, {"sectors", Json::array({Json::array({t * 9, t * 9 + 8})})},
                          {"walked", 9}, {"end", "lastOfCount"}, {"moreSectors", false}});
    }
    const std::string tail = kDataLegend + "anomalies: none\n";
    const RunResult r = ardane(dir, {"info", "image.d88"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, head + tail);
    const RunResult all = ardane(dir, {"info", "--sectors", "image.d88"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.err, "");
    // With --sectors the listing stands between the map and the legend, and nothing else of the
    // report changes.
    EXPECT_EQ(all.out, head + listing + tail);

    Json expected;
    expected["image"] = {{"path", "image.d88"}, {"size", kDataDiskSize}};
    expected["format"] = "d88";
    expected["layout"] = "data";
    expected["summary"] = {{"sectors", 1440}, {"whole", 1440}, {"short", 0},    {"missing", 0},
                           {"status", 0},     {"deleted", 0},  {"duplicate", 0}, {"anomalies", 0}};
    // The name's bytes are given as hexadecimal for the whole field of 17 bytes, the zeros after
    // the name included, while `name` holds the text in UTF-8.
    expected["disks"] = Json::array({{{"index", 0}, {"offset", 0}, {"name", kTeki + "DISK"},
                                      {"nameBytes", "8365834c4449534b000000000000000000"}, {"mediaType", 0x20},
                                      {"writeProtect", 0x10}, {"size", kDataDiskSize},
                                      {"map", Json::array({"c00-79 ......... ........."})}, {"tracks", tracks}}});
    expected["sectors"] = sectors;
    expected["anomalies"] = Json::array();
    const RunResult json = ardane(dir, {"info", "image.d88", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.err, "");
    // Parsing hides how the text is broken into lines, so the shape of the output is checked
    // separately below.
    EXPECT_EQ(Json::parse(json.out), expected);
    // A line for each track and each sector.
    std::size_t trackLines = 0, sectorLines = 0;
    // Goes through the output line by line and counts those that hold a key found only in tracks
    // or only in sectors. It relies on the output ending with a line break: `end` would otherwise
    // be npos and the next start would wrap to 0.
    for (std::size_t at = 0; at < json.out.size();) {
        const std::size_t end = json.out.find('\n', at);
        const std::string line = json.out.substr(at, end - at);
        trackLines += line.find("\"walked\"") != std::string::npos;
        sectorLines += line.find("\"dataOffset\"") != std::string::npos;
        at = end + 1;
    }
    EXPECT_EQ(trackLines, 160u);
    EXPECT_EQ(sectorLines, 1440u);
}

// The map of a data disk with every kind of sector, as a person reads it:
// whole, short (cut by a data size below 512, or by the file's end),
// missing, a status, a deleted mark, an ID twice, IDs outside the layout;
// a track absent, a track of no sectors; the last track cut by the file's end.
TEST(ArdaneInfo, TheMapOfADamagedDisk) {
    ScratchDir dir("ardane");
    DataDisk layout;
    layout.files = {file("ALFA", 10, 13)};
    D88Disk disk = makeDataDisk(layout);
    auto& t0 = disk.tracks[0].sectors;
    // Removing R 3 shifts the rest: position 2 is R 4 from then on, 3 is R 5 and 4 is R 6. The
    // steps must stay in this order. The track's map is then `.s-!xD...` for R 1 to 9, and after
    // the plus the second R 6 as `D` and R 20 as `.`.
    t0[1].data.resize(256);     // R 2 short
    t0.erase(t0.begin() + 2);   // R 3 missing
    t0[2].status = 0xB0;        // R 4: a status
    t0[3].deletedMark = 0x10;   // R 5 deleted
    t0.push_back(t0[4]);        // R 6 twice
    t0.push_back(makeSector(0, 0, 20, 1, 0x44));  // outside the layout
    disk.tracks.erase(7);                        // absent
    disk.tracks[8].sectors[0].sectorCount = 0;  // no sectors: the first header counts none
    disk.tracks[9].sectors[0].c = 9;             // R 1 of another cylinder: missing, walked
    Bytes image = buildD88Disk(disk);
    // Taken before the cut, as this is the size the disk's header claims; the file is 600 bytes
    // shorter. Of these, 528 are R 9 of the last track and 72 come off R 8, which keeps 440.
    const long long size = static_cast<long long>(image.size());
    image.resize(image.size() - 600);  // R 9 of the last track gone, R 8 holds 440 bytes
    writeFile(dir / "image.d88", image);

    const RunResult r = ardane(dir, {"info", "image.d88"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // Written out in full and not composed by reportOf, so the wording, the order and the counts
    // are held against fixed text. The eleven kinds add up to the 15 in the heading. The sector of
    // cylinder 9 on track 9 counts twice, as one with a foreign ID and as the layout's missing R
    // 1.
    const std::string expected =
        format("image: image.d88\nsize: %lld bytes\nformat: D88, 1 disk\nlayout: data\n", size - 600) +
        format("disk 0 at 0: name \"DATA DISK\", media type 0x00, write protect 0x00, size %lld\n", size) +
        "  c00    .s-!xD...+D. .........\n"
        "  c01-02 ......... .........\n"
        "  c03    ......... ---------\n"
        "  c04    --------- -........+.\n"
        "  c05-78 ......... .........\n"
        "  c79    ......... .......s-\n" +
        kDataLegend +
        "anomalies: 15\n"
        "  dataSizeUnlikeSizeCode: 1\n"
        "    disk 0 track 0: sector C=00 H=00 R=02 N=02 holds 256 data bytes; its size code gives 512\n"
        "  duplicateId: 1\n"
        "    disk 0 track 0: sector C=00 H=00 R=06 N=02 is there 2 times; the reader takes the first\n"
        "  trackCountZero: 1\n"
        "    disk 0 track 8: the first sector header counts 0 sectors; the reader finds none on the track\n"
        "  idUnlikeTrack: 1\n"
        "    disk 0 track 9: sector C=09 H=01 R=01 N=02 is on the track of cylinder 4 head 1\n"
        "  sectorDataPastFileEnd: 1\n"
        "    disk 0 track 159: sector C=4F H=01 R=08 N=02 holds 512 data bytes, where the file ends after 440 of them\n"
        "  trackPastFileEnd: 1\n"
        "    disk 0 track 159: the file ends after 8 sector headers, where the last counts 9 sectors\n"
        "  layoutSectorShort: 2\n"
        "    disk 0 track 0: sector C=00 H=00 R=02 N=02 holds 256 data bytes; the layout needs 512\n"
        "    disk 0 track 159: sector C=4F H=01 R=08 N=02 holds 440 data bytes; the layout needs 512\n"
        "  layoutSectorMissing: 3\n"
        "    disk 0 track 0: sector C=00 H=00 R=03 N=02 is missing\n"
        "    disk 0 track 9: sector C=04 H=01 R=01 N=02 is missing\n"
        "    disk 0 track 159: sector C=4F H=01 R=09 N=02 is missing\n"
        "  layoutTrackMissing: 2\n"
        "    disk 0 track 7: no sectors, where a data disk has sectors 1 to 9\n"
        "    disk 0 track 8: no sectors, where a data disk has sectors 1 to 9\n" +
        format("  diskPastFileEnd: 1\n    disk 0: the disk runs to byte %lld of the file, which holds %lld\n", size,
               size - 600) +
        format("  diskSizesUnlikeFile: 1\n    the file: the disks' sizes add up to %lld bytes; the file holds %lld\n",
               size, size - 600);
    EXPECT_EQ(r.out, expected);
}

// 64 disk headers whose 164 tracks all start at one pool of 64 dummy
// sector headers, 4 real sectors after it: 47,168 bytes, whose 10,496
// tracks each walk the same 68 headers.
Bytes crowdedPool() {
    D88Disk first;
    for (int k = 0; k < 64; ++k) {
        // A dummy has no data, so it takes just its 16-byte header. The pool is 64 * 16 + 4 * 528
        // = 3136 bytes after a header of 688; with 63 more headers that makes 3824 + 43,344 =
        // 47,168. The count of 65,535 in the first lets a walk go on over the whole pool.
        D88Sector dummy = makeSector(0xFF, 0xFF, 0xFF, 0xFF, Bytes{});
        dummy.sectorCount = static_cast<std::uint16_t>(k == 0 ? 65535 : 1);
        first.tracks[0].sectors.push_back(dummy);
    }
    for (int r = 1; r <= 4; ++r) {
        D88Sector real = makeSector(0, 0, r, 2, static_cast<std::uint8_t>(r));
        real.sectorCount = 1;
        first.tracks[0].sectors.push_back(real);
    }
    // The other 163 tracks of the first disk are pointed at the pool without storing anything for
    // them.
    for (int t = 1; t < 164; ++t) first.offsetOverrides[t] = 688;
    Bytes image = buildD88Disk(first);
    for (int d = 1; d < 64; ++d) {
        Bytes header(688, 0);
        const auto at = static_cast<std::uint32_t>(image.size());
        // The disk is no larger than its header; the tracks it names lie before it in the file.
        // For the second disk, at 3824, the offset is 688 - 3824 = -3136, kept as an unsigned
        // number that wraps round; added to the disk's start it leads back to 688.
        kit::putLe32(&header[0x1C], 688);
        // Signed, as the reader takes them: back to the pool.
        for (int t = 0; t < 164; ++t) kit::putLe32(&header[0x20 + 4 * t], 688u - at);
        image.insert(image.end(), header.begin(), header.end());
    }
    return image;
}

// In info --sectors' text: the sector lines, and the lines that are
// `shownAbove` (a track whose sectors an earlier track listed).
std::pair<std::size_t, std::size_t> sectorLinesOf(const std::string& out, const std::string& shownAbove) {
    // Sector lines are known by their start and the references by the whole line, so a reference
    // with another count or another offset is not counted. Lines must end with a line break, as in
    // the loop of the full report.
    std::size_t sectorLines = 0, shown = 0;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        sectorLines += line.rfind("    C=", 0) == 0;
        shown += line == shownAbove;
        at = end + 1;
    }
    return {sectorLines, shown};
}

TEST(ArdaneInfo, TracksOverOnePoolOfHeadersPrintEachHeaderOnce) {
    ScratchDir dir("ardane");
    const Bytes image = crowdedPool();
    ASSERT_EQ(image.size(), 47168u);
    writeFile(dir / "pool.d88", image);
    // A limit of 1,952,256 bytes that grows with the image and not with the number of tracks.
    // Listing 64 headers for each of the 10,496 tracks would take 671,744 lines and go far past
    // it.
    const std::size_t bound = 40 * image.size() + 64 * 1024;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "pool.d88"}, {"info", "--sectors", "pool.d88"}, {"info", "--json", "pool.d88"}}) {
        SCOPED_TRACE(args[1]);
        const RunResult r = ardane(dir, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_LE(r.out.size(), bound);
        if (args[1] == "--json") {
            const Json json = Json::parse(r.out);
            // The first 64 headers each walk lists, each once; every track
            // refers to them as one run.
            EXPECT_EQ(json["sectors"].size(), 64u);
            EXPECT_FALSE(json.contains("leftOut"));
            for (const Json& disk : json["disks"]) {
                ASSERT_EQ(disk["tracks"].size(), 164u);
                for (const Json& track : disk["tracks"]) {
                    EXPECT_EQ(track["sectors"], Json::parse("[[0,63]]"));
                    EXPECT_EQ(track["end"], "pastListed");
                }
            }
        } else if (args[1] == "--sectors") {
            // 64 sector lines under disk 0 track 0, one line for each other track.
            const auto [sectorLines, shownAbove] =
                sectorLinesOf(r.out, "    64 as shown above, from C=FF H=FF R=FF N=FF at 704");
            EXPECT_EQ(sectorLines, 64u);
            EXPECT_EQ(shownAbove, 64u * 164 - 1);
        } else {
            // Here all 64 * 164 tracks have the same finding. Three are shown and 10,493 remain,
            // told as runs of tracks by disk; disks with the same runs are joined, so one short
            // line covers them.
            EXPECT_NE(r.out.find("  moreSectorsThanListed: 10496\n"), std::string::npos) << r.out.substr(0, 4000);
            EXPECT_NE(r.out.find("    and 10493 more: disk 0 tracks 3-163; disks 1-63 tracks 0-163\n"), std::string::npos);
        }
    }
}

// Two disks whose tracks 0 to 2 all start at one walk of disk 0: sectors
// R 1 to 9 of cylinder 0 head 0 and a second R 3 of 100 bytes. What the
// walk gives each track depends on its index, on either disk.
TEST(ArdaneInfo, TracksOfOneStartAreToldByTheirOwnIndexOnEveryDisk) {
    // The walk has ten sectors and takes 9 * 528 + 116 bytes, which with the header makes the
    // disk's size of 5556. The extra R 3 is both a duplicate and, with 100 bytes, a short sector.
    D88Disk first;
    for (int r = 1; r <= 9; ++r) first.tracks[0].sectors.push_back(makeSector(0, 0, r, 2, static_cast<std::uint8_t>(r)));
    first.tracks[0].sectors.push_back(makeSector(0, 0, 3, 2, Bytes(100, 0x33)));
    first.offsetOverrides[1] = first.offsetOverrides[2] = 688;
    Bytes image = buildD88Disk(first);
    const auto at = static_cast<std::uint32_t>(image.size());
    Bytes second(688, 0);
    kit::putLe32(&second[0x1C], 688);
    // As in the crowded pool, the offset from the second disk back to byte 688 is negative and
    // kept in unsigned form.
    for (int t = 0; t < 3; ++t) kit::putLe32(&second[0x20 + 4 * t], 688u - at);  // back to disk 0's walk
    image.insert(image.end(), second.begin(), second.end());
    ScratchDir dir("ardane");
    writeFile(dir / "shared.d88", image);

    const RunResult text = ardane(dir, {"info", "shared.d88"});
    EXPECT_EQ(text.exitCode, 0);
    // Both disks must show this same map. On track 0 the nine sectors are the layout's and the
    // extra R 3 follows the plus. On tracks 1 and 2 the same ten have the wrong cylinder or head,
    // so the layout's nine are missing and all ten stand after the plus.
    const std::string map = "  c00    ..D......+s ---------+..D......s\n"
                            "  c01    ---------+..D......s ---------\n"
                            "  c02-79 --------- ---------\n";
    EXPECT_NE(text.out.find("size 5556\n" + map), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("size 688\n" + map), std::string::npos) << text.out;
    // Some findings belong to the stored sector and others to the track that reaches it. The wrong
    // data size is told once, for the sector. The duplicate is told for all six tracks, and the
    // foreign IDs for the four whose index is not 0.
    for (const char* told : {
             "  dataSizeUnlikeSizeCode: 1\n"
             "    disk 0 track 0: sector C=00 H=00 R=03 N=02 holds 100 data bytes; its size code gives 512\n",
             "  duplicateId: 6\n"
             "    disk 0 track 0: sector C=00 H=00 R=03 N=02 is there 2 times; the reader takes the first\n"
             "    disk 0 track 1: sector C=00 H=00 R=03 N=02 is there 2 times; the reader takes the first\n"
             "    disk 0 track 2: sector C=00 H=00 R=03 N=02 is there 2 times; the reader takes the first\n"
             "    and 3 more: disk 1 tracks 0-2\n",
             "  idUnlikeTrack: 4\n"
             "    disk 0 track 1: sector C=00 H=00 R=01 N=02 and 9 more are on the track of cylinder 0 head 1\n"
             "    disk 0 track 2: sector C=00 H=00 R=01 N=02 and 9 more are on the track of cylinder 1 head 0\n"
             "    disk 1 track 1: sector C=00 H=00 R=01 N=02 and 9 more are on the track of cylinder 0 head 1\n"
             "    and 1 more: disk 1 track 2\n",
         })
        EXPECT_NE(text.out.find(told), std::string::npos) << told << "\n" << text.out;
    // Track 0 of each disk finds the layout's sectors; tracks 1 and 2 none.
    EXPECT_NE(text.out.find("  layoutSectorMissing: 36\n"
                            "    disk 0 track 1: sector C=00 H=01 R=01 N=02 is missing\n"),
              std::string::npos)
        << text.out;
    // Two disks with two tracks of nine missing sectors each make 36; three are shown, and the
    // other 33 are told in one line because both disks have the same tracks.
    EXPECT_NE(text.out.find("    and 33 more: disks 0-1 tracks 1-2\n"), std::string::npos) << text.out;

    const RunResult sectors = ardane(dir, {"info", "--sectors", "shared.d88"});
    EXPECT_EQ(sectors.exitCode, 0);
    const auto [sectorLines, shownAbove] =
        sectorLinesOf(sectors.out, "    10 as shown above, from C=00 H=00 R=01 N=02 at 704");
    // The ten sectors are listed once, under the first track. The other five of the six tracks
    // refer to them, those of the second disk as well.
    EXPECT_EQ(sectorLines, 10u);
    EXPECT_EQ(shownAbove, 5u);

    const RunResult json = ardane(dir, {"info", "--json", "shared.d88"});
    EXPECT_EQ(json.exitCode, 0);
    const Json report = Json::parse(json.out);
    // The flat list holds the ten sectors once, and each of the six tracks refers to them as
    // positions 0 to 9.
    EXPECT_EQ(report["sectors"].size(), 10u);
    for (const Json& disk : report["disks"]) {
        ASSERT_EQ(disk["tracks"].size(), 3u);
        for (const Json& track : disk["tracks"]) EXPECT_EQ(track["sectors"], Json::parse("[[0,9]]"));
        EXPECT_EQ(disk["map"], report["disks"][0]["map"]);
    }
}

TEST(ArdaneInfo, ARealImageWhoseLastTrackTheFileCuts) {
    // Its track 79 counts 16 sectors, and the file ends after the first.
    ScratchDir dir("ardane");
    writeFile(dir / "legacy.d88", readFile(kRealImages / "legacy89-test.d88"));
    const RunResult r = ardane(dir, {"info", "legacy.d88"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("  trackPastFileEnd: 1\n"
                         "    disk 0 track 79: the file ends after 1 sector header, where the last counts 16 sectors\n"),
              std::string::npos)
        << r.out;
    // None of these sectors is one of the layout's nine, so both heads show nine missing. After
    // the plus stand the 16 walked on track 78 and the single one left on track 79.
    EXPECT_NE(r.out.find("  c39    ---------+................ ---------+.\n"), std::string::npos) << r.out;
}

TEST(ArdaneInfo, ARawDump) {
    ScratchDir dir("ardane");
    // A dump has no headers, so there is nothing to map or to damage: the summary is all zeros,
    // and the lists of disks and sectors are empty. The JSON is compared as text here, which fixes
    // its line breaks and the order of its keys.
    writeFile(dir / "prog.img", editedProgramDisk().raw());
    const RunResult text = ardane(dir, {"info", "prog.img"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "image: prog.img\nsize: 1261568 bytes\nformat: raw, 154 tracks of 8 sectors of 1024 bytes\n"
                        "layout: program\nanomalies: none\n");
    const RunResult json = ardane(dir, {"info", "prog.img", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out,
              "{\n"
              "  \"image\": {\"path\":\"prog.img\",\"size\":1261568},\n"
              "  \"format\": \"raw\",\n"
              "  \"layout\": \"program\",\n"
              "  \"raw\": {\"trackCount\":154,\"sectorsPerTrack\":8,\"sizeCode\":3},\n"
              "  \"summary\": {\"sectors\":0,\"whole\":0,\"short\":0,\"missing\":0,\"status\":0,\"deleted\":0,"
              "\"duplicate\":0,\"anomalies\":0},\n"
              "  \"disks\": [],\n"
              "  \"sectors\": [],\n"
              "  \"anomalies\": []\n"
              "}\n");
}

// A file of a raw dump's size is one, whatever its name, unless it reads as
// a D88 file whose disks add up to it.
TEST(ArdaneInfo, RawDumpsOfEveryGeometry) {
    const std::string dataDiskLines = "format: raw, 160 tracks of 9 sectors of 512 bytes\nlayout: data\nanomalies: none\n";
    // What follows the format line for a dump whose geometry is known but is not that of a data
    // disk. It still counts as the data layout, with one finding about the file.
    const std::string unlikeData =
        "layout: data\nanomalies: 1\n  rawGeometryUnlikeLayout: 1\n    the file: a raw dump of another geometry "
        "than a data disk's 160 tracks of 9 sectors of 512 bytes\n";
    // A disk header that fits the file, of a disk of 4,096 bytes followed by
    // headers of size 0: the disks add up to 4,096.
    const auto fittingHeader = [] {
        // The size and the first track's offset make a header that fits the file, so this alone
        // must not decide. The disks add up to 4096 and the file holds 737,280, and so the file is
        // taken for a dump.
        Bytes bytes(kRawDataDiskSize, 0);
        kit::putLe32(&bytes[0x1C], 4096);
        kit::putLe32(&bytes[0x20], 688);
        return bytes;
    };
    // One cylinder of a data disk and bytes inside it up to 327,680.
    const auto d88OfRawSize = [] {
        // Builds the disk twice: first without a tail to measure it, then with the tail that fills
        // it up. One cylinder takes 688 + 18 * 528 = 10,192 bytes, so the tail is 317,488. The
        // tail belongs to the disk, whose size therefore equals the file's, and the file reads as
        // D88.
        DataDisk layout;
        layout.cylinders = 1;
        D88Disk disk = makeDataDisk(layout);
        disk.tail = Bytes(327680 - buildD88Disk(disk).size(), 0x20);
        return buildD88Disk(disk);
    };
    const struct {
        const char* label;
        std::string name;
        Bytes bytes;
        std::string lines;  // from the format line on
    } cases[] = {
        {"256-byte sectors, 80 tracks", "disk.2d", Bytes(327680, 0xE5),
         "format: raw, 80 tracks of 16 sectors of 256 bytes\n" + unlikeData},
        {"256-byte sectors, 154 tracks", "disk.2hd", Bytes(1025024, 0),
         "format: raw, 154 tracks of 26 sectors of 256 bytes\n" + unlikeData},
        {"512-byte sectors, 154 tracks", "disk.dat", randomBytes(1182720, 5),
         "format: raw, 154 tracks of 15 sectors of 512 bytes\n" + unlikeData},
        {"the program disk under a D88 file's name", "prog.d88", editedProgramDisk().raw(),
         "format: raw, 154 tracks of 8 sectors of 1024 bytes\nlayout: program\nanomalies: none\n"},
        {"a data disk", "data.img", rawOfD88(buildD88({severalDisks()[0]}), 0), dataDiskLines},
        {"a data disk's size of zeros", "zero.img", Bytes(kRawDataDiskSize, 0), dataDiskLines},
        {"a disk header that fits, of disks that do not add up to the file", "fits.d88", fittingHeader(),
         dataDiskLines},
        {"a D88 file of a raw dump's size", "d88.2d", d88OfRawSize(),
         "format: D88, 1 disk\nlayout: data\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir("ardane");
        writeFile(dir / c.name, c.bytes);
        const RunResult r = ardane(dir, {"info", c.name});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Compares the beginning of the report, up to where the case's lines end. The D88 case
        // gives only the format and layout, and its map follows after that.
        const std::string head = format("image: %s\nsize: %zu bytes\n", c.name.c_str(), c.bytes.size()) + c.lines;
        EXPECT_EQ(r.out.substr(0, head.size()), head);
    }
}

// The first real raw dump of 256-byte sectors, which another project's
// tests read as a plain 2D image.
TEST(ArdaneInfo, ARealRawDumpOf256ByteSectors) {
    const fs::path image = kSharedImages.parent_path() / "real-images" / "hudisk-testimg.2d";
    if (!fs::is_regular_file(image))
        GTEST_SKIP() << "hudisk-testimg.2d is kept outside the repository, and is not in " << image.parent_path();
    ScratchDir dir("ardane");
    // Works on a copy in the scratch folder, so the kept image is only read and the report quotes
    // a short name.
    fs::copy_file(image, dir / "hudisk-testimg.2d");
    const RunResult info = ardane(dir, {"info", "hudisk-testimg.2d"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out, "image: hudisk-testimg.2d\nsize: 327680 bytes\nformat: raw, 80 tracks of 16 sectors of 256 "
                        "bytes\nlayout: data\nanomalies: 1\n  rawGeometryUnlikeLayout: 1\n    the file: a raw dump of "
                        "another geometry than a data disk's 160 tracks of 9 sectors of 512 bytes\n");
    const RunResult list = ardane(dir, {"list", "hudisk-testimg.2d", "--json"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // The dump is taken as one data disk without entries. Its geometry is not the layout's, so no
    // directory is read from it, and that is no error: the exit code stays 0.
    EXPECT_EQ(Json::parse(list.out)["disks"], Json::parse(R"([{"index": 0, "entries": []}])"));
}

// What is neither a D88 file nor a raw dump is no image for info, list and
// extract, whichever layout is asked for; nothing is written.
TEST(ArdaneDiskCommands, RefuseWhatIsNoDiskImage) {
    ScratchDir sample("sample");
    ASSERT_EQ(runProgram(kSamplegen, {"files"}, sample.path()).exitCode, 0);
    // A file of 20,000 zeros with a chosen disk size and chosen track offsets, so that each case
    // breaks a single rule of a fitting header. That length is no known dump's, so the file cannot
    // pass as one instead.
    const auto header = [](std::uint32_t diskSize, std::vector<std::pair<int, std::uint32_t>> offsets) {
        Bytes bytes(20000, 0);
        kit::putLe32(&bytes[0x1C], diskSize);
        for (const auto& [track, offset] : offsets) kit::putLe32(&bytes[0x20 + 4 * track], offset);
        return bytes;
    };
    const struct {
        const char* label;
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"a packed text", "OPENING.TXT", readFile(sample / "files" / "OPENING.TXT")},
        {"random bytes", "random.d88", randomBytes(348848, 7)},
        {"empty", "empty.d88", {}},
        {"shorter than a disk header", "short.d88", Bytes(687, 0)},
        {"a disk size of 0", "zero.d88", header(0, {})},
        {"a disk size below its header", "below.d88", header(600, {})},
        {"a disk size past the file", "past.d88", header(20001, {{0, 688}, {1, 30000}})},
        {"a track inside the header", "inside.d88", header(20000, {{0, 688}, {1, 262}})},
        {"the first track past the disk", "first.d88", header(10000, {{0, 10000}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Asking for a layout does not turn a file into an image, so the forms with --layout must
        // give the same message as those without. Each run gets a fresh folder, and extract must
        // not have left its output folder behind.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.name}, {"info", "--json", c.name}, {"list", c.name},
              {"list", c.name, "--layout", "data"}, {"list", c.name, "--layout", "program"},
              {"extract", c.name, "out"}, {"extract", c.name, "out", "--layout", "program"}}) {
            SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
            ScratchDir dir("ardane");
            writeFile(dir / c.name, c.bytes);
            const auto before = snapshot(dir.path());
            const RunResult r = ardane(dir, args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "ardane: error: " + c.name +
                                 " is not a disk image: neither a D88 file whose first disk header fits it, nor a raw "
                                 "dump of a known size\n");
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
}

// --- list ----------------------------------------------------------------------

// The whole sectors of an entry that a reader delivers from its start on,
// worked out from the file alone: each found by its ID and held whole by
// the file.
int readableSectors(const Bytes& image, int disk, const DataDiskFile& f) {
    // Counts from the entry's start up to the first sector that cannot be read whole and stops
    // there: good sectors after a gap do not count, as extract writes one unbroken beginning of
    // the file.
    int count = 0;
    for (int s = f.startSector; s <= f.endSector; ++s, ++count) {
        const std::size_t base = diskStart(image, disk);
        const int track = s / 9;
        // Must come before d88SectorData, which reads a header at the track's offset without
        // testing it. The damaged images hold an offset far outside the file, and this ends the
        // count there.
        if (kit::le32(&image[base + 0x20 + 4 * track]) > kit::le32(&image[base + 0x1C])) break;  // outside the disk
        const auto at = d88SectorData(image, disk, track, s % 9 + 1, 2);
        // The data size is the last field of the 16-byte header, two bytes before the data. A
        // sector counts only if the file holds its 512 bytes and its header claims at least that
        // many; a larger one is fine and is read for its first 512.
        if (!at || *at + 512 > image.size() || kit::le16(&image[*at - 2]) < 512) break;
    }
    return count;
}

// Goes over unsigned characters, since the Shift-JIS bytes are above 0x7F and a signed char would
// be widened to a negative number and print as eight digits.
std::string hex(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += format("%02x", c);
    return out;
}

// One expected row: `index` is the directory slot, `name` the text shown, `nameBytes` the four
// stored bytes with spaces at the end, and `file` the path extract writes, made fit for the host.
struct ListedData {
    int index;
    std::string name;
    std::string nameBytes;  // the 4 bytes
    std::string file;
    std::vector<int> overlaps;
};

// A row of list's table: the columns as a person reads them at 100
// columns; `nameColumns` the columns the name takes on a terminal (two for
// each kana).
std::string tableRow(const std::string& index, const std::string& name, std::size_t nameColumns, const std::string& range,
                     const std::string& first, const std::string& size, const std::string& readable,
                     const std::string& crc32) {
    // The name is padded by hand, because printf counts bytes: the two kana are 6 bytes but take 4
    // columns and need 12 spaces to fill 16. A longer name gets no padding and pushes the rest of
    // the row to the right.
    return format("  %5s  ", index.c_str()) + name + std::string(nameColumns < 16 ? 16 - nameColumns : 0, ' ') +
           format("  %-11s  %-22s  %9s  %8s  %s\n", range.c_str(), first.c_str(), size.c_str(), readable.c_str(),
                  crc32.c_str());
}

const std::string kDataHeader = "  entry  name              sectors      first sector                 size  readable  crc32\n";
const std::string kProgramHeader =
    "  entry  name              blocks       first sector                 size  readable  crc32\n";

// An image whose name tells no UTF-8 text: shown as it is in text, and
// refused, naming why, where JSON must hold it.
TEST(ArdaneDiskCommands, AnImageNameThatIsNotUtf8) {
    if (!kNamesMayBeAnyBytes) GTEST_SKIP() << "this host's file names are always text";
    ScratchDir dir("ardane");
    // The byte 0xFF does not occur in UTF-8, so this name cannot be taken for text in any reading.
    const std::string name = "\xff.d88";
    writeFile(dir / name, buildD88(severalDisks()));
    // JSON can hold only Unicode text, so the three commands that write the path into JSON have to
    // refuse it. The plain listing below has no such limit and must print the byte as it is.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"info", "--json", name}, "the image's path is not UTF-8"},
        {{"list", "--json", name}, "image.path is not UTF-8"},
        {{"extract", name, "out"}, name + ": its full path cannot be kept in the manifest as UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = ardane(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: " + c.error + "\n");
    }
    // The refusal has to come before extract makes its folder, since the path that cannot be kept
    // is known from the start.
    EXPECT_FALSE(fs::exists(dir / "out"));
    const RunResult text = ardane(dir, {"list", name});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.rfind("image " + name + ": ", 0), 0u);
}

TEST(ArdaneList, EveryEntryWithItsPlaceSizeAndHashes) {
    ScratchDir dir("ardane");
    const Bytes image = damagedTracks();
    writeFile(dir / "damaged.d88", image);
    const std::vector<D88Disk> disks = severalDisks();
    // The same entries as in severalDisks, written out with their slots, so that
    // `layouts[d][index]` finds the entry of a listed row. The two must be kept in step.
    const std::vector<std::vector<DataDiskFile>> layouts = {
        {file("ALFA", 10, 13), file(kTekiBytes, 14, 15), file("DATA", 16, 16), file("DATA", 17, 18), {},
         file("COM1", 19, 19), file("A/B", 20, 20), file("ZERO", 21, 20), file("NEG", 22, 20), file("OVR1", 30, 33),
         file("OVR2", 32, 35), file(kSoBytes, 40, 49)},
        {file("DATA", 10, 11), file("LAST", 100, 140)},
        {file("ONE", 1000, 1439)}};
    // Slot 4 is empty and has no row. The last name of each row shows how a file name is made: the
    // second DATA gets ~1, the C of a device name is written as %43 and the slash as %2F, and kana
    // are kept as UTF-8.
    const std::vector<std::vector<ListedData>> listed = {
        {{0, "ALFA", "ALFA", "disk00/ALFA", {}},
         {1, kTeki, kTekiBytes, "disk00/" + kTeki, {}},
         {2, "DATA", "DATA", "disk00/DATA", {}},
         {3, "DATA", "DATA", "disk00/DATA~1", {}},
         {5, "COM1", "COM1", "disk00/%43OM1", {}},
         {6, "A/B", "A/B ", "disk00/A%2FB", {}},
         {7, "ZERO", "ZERO", "disk00/ZERO", {}},
         {8, "NEG", "NEG ", "disk00/NEG", {}},
         {9, "OVR1", "OVR1", "disk00/OVR1", {10}},
         {10, "OVR2", "OVR2", "disk00/OVR2", {9}},
         {11, kSo, kSoBytes + "  ", "disk00/" + kSo, {}}},
        {{0, "DATA", "DATA", "disk01/DATA", {}}, {1, "LAST", "LAST", "disk01/LAST", {}}},
        {{0, "ONE", "ONE ", "disk02/ONE", {}}}};

    const ardane::Digests whole = digestsOf(image);
    Json expected;
    expected["image"] = {{"path", "damaged.d88"}, {"size", image.size()}, {"crc32", whole.crc32}, {"md5", whole.md5},
                         {"sha1", whole.sha1}};
    expected["layout"] = "data";
    expected["disks"] = Json::array();
    std::string text = format("image damaged.d88: %zu bytes, crc32 %s\nlayout data\n", image.size(), whole.crc32.c_str());
    std::string withHashes = format("image damaged.d88: %zu bytes, crc32 %s\n  md5 %s sha1 %s\nlayout data\n",
                                    image.size(), whole.crc32.c_str(), whole.md5.c_str(), whole.sha1.c_str());
    std::vector<int> readable;  // per entry, to hold against the layout's damage
    for (std::size_t d = 0; d < listed.size(); ++d) {
        Json entries = Json::array();
        const std::string diskLine =
            format("disk %zu: %zu entr%s\n", d, listed[d].size(), listed[d].size() == 1 ? "y" : "ies") + kDataHeader;
        text += diskLine;
        withHashes += diskLine;
        for (const ListedData& l : listed[d]) {
            const DataDiskFile& f = layouts[d][l.index];
            // The size comes from the directory alone and may be 0 or negative: 22 to 20 gives (20
            // - 22 + 1) * 512 = -512, and the listing shows that number as it is. Such an entry
            // has no readable sectors, and its digests are those of no bytes.
            const int size = (f.endSector - f.startSector + 1) * 512;
            const int sectors = size > 0 ? readableSectors(image, static_cast<int>(d), f) : 0;
            readable.push_back(sectors);
            // The digests cover the readable bytes only, the same that extract writes, so a
            // damaged entry can still be checked against its file.
            const ardane::Digests digests = digestsOf(sectorsOf(image, static_cast<int>(d), f.startSector, sectors));
            Json entry;
            entry["index"] = l.index;
            entry["name"] = l.name;
            entry["size"] = size;
            entry["readable"] = sectors * 512;
            entry["crc32"] = digests.crc32;
            entry["md5"] = digests.md5;
            entry["sha1"] = digests.sha1;
            entry["file"] = l.file;
            entry["overlaps"] = l.overlaps;
            entry["nameBytes"] = hex(l.nameBytes);
            entry["startSector"] = f.startSector;
            entry["endSector"] = f.endSector;
            entries.push_back(entry);
            // The name extract writes, the first sector as d88dir shows it.
            const std::string name = l.file.substr(7);
            // The columns are counted by hand for the two kana names, two for each character; for
            // the others bytes and columns are the same.
            const std::size_t columns = name == kTeki ? 4 : name == kSo ? 2 : name.size();
            const std::string row =
                tableRow(std::to_string(l.index), name, columns, format("%d-%d", f.startSector, f.endSector),
                         format("TRACK:%02x SECTOR:%02x", f.startSector / 9, f.startSector % 9 + 1), std::to_string(size),
                         std::to_string(sectors * 512), digests.crc32);
            std::string overlaps;
            for (const int o : l.overlaps) overlaps += (overlaps.empty() ? "         overlaps " : ",") + std::to_string(o);
            if (!overlaps.empty()) overlaps += "\n";
            text += row + overlaps;
            // With --hashes a line with the two longer digests comes between the row and its
            // overlaps. Nothing else of the table changes.
            withHashes += row + "         md5 " + digests.md5 + " sha1 " + digests.sha1 + "\n" + overlaps;
        }
        expected["disks"].push_back({{"index", d}, {"entries", entries}});
    }
    // The damage as it should show: ソ's file up to its missing logical 46,
    // LAST up to its track 12 outside the disk, ONE up to R 8 of its cut
    // last track (logical 1438).
    EXPECT_EQ(readable, (std::vector<int>{4, 2, 1, 2, 1, 1, 0, 0, 4, 4, 6, 2, 8, 438}));

    const RunResult json = ardane(dir, {"list", "damaged.d88", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, "");
    // Compared as text, so the order of the keys matters: the fields common to both layouts come
    // first, and those of the data disk's directory last.
    EXPECT_EQ(json.out, expected.dump(2) + "\n");
    const RunResult listing = ardane(dir, {"list", "damaged.d88"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, text);
    // No line may be wider than 100. Bytes are counted here, and a kana has more bytes than
    // columns, so the check is on the strict side.
    for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        EXPECT_LE(end - at, 100u) << text.substr(at, end - at);
    }
    const RunResult hashed = ardane(dir, {"list", "damaged.d88", "--hashes"});
    EXPECT_EQ(hashed.exitCode, 0) << hashed.err;
    EXPECT_EQ(hashed.err, "");
    EXPECT_EQ(hashed.out, withHashes);

    // extract keeps the same listing as its manifest, with the image's full
    // path, and writes the bytes it hashed.
    const RunResult extracted = ardane(dir, {"extract", "damaged.d88", "out"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    Json manifest = readJson(dir / "out" / "manifest.json");
    // The manifest keeps the full path, and its exact spelling depends on the host. It is
    // therefore checked to lead to the same file and then replaced, so that the rest can be
    // compared as a whole.
    EXPECT_TRUE(fs::equivalent(utf8Path(manifest["image"]["path"]), dir / "damaged.d88"));
    manifest["image"]["path"] = "damaged.d88";
    EXPECT_EQ(manifest, expected);
    std::vector<std::string> tree = {"disk00/", "disk01/", "disk02/", "manifest.json"};
    std::size_t k = 0;
    for (std::size_t d = 0; d < listed.size(); ++d) {
        for (const ListedData& l : listed[d]) {
            tree.push_back(l.file);
            // `readable` was filled in the same order of disks and rows as this loop, so one
            // running number pairs them. Entries without readable sectors are expected as empty
            // files.
            EXPECT_EQ(readFile(dir / "out" / utf8Path(l.file)),
                      sectorsOf(image, static_cast<int>(d), layouts[d][l.index].startSector, readable[k++]))
                << l.file;
        }
    }
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(listTree(dir / "out"), tree);
}

TEST(ArdaneList, TheProgramDisk) {
    ScratchDir dir("ardane");
    const ProgramDisk disk = programDisk();
    const Bytes image = programD88WithGaps();
    writeFile(dir / "gaps.d88", image);
    // `blockCount` is the byte in the directory, with 0 for 256 blocks, while `readable` is a true
    // count of blocks. Entry 2 of the disk is not in the list, as its start address is 0.
    struct Listed {
        int index;
        std::uint16_t start;
        int blockCount;
        int readable;  // blocks
        std::vector<int> overlaps;
    };
    // Entry 11 stops where track 4 is missing, 190 lies past the last track.
    const std::vector<Listed> entries = {{1, progAddress(2, 1), 8, 8, {13}},      {10, progAddress(1, 1, 3), 2, 2, {}},
                                         {11, progAddress(3, 8, 2), 4, 2, {}},   {12, progAddress(5, 1), 0, 256, {}},
                                         {13, progAddress(2, 2), 2, 2, {1}},      {190, progAddress(160, 1), 1, 0, {}},
                                         {194, progAddress(30, 5, 1), 3, 3, {}}};
    const ardane::Digests whole = digestsOf(image);
    std::string text =
        format("image gaps.d88: %zu bytes, crc32 %s\nlayout program\ndisk 0: 7 entries\n", image.size(), whole.crc32.c_str()) +
        kProgramHeader;
    Json listedEntries = Json::array();
    for (const Listed& l : entries) {
        const int blocks = l.blockCount == 0 ? 256 : l.blockCount;
        // The expected bytes come from the builder's own picture of the disk and not from the
        // image, which lacks tracks. For entry 190, with nothing readable, they are the digests of
        // no bytes.
        const ardane::Digests digests = digestsOf(disk.span(l.start, l.readable * 256u));
        const std::string name = format("file_%.2x.bin", l.index);
        // Blocks from the address on; the first one's track and sector, and
        // where it begins inside the sector.
        std::string first = format("TRACK:%02x SECTOR:%02x", l.start >> 5, ((l.start >> 2) & 7) + 1);
        if (l.start & 3) first += format("+%d", (l.start & 3) * 256);
        text += tableRow(std::to_string(l.index), name, name.size(), format("%d-%d", l.start, l.start + blocks - 1), first,
                         std::to_string(blocks * 256), std::to_string(l.readable * 256), digests.crc32);
        for (const int o : l.overlaps) text += "         overlaps " + std::to_string(o) + "\n";
        // The JSON keeps the directory's own count, 0 for entry 12, beside the size of 65,536
        // bytes worked out from it.
        listedEntries.push_back({{"index", l.index}, {"name", name}, {"size", blocks * 256}, {"readable", l.readable * 256},
                                 {"crc32", digests.crc32}, {"md5", digests.md5}, {"sha1", digests.sha1},
                                 {"file", "disk00/" + name}, {"overlaps", l.overlaps}, {"startAddress", l.start},
                                 {"blockCount", l.blockCount}});
    }
    const RunResult listing = ardane(dir, {"list", "gaps.d88"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.out, text);
    Json expected;
    expected["image"] = {{"path", "gaps.d88"}, {"size", image.size()}, {"crc32", whole.crc32}, {"md5", whole.md5},
                         {"sha1", whole.sha1}};
    expected["layout"] = "program";
    expected["disks"] = Json::array({{{"index", 0}, {"entries", listedEntries}}});
    const RunResult json = ardane(dir, {"list", "gaps.d88", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, expected.dump(2) + "\n");
}

// The bytes list hashes stay within extract's bound (four whole disks per
// disk header, or four times the image's size where that is more): the
// entries are taken in order, one that names the stretches of an earlier
// one costs nothing, and from the first whose bytes would pass the bound
// on, every entry is listed without hashes, which one line on standard
// error tells, with exit code 2 as d88dir's bound has.
TEST(ArdaneList, HashesNoMoreThanTheBound) {
    ScratchDir dir("ardane");
    DataDisk layout;
    // A0, A1 and A2 name the same stretch and are hashed once; the others each start a sector
    // later and count in full. The entries overlap on purpose, since a disk without overlaps could
    // not reach the bound.
    layout.files = {file("A0", 10, 1439), file("A1", 10, 1439), file("B", 11, 1439), file("C", 12, 1439),
                    file("D", 13, 1439),  file("E", 14, 1439),  file("A2", 10, 1439), file("F", 20, 20)};
    const Bytes image = buildD88({makeDataDisk(layout)});
    writeFile(dir / "runs.d88", image);
    // Four times the image, 4 * 761,008 = 3,044,032, is more than four times 737,280, so it is the
    // bound here. The two assertions below make sure that the entries still straddle it if the
    // builder's sizes change.
    const std::uint64_t bound = std::max<std::uint64_t>(4 * 737280, 4 * image.size());
    // A0 and A1 once, B, C and D: 2,925,568 bytes; E would pass the bound.
    ASSERT_LE((1430 + 1429 + 1428 + 1427) * 512u, bound);
    ASSERT_GT((1430 + 1429 + 1428 + 1427 + 1426) * 512u, bound);
    // Entries 0 to 4 have hashes, and E, entry 5, is the first to go without. A2 would cost
    // nothing and F only 512 bytes, yet both stand after E and get none either, which makes the
    // three entries of the message.
    constexpr std::size_t kHashed = 5;
    const std::string boundLine = format("ardane: bound of %llu bytes hashed reached: 3 entries from entry 5 of disk 0 on "
                                         "listed without hashes\n",
                                         static_cast<unsigned long long>(bound));

    const RunResult json = ardane(dir, {"list", "runs.d88", "--json"});
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_EQ(json.err, boundLine);
    const Json listing = Json::parse(json.out);
    EXPECT_EQ(listing["image"]["sha1"], sha1Of(image));
    const Json& entries = listing["disks"][0]["entries"];
    ASSERT_EQ(entries.size(), layout.files.size());
    std::string rows;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(k);
        const DataDiskFile& f = layout.files[k];
        const int sectors = f.endSector - f.startSector + 1;
        // What can be read is still reported for entries without hashes: the bound limits hashing
        // and not the listing.
        EXPECT_EQ(entries[k]["readable"], sectors * 512);
        const ardane::Digests digests = digestsOf(sectorsOf(image, 0, f.startSector, sectors));
        if (k < kHashed) {
            EXPECT_EQ(entries[k]["crc32"], digests.crc32);
            EXPECT_EQ(entries[k]["md5"], digests.md5);
            EXPECT_EQ(entries[k]["sha1"], digests.sha1);
        } else {
            // The keys stay and hold null, so a reader of the JSON can tell a hash left out from a
            // field that does not exist. In the table a dash takes the place.
            for (const char* key : {"crc32", "md5", "sha1"}) EXPECT_TRUE(entries[k][key].is_null()) << key;
        }
        rows += tableRow(std::to_string(k), f.name, f.name.size(), format("%d-%d", f.startSector, f.endSector),
                         format("TRACK:%02x SECTOR:%02x", f.startSector / 9, f.startSector % 9 + 1),
                         std::to_string(sectors * 512), std::to_string(sectors * 512), k < kHashed ? digests.crc32 : "-");
    }

    const RunResult text = ardane(dir, {"list", "runs.d88"});
    EXPECT_EQ(text.exitCode, 2);
    EXPECT_EQ(text.err, boundLine);
    // Picks the rows by their two leading spaces and leaves out the column heading and the lines
    // with overlaps, which this test is not about.
    std::string shown;  // the rows alone, without the overlaps under them
    for (std::size_t at = 0, end = 0; at < text.out.size(); at = end + 1) {
        end = text.out.find('\n', at);
        const std::string line = text.out.substr(at, end - at + 1);
        if (line.rfind("         overlaps ", 0) != 0 && line.rfind("  ", 0) == 0 && line != kDataHeader) shown += line;
    }
    EXPECT_EQ(shown, rows);

    // Within the bound, nothing is left out.
    layout.files.resize(kHashed);
    writeFile(dir / "fewer.d88", buildD88({makeDataDisk(layout)}));
    const RunResult fewer = ardane(dir, {"list", "fewer.d88"});
    EXPECT_EQ(fewer.exitCode, 0);
    EXPECT_EQ(fewer.err, "");
}

// An entry that overlaps many others: their slots under its row, runs of
// three or more as their ends, cut after a comma into lines of 100
// columns at most, and nothing lost.
TEST(ArdaneList, LongOverlapsStayWithinTheWidth) {
    ScratchDir dir("ardane");
    DataDisk layout;
    // Even slots on sectors 10 to 264 of their own, odd ones far off, and
    // slots 200 to 209 all on sector 300; the last over 10 to 300.
    for (int k = 0; k < 255; ++k) {
        // The last entry covers sectors 10 to 300. Even slots lie inside it at 10 + k, at most
        // 264; odd ones lie at 600 + k, outside; and slots 200 to 209 share sector 300, its last.
        // So the overlaps are the even slots and one unbroken group.
        const int sector = k >= 200 && k < 210 ? 300 : k % 2 == 0 ? 10 + k : 600 + k;
        layout.files.push_back(file("E" + std::to_string(k), sector, sector));
    }
    layout.files.push_back(file("ALL", 10, 300));
    writeFile(dir / "many.d88", buildD88({makeDataDisk(layout)}));
    const RunResult r = ardane(dir, {"list", "many.d88"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end = 0; at < r.out.size(); at = end + 1) {
        end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        EXPECT_LE(lines.back().size(), 100u) << lines.back();
    }
    // Gives the slots one by one in rising order. The slots 200 to 209 are followed by 210, an
    // even slot, so the listing should show one run from 200 to 210.
    std::vector<int> expected;
    for (int k = 0; k < 200; k += 2) expected.push_back(k);
    for (int k = 200; k < 210; ++k) expected.push_back(k);
    for (int k = 210; k < 255; k += 2) expected.push_back(k);
    // The start of the row is matched with the index in its column, so another entry's overlap
    // line that mentions 255 is not taken for it.
    const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("    255  ALL ", 0) == 0; });
    ASSERT_NE(row, lines.end());
    std::string items;  // the lines under the row, joined
    auto line = row + 1;
    ASSERT_NE(line, lines.end());
    ASSERT_EQ(line->rfind("         overlaps ", 0), 0u) << *line;
    // The label and its indent are 18 characters, and lines that continue the list are indented by
    // as many. Cutting 18 from each and joining them gives back one list, as breaks come right
    // after a comma.
    items = line->substr(18);
    for (++line; line != lines.end() && line->rfind(std::string(18, ' '), 0) == 0; ++line) items += line->substr(18);
    // `line` now stands after the last overlap line, so this asks for at least three of them;
    // otherwise the test would not have seen the list broken at all.
    EXPECT_GT(line - row, 3);
    std::vector<int> shown;
    for (std::size_t at = 0; at < items.size();) {
        // The last item has no comma after it; the smaller of npos and the length makes it end
        // with the text, and the next start then ends the loop.
        const std::size_t comma = std::min(items.find(',', at), items.size());
        const std::string item = items.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        // Two neighbours must be written as two numbers. A run is therefore expected to span at
        // least three slots, which is a difference of 2 or more between its ends.
        if (dash != std::string::npos) {
            EXPECT_GE(last - first, 2) << item;
        }
        for (int k = first; k <= last; ++k) shown.push_back(k);
        at = comma + 1;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_NE(items.find(",196,198,200-210,212,"), std::string::npos) << items;
}

TEST(ArdaneList, TheLayoutForced) {
    ScratchDir dir("ardane");
    // Two program disks in one file read as data disks, unless forced: the
    // program disk's reader reads the first.
    const ProgramDisk disk = editedProgramDisk();
    writeFile(dir / "two.d88", buildD88({disk.toD88Disk(), disk.toD88Disk()}));
    writeFile(dir / "data.d88", buildD88(severalDisks()));
    // Gives the layout chosen and the number of entries of each disk, which is enough to tell the
    // readings apart: two empty data disks, or one program disk with five entries.
    const auto layoutOf = [&](const std::vector<std::string>& args) {
        const RunResult r = ardane(dir, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Json listing = Json::parse(r.out);
        std::vector<std::size_t> entries;
        for (const Json& d : listing["disks"]) entries.push_back(d["entries"].size());
        return std::make_pair(listing["layout"].get<std::string>(), entries);
    };
    using Shape = std::pair<std::string, std::vector<std::size_t>>;
    EXPECT_EQ(layoutOf({"list", "two.d88", "--json"}), (Shape{"data", {0, 0}}));
    EXPECT_EQ(layoutOf({"list", "two.d88", "--json", "--layout", "data"}), (Shape{"data", {0, 0}}));
    EXPECT_EQ(layoutOf({"list", "two.d88", "--json", "--layout", "program"}), (Shape{"program", {5}}));
    EXPECT_EQ(layoutOf({"list", "data.d88", "--json", "--layout", "data"}), (Shape{"data", {11, 2, 1}}));
    // Track 0 of a data disk does have a sector 8, but it holds 512 bytes, against the 1024 of a
    // program disk's sector. The directory cannot be read whole, and list gives up rather than
    // show a part.
    const RunResult refused = ardane(dir, {"list", "data.d88", "--layout", "program"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ardane: error: the program disk's directory, track 0 sector 8, cannot be read in full\n");
}

// --- extract ----------------------------------------------------------------------

TEST(ArdaneExtract, IntoAnEmptyFolderThatExists) {
    ScratchDir dir("ardane");
    writeFile(dir / "disk.d88", buildD88(severalDisks()));
    fs::create_directory(dir / "out");
    const RunResult r = ardane(dir, {"extract", "disk.d88", "out"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "out: 14 files from 3 disks of disk.d88, and manifest.json\n");
    // Three disk folders, 14 files and the manifest: the sum would be higher if extract left
    // anything else in the folder.
    EXPECT_EQ(listTree(dir / "out").size(), 3u + 14u + 1u);

    // A separator at the end, as a shell's completion leaves it, names the
    // same folder, whether it is there or not.
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there);
        ScratchDir slash("ardane");
        writeFile(slash / "disk.d88", buildD88(severalDisks()));
        if (there) fs::create_directory(slash / "new");
        // The slash is gone from the name in the report. Left in, it would also spoil a name made
        // for a temporary folder beside the new one, which is what the list of neighbours below
        // looks for.
        const RunResult s = ardane(slash, {"extract", "disk.d88", "new/"});
        EXPECT_EQ(s.exitCode, 0) << s.err;
        EXPECT_EQ(s.out, "new: 14 files from 3 disks of disk.d88, and manifest.json\n");
        EXPECT_EQ(listTree(slash / "new"), listTree(dir / "out"));
        std::vector<std::string> beside;  // nothing beside it: no pending folder left
        for (const auto& entry : fs::directory_iterator(slash.path())) beside.push_back(entry.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"disk.d88", "new"}));
    }
}

TEST(ArdaneExtract, Refusals) {
    const auto none = [](const fs::path&) {};
    // `message` is a function, because some texts need the host's error wording, which is fetched
    // when the case is compared and not when the table is built.
    const struct {
        const char* label;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> args;
        std::function<std::string()> message;
    } cases[] = {
        {"a folder that is not empty",
         [](const fs::path& dir) {
             fs::create_directory(dir / "out");
             writeFile(dir / "out" / "keep.txt", toBytes("k"));
         },
         {"extract", "disk.d88", "out"}, [] { return std::string("out exists and is not empty"); }},
        {"a file in the folder's place", [](const fs::path& dir) { writeFile(dir / "out", toBytes("k")); },
         {"extract", "disk.d88", "out"}, [] { return std::string("out exists and is not a folder"); }},
        {"the current folder", none, {"extract", "disk.d88", "."},
         [] { return std::string(". names no folder that extract can make; give the new folder's name"); }},
        {"the folder above", none, {"extract", "disk.d88", "../"},
         [] { return std::string(".. names no folder that extract can make; give the new folder's name"); }},
        {"an image that is not there", none, {"extract", "none.d88", "out"},
         [] { return "none.d88: " + missingFileText("none.d88"); }},
        {"a folder whose parent is not there", none, {"extract", "disk.d88", "no/out"},
         [] {
             // Fails in the same way as the command should, by making a folder below one that is
             // missing, to learn the host's text. The name is relative to the test's working
             // directory and must not exist there.
             EXPECT_FALSE(host::createFolder("no-such-folder/x"));
             return "cannot create a folder beside no/out: " + host::systemErrorText(host::lastSystemError());
         }},
        {"a name too long for a folder", none, {"extract", "disk.d88", std::string(256, 'x')},
         [] {
             // A name of 256 bytes is one more than the 255 common file systems allow. The host's
             // refusal is taken from the same attempt made here.
             EXPECT_FALSE(host::createFolder(std::string(256, 'x').c_str()));
             return "cannot create " + std::string(256, 'x') + ": " + host::systemErrorText(host::lastSystemError());
         }},
        {"an image whose entries claim more than its disks hold",
         [](const fs::path& dir) {
             DataDisk layout;
             // Fills all 256 slots of the directory with entries over the whole data area.
             // Together they claim 256 * 1430 * 512 = 187,432,960 bytes from an image of 761,008,
             // and the refusal must come before the first of them is written.
             for (int k = 0; k < 256; ++k) layout.files.push_back({"BIG" + std::to_string(k % 10), 10, 1439, {}});
             writeFile(dir / "big.d88", buildD88({makeDataDisk(layout)}));
         },
         {"extract", "big.d88", "out"},
         // 256 entries of 1,430 sectors; the bound is four times the image.
         [] {
             return format("the entries of big.d88 name %d bytes, more than its disks can hold (%lld); nothing was "
                           "extracted",
                           256 * 1430 * 512, 4 * kDataDiskSize);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir("ardane");
        writeFile(dir / "disk.d88", buildD88(severalDisks()));
        c.prepare(dir.path());
        // Taken after the preparation, so a folder or file the case put in the way belongs to what
        // must be left alone, such as keep.txt in the folder that is not empty.
        const auto before = snapshot(dir.path());
        const RunResult r = ardane(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: " + c.message() + "\n");
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A link at DIR is refused before any work, whether it leads to a folder,
// to an empty one or nowhere: extract makes a folder of its own there.
TEST(ArdaneExtract, RefusesALinkAtDir) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "this host cannot make symbolic links";
    // Each case makes `out` a link with another kind of target. The refusal is the same for all:
    // even an empty folder behind a link is not accepted, though a real one of that name would be.
    const struct {
        const char* label;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"to nowhere", [](const fs::path& dir) { fs::create_symlink("nowhere", dir / "out"); }},
        {"to an empty folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "empty");
             fs::create_directory_symlink("empty", dir / "out");
         }},
        {"to an image", [](const fs::path& dir) { fs::create_symlink("disk.d88", dir / "out"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir("ardane");
        writeFile(dir / "disk.d88", buildD88(severalDisks()));
        c.make(dir.path());
        // The names in the folder, and where the link leads.
        const auto names = [&] {
            // Compares the names and the link's own target, so a link replaced by a folder or led
            // elsewhere shows, even where the list of names stays the same.
            std::vector<std::string> found;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                found.push_back(entry.path().filename().string());
            std::sort(found.begin(), found.end());
            return std::make_pair(found, fs::read_symlink(dir / "out"));
        };
        const auto before = names();
        // The slash at the end matters: on POSIX systems a path that ends in one is resolved
        // through the link, so looking at the name as typed would see the target. The message
        // names `out` without it.
        const RunResult r = ardane(dir, {"extract", "disk.d88", "out/"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: out is a link; give the name of a new or empty folder\n");
        EXPECT_EQ(names(), before);
        if (fs::is_directory(dir / "empty")) {
            EXPECT_TRUE(fs::is_empty(dir / "empty"));
        }
    }
}

// DIR may have the longest name a folder can have: the folder filled
// first beside it has a short name of its own.
TEST(ArdaneExtract, IntoAFolderOfTheLongestName) {
    if (host::hostConventions().deviceNames)
        GTEST_SKIP() << "a path on Windows is at most 260 bytes as a whole, so no 255-byte name fits below the "
                        "scratch folder";
    ScratchDir dir("ardane");
    writeFile(dir / "disk.d88", buildD88(severalDisks()));
    // 255 bytes is the longest single name on the usual file systems. A temporary folder named
    // after it with anything added would be too long to create.
    const std::string name(255, 'n');
    const RunResult r = ardane(dir, {"extract", "disk.d88", name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, name + ": 14 files from 3 disks of disk.d88, and manifest.json\n");
    std::vector<std::string> beside;  // no pending folder left
    for (const auto& entry : fs::directory_iterator(dir.path())) beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"disk.d88", name}));
    EXPECT_EQ(listTree(dir / name).size(), 3u + 14u + 1u);
}

// --layout chooses the layout the manifest keeps, and rebuild reads the
// image in it.
TEST(ArdaneExtract, TheLayoutForced) {
    // Two program disks in one file are read as data disks by default and then hold no entries.
    // Forcing the other layout finds the first disk's five, so the printed counts show which
    // layout was used.
    ScratchDir dir("ardane");
    const ProgramDisk disk = editedProgramDisk();
    const Bytes two = buildD88({disk.toD88Disk(), disk.toD88Disk()});
    writeFile(dir / "two.d88", two);
    const RunResult data = ardane(dir, {"extract", "two.d88", "data"});
    EXPECT_EQ(data.exitCode, 0) << data.err;
    EXPECT_EQ(data.out, "data: 0 files from 2 disks of two.d88, and manifest.json\n");
    const RunResult program = ardane(dir, {"extract", "--layout", "program", "two.d88", "program"});
    EXPECT_EQ(program.exitCode, 0) << program.err;
    EXPECT_EQ(program.out, "program: 5 files from 1 disk of two.d88, and manifest.json\n");
    EXPECT_EQ(readJson(dir / "program" / "manifest.json")["layout"], "program");
    const RunResult listed = ardane(dir, {"list", "two.d88", "--json", "--layout", "program"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    Json manifest = readJson(dir / "program" / "manifest.json");
    Json listing = Json::parse(listed.out);
    // The paths are left out of the comparison, as list keeps the name it was given and the
    // manifest the full path. The rest must be equal.
    manifest["image"].erase("path");
    listing["image"].erase("path");
    EXPECT_EQ(manifest, listing);
    // rebuild has no --layout option: it takes the layout from the manifest. The second disk is in
    // neither the manifest nor the folder, and it must still come through unchanged.
    const RunResult rebuilt = ardane(dir, {"rebuild", "program", "-o", "new.d88"});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.out, "new.d88: 0 of 5 files written back\n");
    EXPECT_EQ(readFile(dir / "new.d88"), two);

    // Data disks read as the program disk have no directory there.
    writeFile(dir / "data.d88", buildD88(severalDisks()));
    const auto before = snapshot(dir.path());
    const RunResult refused = ardane(dir, {"extract", "data.d88", "none", "--layout", "program"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ardane: error: the program disk's directory, track 0 sector 8, cannot be read in full\n");
    EXPECT_EQ(snapshot(dir.path()), before);
}

// IMAGE and DIR given the other way round: the usage line, not the
// folder's fault; nothing is written.
TEST(ArdaneExtract, TellsImageAndDirSwapped) {
    const std::string swapped = "ardane: error: datadisks.d88 is a disk image and d is not: IMAGE comes first\n"
                                "usage: ardane extract IMAGE DIR [--layout data|program]\n";
    // In each case the file that is an image stands where DIR belongs. The hint is given when the
    // first argument is no image, whether it is missing, a folder or some other file, and with
    // code 2, since the arguments are at fault.
    const struct {
        const char* label;
        std::function<void(const fs::path&)> prepare;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a new folder's name first", [](const fs::path&) {}, 2, swapped},
        {"an empty folder first", [](const fs::path& dir) { fs::create_directory(dir / "d"); }, 2, swapped},
        {"a file that is no image first", [](const fs::path& dir) { writeFile(dir / "d", toBytes("notes")); }, 2,
         swapped},
        // Both images: no swap to tell, DIR is a file.
        {"another image first", [](const fs::path& dir) { writeFile(dir / "d", buildD88(severalDisks())); }, 1,
         "ardane: error: datadisks.d88 exists and is not a folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir("ardane");
        writeFile(dir / "datadisks.d88", buildD88(severalDisks()));
        c.prepare(dir.path());
        const auto before = snapshot(dir.path());
        // The arguments are in the wrong order on purpose. The second names an existing image,
        // which must not be touched, and that the snapshot shows.
        const RunResult r = ardane(dir, {"extract", "d", "datadisks.d88"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // A DIR that is a file but no image is the folder's fault as before.
    ScratchDir dir("ardane");
    writeFile(dir / "notes.txt", toBytes("notes"));
    const RunResult r = ardane(dir, {"extract", "none.d88", "notes.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ardane: error: notes.txt exists and is not a folder\n");
}

// --- The command line ------------------------------------------------------------

TEST(ArdaneDiskCommands, UsageErrors) {
    // The files named here do not exist in the scratch folder, so these messages show that the
    // command line is judged in full before any file is opened; otherwise a missing image would be
    // told instead.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"info"}, "IMAGE is required"},
        {{"info", "a.d88", "b.d88"}, "the following argument was not expected: b.d88"},
        {{"info", "--bogus", "a.d88"}, "unknown option '--bogus' (ardane info --help lists them)"},
        {{"list"}, "IMAGE is required"},
        {{"list", "a.d88", "--layout", "tape"}, "--layout: tape not in {data,program}"},
        {{"list", "a.d88", "--layout"}, "--layout is given no value"},
        {{"list", "--layout=data", "--jsn", "a.d88"}, "unknown option '--jsn' (ardane list --help lists them)"},
        {{"extract", "a.d88"}, "DIR is required"},
        {{"extract"}, "IMAGE is required"},
        {{"extract", "--help-me"}, "unknown option '--help-me' (ardane extract --help lists them)"},
        {{"extarct", "a.d88", "out"}, "unknown subcommand 'extarct'; did you mean 'extract'?"},
        {{"extract", "a.d88", ""}, "DIR is empty; give the new folder's name"},
        {{"extract", "", "out"}, "IMAGE is empty; give the image's name"},
        {{"extract", "a.d88", "out", "--layout", "tape"}, "--layout: tape not in {data,program}"},
        {{"info", ""}, "IMAGE is empty; give the image's name"},
        {{"list", "", "--layout", "data"}, "IMAGE is empty; give the image's name"},
        {{"rebuild", "out"}, "--output is required"},
        {{"rebuild", "out", "new.d88"}, "--output is required"},
        {{"rebuild", "-o", "new.d88"}, "DIR is required"},
        {{"rebuild", "out", "-o"}, "-o is given no value"},
    };
    // Found by the first argument of a case, so a case for another command needs a row here, or
    // `at` throws. The misspelled command has a row of its own with the general usage line, since
    // no command was recognised.
    const std::map<std::string, std::string> usages = {
        {"info", "ardane info IMAGE [--sectors] [--json]"},
        {"list", "ardane list IMAGE [--hashes] [--json] [--layout data|program]"},
        {"extract", "ardane extract IMAGE DIR [--layout data|program]"},
        {"extarct", "ardane SUBCOMMAND [OPTIONS] [ARGUMENTS]"},
        {"rebuild", "ardane rebuild DIR -o NEW [--relocate] [--image PATH]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        ScratchDir dir("ardane");
        const RunResult r = ardane(dir, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: " + c.message + "\nusage: " + usages.at(c.args[0]) + "\n");
        // A command line that is refused must not leave a file or folder behind, not even for the
        // cases that name an output.
        EXPECT_TRUE(listTree(dir.path()).empty());
    }
}

TEST(ArdaneDiskCommands, HelpForEach) {
    // The whole help text of each command, compared byte for byte, so a changed description,
    // default or column width has to be changed here too. It goes to standard output with exit
    // code 0, since help was asked for, while the usage lines after an error go to standard error.
    const struct {
        const char* command;
        std::string text;
    } cases[] = {
        {"info",
         "Show IMAGE's structure: disks, a map of their tracks and the anomalies found\n"
         "Usage: ardane info [OPTIONS] IMAGE\n\nPositionals:\n"
         "  IMAGE TEXT REQUIRED         a D88 image or a raw sector dump\n\nOptions:\n"
         "  -h,--help                   Print this help message and exit\n"
         "  --json                      as JSON, with every field of every sector header\n"
         "  --sectors                   with each track's sector headers\n\n"},
        {"list",
         "List every directory entry of IMAGE with where it lies, its size and its hashes\n"
         "Usage: ardane list [OPTIONS] IMAGE\n\nPositionals:\n"
         "  IMAGE TEXT REQUIRED         a D88 image or a raw sector dump\n\nOptions:\n"
         "  -h,--help                   Print this help message and exit\n"
         "  --json                      as JSON, in the shape of extract's manifest\n"
         "  --hashes                    MD5 and SHA-1 too, under each entry\n"
         "  --layout TEXT:{data,program}\n"
         "                              data or program (default: recognised from IMAGE)\n\n"},
        {"extract",
         "Write every entry's readable bytes into DIR, a folder per disk, with DIR/manifest.json\n"
         "Usage: ardane extract [OPTIONS] IMAGE DIR\n\nPositionals:\n"
         "  IMAGE TEXT REQUIRED         a D88 image or a raw sector dump\n"
         "  DIR TEXT REQUIRED           a new or empty folder\n\nOptions:\n"
         "  -h,--help                   Print this help message and exit\n"
         "  --layout TEXT:{data,program}\n"
         "                              data or program (default: recognised from IMAGE)\n\n"},
        {"rebuild",
         "Make NEW from the image DIR's manifest names, with every changed file written back\n"
         "Usage: ardane rebuild [OPTIONS] DIR\n\nPositionals:\n"
         "  DIR TEXT REQUIRED           a folder extract made\n\nOptions:\n"
         "  -h,--help                   Print this help message and exit\n"
         "  -o,--output TEXT REQUIRED   the new image\n"
         "  --image PATH                the source image, where the manifest's path no longer names it\n"
         "  --relocate                  move a data-disk file that outgrew its sectors to free ones\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ScratchDir dir("ardane");
        // Help works without the arguments that are otherwise required, so --help has to be dealt
        // with before they are found missing.
        const RunResult r = ardane(dir, {c.command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.text);
    }
}

}  // namespace
