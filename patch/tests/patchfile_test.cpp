// The file-level patch's container: the model written and read back byte
// for byte, the header's storage and version, hostile bodies.
#include <gtest/gtest.h>

#include <string>

#include "editcases.h"
#include "filedelta.h"
#include "patchfile.h"
#include "testcrc32.h"

namespace {

using patchtest::Bytes;

const patch::Crc32 kCrc = [](std::span<const std::uint8_t> b) { return patchtest::crc32(b); };

// Steps of 13, wrapping at 256, give bytes that differ from each other: seed 3 begins 3, 16, 29. A
// digest written in another order or swapped with one of another seed therefore shows.
patch::Sha1 digestOf(std::uint8_t seed) {
    patch::Sha1 d{};
    for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<std::uint8_t>(seed + 13 * k);
    return d;
}

// Sizes, CRC32s and delta come from the same two byte strings, because writeBody refuses a record
// whose delta declares another edited size. The digest is a filler and not the SHA-1 of
// `original`.
patch::FileRecord recordOf(const Bytes& original, const Bytes& edited, patch::Place before, patch::Place after) {
    patch::FileRecord f;
    f.disk = 1;
    f.entry = 7;
    // A zero byte within the name and 0xFF after it: the name survives only if it is stored by its
    // length and not as terminated or checked text.
    f.name = {0x83, 0x51, 'A', 'B', 0x00, 0xFF};
    f.before = before;
    f.after = after;
    f.original = {original.size(), patchtest::crc32(original), digestOf(3)};
    f.editedSize = edited.size();
    f.editedCrc32 = patchtest::crc32(edited);
    f.delta = *patch::encodeFileDelta(original, edited).value;
    return f;
}

// Other tests depend on the order of these records: the first has data places, the second program
// places, and the third is empty in name and contents.
patch::FilePatch sampleModel() {
    patch::FilePatch m;
    // The dash takes three bytes in UTF-8, so the stored length has to count bytes and not
    // characters.
    m.title = "Fan translation \xe2\x80\x94 v1";
    m.notes = "Line one.\nLine two.";
    m.originalImage = {1261568, 0x12345678, digestOf(1)};
    m.editedImage = {1261568 + 512, 0x9abcdef0, digestOf(2)};
    const Bytes a = patchtest::imageLike(3000, 1);
    const Bytes b = patchtest::applyEdits(a, {{100, 10, {1, 2, 3}}, {2000, 0, Bytes(600, 0x41)}});
    m.files.push_back(recordOf(a, b, patch::DataPlace{10, 15, 3072}, patch::DataPlace{40, 46, 3584}));
    // The same pair the other way round, giving a delta that shortens the file.
    m.files.push_back(recordOf(b, a, patch::ProgramPlace{0x0123, 0}, patch::ProgramPlace{0x0200, 12}));
    m.files.push_back(recordOf({}, {}, patch::DataPlace{}, patch::DataPlace{}));
    m.files.back().name.clear();
    return m;
}

Bytes written(const patch::FilePatch& m) {
    auto r = patch::writePatch(m, kCrc);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.value : Bytes{};
}

TEST(PatchFile, ReadsBackAsWritten) {
    const patch::FilePatch m = sampleModel();
    const Bytes bytes = written(m);
    EXPECT_EQ(patch::patchKind(bytes), patch::PatchKind::FilePatch);
    const auto read = patch::readPatch(bytes, kCrc);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, m);
    // Writing the model that was read must give the same bytes, which also catches a field that
    // reader and comparison both pass over.
    EXPECT_EQ(written(*read.value), bytes);
    // The empty model shows the fixed parts: the header, 4 bytes each for the lengths of title and
    // notes, two image stamps of 8 + 4 + 20 = 32 bytes, and a 4-byte record count.
    EXPECT_EQ(written(patch::FilePatch{}).size(), patch::kHeaderSize + 4 + 4 + 2 * 32 + 4);
}

// The bytes are spelled out by hand, since a writer and reader sharing one mistake would still
// pass a round trip.
TEST(PatchFile, LaysOutTheBodyAsTheFieldTablesSay) {
    patch::FilePatch m;
    m.title = "T";
    // The bytes within each wide field differ, so a reversed or shifted field cannot match by
    // chance.
    m.originalImage = {0x0102030405060708ull, 0xA1A2A3A4, digestOf(0x10)};
    m.editedImage = {9, 0xB1B2B3B4, digestOf(0x20)};
    patch::FileRecord f;
    f.disk = 0x0201;
    f.entry = 0x0403;
    f.name = {'N', 'M'};
    f.before = patch::ProgramPlace{0x0605, 0x07};
    f.after = patch::ProgramPlace{0x0908, 0x0A};
    f.original = {3, 0xC1C2C3C4, digestOf(0x30)};
    f.editedSize = 3;
    f.editedCrc32 = 0xD1D2D3D4;
    f.delta = {0x83, 0x88};  // size 3; SourceRead of 3
    m.files.push_back(f);
    // Title length 1 and its text, notes length 0, then the image's size in 8 bytes and its CRC32
    // in 4, all low byte first.
    Bytes expected = {1, 0, 0, 0, 'T', 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0xA4, 0xA3, 0xA2, 0xA1};
    const auto digest = [&](std::uint8_t seed) {
        const patch::Sha1 d = digestOf(seed);
        expected.insert(expected.end(), d.begin(), d.end());
    };
    digest(0x10);
    expected.insert(expected.end(), {9, 0, 0, 0, 0, 0, 0, 0, 0xB4, 0xB3, 0xB2, 0xB1});
    digest(0x20);
    // One record: disk 0x0201 as 01 02, entry 0x0403 as 03 04, the name's length in one byte, then
    // layout 1, whose two places take 3 bytes each.
    expected.insert(expected.end(), {1, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 2, 'N', 'M', 1, 0x05, 0x06, 0x07, 0x08, 0x09,
                                     0x0A, 3, 0, 0, 0, 0, 0, 0, 0, 0xC4, 0xC3, 0xC2, 0xC1});
    digest(0x30);
    // The edited size in 8 bytes, its CRC32, and the delta behind a 4-byte length of 2.
    expected.insert(expected.end(), {3, 0, 0, 0, 0, 0, 0, 0, 0xD4, 0xD3, 0xD2, 0xD1, 2, 0, 0, 0, 0x83, 0x88});
    const auto body = patch::writeBody(m);
    ASSERT_TRUE(body.ok()) << body.error;
    EXPECT_EQ(*body.value, expected);
    // Reads the hand-written bytes, not the writer's output, so the reader is held to the layout
    // by itself.
    const auto read = patch::readBody(expected);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, m);
}

TEST(PatchFile, HeaderSaysHowTheBodyIsStored) {
    const Bytes body = *patch::writeBody(sampleModel()).value;
    // Size and CRC32 are those of the plain body even when the storage is zlib, so they can be
    // checked once it is inflated.
    const Bytes header = patch::writeHeader(
        {patch::kPatchVersion, patch::Storage::Zlib, static_cast<std::uint32_t>(body.size()), patchtest::crc32(body)});
    ASSERT_EQ(header.size(), patch::kHeaderSize);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 6), (Bytes{'A', 'R', 'D', 'P', 1, 1}));
    // The body's size sits at bytes 6 to 9, low byte first. The shifts are done in int, hence the
    // cast on the other side.
    EXPECT_EQ(header[6] | header[7] << 8 | header[8] << 16 | header[9] << 24, static_cast<int>(body.size()));
    const auto read = patch::readHeader(header);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value->storage, patch::Storage::Zlib);
    EXPECT_EQ(read.value->bodySize, body.size());
    EXPECT_EQ(read.value->bodyCrc32, patchtest::crc32(body));
    // The header alone is passed: the storage must be reported before the absent body is taken for
    // a truncation.
    EXPECT_EQ(patch::readPatch(header, kCrc).error, "patch body is a zlib stream: inflate it first");
    EXPECT_EQ(patch::patchKind(Bytes{'B', 'P', 'S', '1', 0}), patch::PatchKind::Bps);
    // Three bytes cannot hold the four-byte magic, and must give Unknown without a read past the
    // end.
    EXPECT_EQ(patch::patchKind(Bytes{'A', 'R', 'D'}), patch::PatchKind::Unknown);
}

TEST(PatchFile, RefusesModelsItCannotWrite) {
    patch::FilePatch m = sampleModel();
    // The first record's place before is a DataPlace, and a record stores a single layout byte for
    // both of its places.
    m.files[0].after = patch::ProgramPlace{};
    EXPECT_EQ(patch::writeBody(m).error, "file record 0: the places before and after differ in layout");
    m = sampleModel();
    // The name's length is one byte, so 255 is the most it can say and 256 would be written as 0.
    m.files[1].name.assign(256, 'n');
    EXPECT_EQ(patch::writeBody(m).error, "file record 1: a name of more than 255 bytes");
    m = sampleModel();
    // The third record's delta was made from empty files and declares 0.
    m.files[2].editedSize = 1;
    EXPECT_EQ(patch::writeBody(m).error, "file record 2: the delta does not declare the edited size");
}

// A plain patch of `body`, its header's size and CRC32 true.
Bytes framed(const Bytes& body, std::uint8_t version = patch::kPatchVersion) {
    // With size and CRC32 true for whatever body is given, a refusal has to come from the body's
    // content or the version.
    Bytes out = patch::writeHeader(
        {version, patch::Storage::Plain, static_cast<std::uint32_t>(body.size()), patchtest::crc32(body)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(PatchFile, RefusesHostilePatches) {
    const Bytes good = written(sampleModel());
    const Bytes body(good.begin() + patch::kHeaderSize, good.end());
    // The file count at its offset: two texts, two stamps before it.
    const std::size_t countAt = 4 + sampleModel().title.size() + 4 + sampleModel().notes.size() + 64;
    const std::size_t firstRecord = countAt + 4;
    // Past disk, entry, the name's length byte and the name. After the layout byte the first
    // record has two data places of 8 bytes and a 32-byte stamp, which is how
    // delta_size_unlike_record reaches the edited size.
    const std::size_t layoutAt = firstRecord + 2 + 2 + 1 + sampleModel().files[0].name.size();
    struct Case {
        const char* name;
        Bytes patch;
        std::string error;
    };
    // Changes one byte of the body and frames it again, so the body's reader sees the change
    // instead of the CRC32 check stopping it.
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = body;
        b[at] = value;
        return framed(b);
    };
    Bytes badCrc = good;
    // This is the top byte of the title's length, under the old header. The CRC32 message is
    // expected, so the checksum has to be compared before any length in the body is believed.
    badCrc[patch::kHeaderSize + 3] ^= 0x40;
    // Setting the count's third byte to 0x10 turns 3 into 0x100003 = 1048579. The divisor 61 is
    // the least a record takes: 2 + 2 + 1 for disk, entry and name length, 1 + 6 for program
    // places, 32 + 8 + 4 for the stamps, 4 for the delta's length and one byte of delta.
    const std::vector<Case> cases = {
        {"not_a_patch", {'B', 'P', 'S', '1', 1, 2, 3}, "not a file-level patch (no \"ARDP\" at its start)"},
        {"header_cut", Bytes(good.begin(), good.begin() + 9), "patch truncated in its header"},
        {"unknown_version", framed(body, 2), "patch version 2 is not known (this reads version 1)"},
        {"unknown_storage",
         [&] {
             Bytes b = good;
             // Byte 5 holds the storage, after the four of the magic and the version.
             b[5] = 7;
             return b;
         }(),
         "patch body stored in an unknown way (7)"},
        {"body_cut", Bytes(good.begin(), good.end() - 1), "patch truncated"},
        {"body_longer",
         [&] {
             Bytes b = good;
             // The header still gives the old size, so the extra byte lies outside the body.
             b.push_back(0);
             return b;
         }(),
         "bytes after the patch body"},
        {"bad_crc", badCrc,
         "patch CRC32 expected " + patch::crcText(patchtest::crc32(body)) + ", found " +
             patch::crcText(patchtest::crc32(Bytes(badCrc.begin() + patch::kHeaderSize, badCrc.end())))},
        {"title_claims_gigabytes", changed(3, 0x7f), "patch truncated in the title"},
        {"count_claims_millions", changed(countAt + 2, 0x10),
         "patch truncated: 1048579 file records claimed, room for " + std::to_string((body.size() - firstRecord) / 61)},
        {"unknown_layout", changed(layoutAt, 2), "file record 0: unknown layout 2"},
        {"delta_size_unlike_record", changed(layoutAt + 1 + 8 + 8 + 32, 0x55),
         "file record 0: its delta does not declare its edited size"},
        {"trailing_bytes",
         [&] {
             Bytes b = body;
             // Here the header counts the extra byte as body, and only the reader of the records
             // can find it left over.
             b.push_back(0);
             return framed(b);
         }(),
         "bytes after the last file record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = patch::readPatch(c.patch, kCrc);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error, c.error);
    }
    // Every shorter body, framed as if whole, is refused by the body's reader.
    for (std::size_t n = 0; n < body.size(); ++n)
        EXPECT_FALSE(patch::readPatch(framed(Bytes(body.begin(), body.begin() + n)), kCrc).ok()) << n;
}

}  // namespace
