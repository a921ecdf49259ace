// The listing and its JSON: the shape written byte for byte, listings of
// both layouts there and back, the largest listing within the reader's
// bound, and damaged or hostile listings refused with one message each.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "listing.h"

using namespace ardane;
using Json = nlohmann::ordered_json;

namespace {

// Digests given by dataEntry to entries with nothing readable. The listing code sees digests as
// texts of 8, 32 and 40 lowercase hexadecimal digits.
const Digests kEmpty{"00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"};
// One set of digests serves the images and entries of quite different sizes. The tests can do this
// because writeListing and readListing check the form of a digest and have no contents to compare
// it with.
const Digests kAbc{"352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"};

// Builds a data-disk entry that agrees with itself, so that a test can break one thing at a time.
// The size is worked out from the sectors, while readable and the overlaps are taken as given and
// must be chosen to fit them.
ListedEntry dataEntry(int index, std::string name, std::array<std::uint8_t, 4> bytes, std::uint16_t start,
                      std::uint16_t end, std::uint32_t readable, std::string file, std::vector<int> overlaps = {}) {
    ListedEntry e;
    e.index = index;
    e.name = std::move(name);
    // Both ends count, so sectors 10 to 25 give 16 * 512 = 8192. The 16-bit operands are promoted
    // to int, so an end before the start doesn't wrap: 40 to 39 gives 0 and 40 to 38 gives -512, a
    // size the listing must be able to carry.
    e.size = (end - start + 1) * 512;
    e.readable = readable;
    // The digests follow the readable bytes, not the size: PROG on disk 1 has a size of 512 but
    // nothing readable, and so gets kEmpty.
    e.digests = readable ? kAbc : kEmpty;
    e.file = std::move(file);
    e.overlaps = std::move(overlaps);
    // The fields hold what belongs to one layout alone; their kind must match the listing's
    // layout, or writeListing refuses the entry.
    e.fields = DataFields{bytes, start, end};
    return e;
}

// The data-disk listing that most tests start from. The expected messages depend on its exact
// values and positions, so a change here means going through hostileCases and the line and column
// numbers in TextThatIsNoListing as well.
Listing dataListing() {
    Listing listing;
    listing.image = {"games/ア.d88", 1476288, kAbc};
    listing.layout = Layout::Data;
    // Entry indices have gaps (0, 2, 5, 6), so an entry's place in the list differs from its
    // index. Entries 0 and 2 name each other as overlaps because sector 20 lies within 10 to 25.
    // EMPT has size 0 and NEG a negative one, and disk 2 is left empty for the cases that fill it.
    listing.disks = {
        {0,
         {dataEntry(0, "PROG", {'P', 'R', 'O', 'G'}, 10, 25, 8192, "disk00/PROG", {2}),
          dataEntry(2, "テキ", {0x83, 0x65, 0x83, 0x4C}, 20, 20, 512, "disk00/テキ", {0}),
          dataEntry(5, "EMPT", {'E', 'M', 'P', 'T'}, 40, 39, 0, "disk00/EMPT"),
          dataEntry(6, "NEG", {'N', 'E', 'G', ' '}, 40, 38, 0, "disk00/NEG")}},
        {1, {dataEntry(0, "PROG", {'P', 'R', 'O', 'G'}, 10, 10, 0, "disk01/PROG")}},
        {2, {}},
    };
    return listing;
}

// The program-disk counterpart of dataListing: a single disk with index 0, and two entries whose
// indices, 1 and 190, are among those progdisk extracts. Other disks or indices would be refused
// before the rule a test is after.
Listing programListing() {
    Listing listing;
    listing.image = {"/abs/PROGRAM.dsk", 1261568, kAbc};
    listing.layout = Layout::Program;
    ListedEntry a;
    a.index = 1;
    a.name = "file_01.bin";
    a.size = 65536;
    a.readable = 65536;
    a.digests = kAbc;
    a.file = "disk00/file_01.bin";
    a.overlaps = {190};
    // A block count of 0 stands for 256 blocks, hence the size of 256 * 256 = 65536. The blocks
    // run on from address 35 and so take in address 36, where the second entry starts; that is why
    // the two overlap.
    a.fields = ProgramFields{35, 0};
    // The copy keeps the digests; the other members must all be set again below, or the second
    // entry would repeat the first one's index or file and be refused.
    ListedEntry b = a;
    b.index = 190;
    b.name = "file_be.bin";
    b.size = 512;
    // Half of the 2 * 256 bytes: readable may fall short of the size, but by whole blocks.
    b.readable = 256;
    b.file = "disk00/file_be.bin";
    b.overlaps = {1};
    b.fields = ProgramFields{36, 2};
    listing.disks = {{0, {a, b}}};
    return listing;
}

// Fixes the exact bytes of the text: key order, indentation, an empty list as [] on one line, and
// the newline at the end. The layout isn't set here, so the test also relies on Data being the
// default.
TEST(Listing, TheShapeAsWritten) {
    Listing listing;
    listing.image = {"sample.d88", 1024, kAbc};
    // The slash in the name stays in "name" but is written %2F in the file, where a bare slash
    // would start a new path component. The four raw bytes come out as hexadecimal, 41 2f 42 20,
    // with the padding space kept.
    listing.disks = {{0, {dataEntry(3, "A/B", {'A', '/', 'B', ' '}, 10, 11, 512, "disk00/A%2FB", {})}}};
    const std::string expected = R"({
  "image": {
    "path": "sample.d88",
    "size": 1024,
    "crc32": "352441c2",
    "md5": "900150983cd24fb0d6963f7d28e17f72",
    "sha1": "a9993e364706816aba3e25717850c26c9cd0d89d"
  },
  "layout": "data",
  "disks": [
    {
      "index": 0,
      "entries": [
        {
          "index": 3,
          "name": "A/B",
          "size": 1024,
          "readable": 512,
          "crc32": "352441c2",
          "md5": "900150983cd24fb0d6963f7d28e17f72",
          "sha1": "a9993e364706816aba3e25717850c26c9cd0d89d",
          "file": "disk00/A%2FB",
          "overlaps": [],
          "nameBytes": "412f4220",
          "startSector": 10,
          "endSector": 11
        }
      ]
    }
  ]
}
)";
    const auto text = writeListing(listing);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), expected);
}

// The text made an entry at a time is the whole tree's dump(2): listings
// of no disk, of disks without entries, of both layouts; the parts handed
// on make the same text as the one string.
TEST(Listing, WrittenInPartsAsTheWholeTreeDumps) {
    // An empty list of disks and disks with empty lists of entries are where text put together
    // piece by piece most easily gets a comma or bracket wrong.
    Listing none = dataListing();
    none.disks.clear();
    Listing empty = dataListing();
    empty.disks = {{0, {}}, {5, {}}};
    for (const Listing& listing : {dataListing(), programListing(), none, empty}) {
        const auto text = writeListing(listing);
        ASSERT_TRUE(text.ok()) << text.error();
        // Parsing and dumping again gives the library's own formatting to compare with. This needs
        // the ordered Json: the library's default type would sort the keys and the texts would
        // differ.
        EXPECT_EQ(text.value(), Json::parse(text.value()).dump(2) + "\n");
        std::string joined;
        std::size_t parts = 0;
        // This form hands the text on in pieces and returns an error message, or nothing when all
        // went well. The pieces must join up to the text of the other form with nothing added
        // between them.
        EXPECT_EQ(writeListing(listing, Unhashed::Refused,
                               [&](std::string_view part) {
                                   joined += part;
                                   ++parts;
                               }),
                  std::nullopt);
        EXPECT_EQ(joined, text.value());
        // At least one part per disk shows that the text isn't gathered up and handed over in one
        // piece when there are several disks.
        EXPECT_GE(parts, listing.disks.size());
    }
    EXPECT_EQ(writeListing(none).value(), R"({
  "image": {
    "path": "games/ア.d88",
    "size": 1476288,
    "crc32": "352441c2",
    "md5": "900150983cd24fb0d6963f7d28e17f72",
    "sha1": "a9993e364706816aba3e25717850c26c9cd0d89d"
  },
  "layout": "data",
  "disks": []
}
)");
}

// Entries without digests (list past its bound): refused in a manifest,
// null in what list writes; the image's digests are never left out.
TEST(Listing, EntriesWithoutDigests) {
    Listing listing = dataListing();
    // Leaves all three digests empty, though the entry has 512 readable bytes. The message names
    // crc32, the first of them.
    listing.disks[0].entries[1].digests = {};
    EXPECT_EQ(writeListing(listing).error(), "disks[0].entries[1].crc32 must be 8 lowercase hexadecimal digits");
    // The flag shows that the refusal comes before the first part is handed on. The image and the
    // entry ahead of the bad one are in order, so a writer that checked as it went would already
    // have passed some text along.
    bool written = false;
    EXPECT_EQ(writeListing(listing, Unhashed::Refused, [&](std::string_view) { written = true; }),
              "disks[0].entries[1].crc32 must be 8 lowercase hexadecimal digits");
    EXPECT_FALSE(written);
    // AsNull turns the missing digests into null but keeps the keys, so a consumer finds the same
    // shape for each entry. Entries that have digests keep them.
    const auto text = writeListing(listing, Unhashed::AsNull);
    ASSERT_TRUE(text.ok()) << text.error();
    const Json json = Json::parse(text.value());
    const Json& entry = json["disks"][0]["entries"][1];
    for (const char* key : {"crc32", "md5", "sha1"}) EXPECT_TRUE(entry[key].is_null()) << key;
    EXPECT_EQ(json["disks"][0]["entries"][0]["crc32"], kAbc.crc32);
    // AsNull covers entries alone, so the same gap in the image is still an error.
    listing.image.digests = {};
    EXPECT_EQ(writeListing(listing, Unhashed::AsNull).error(), "image.crc32 must be 8 lowercase hexadecimal digits");
}

TEST(Listing, ProgramDiskFieldsAsWritten) {
    const auto text = writeListing(programListing());
    ASSERT_TRUE(text.ok()) << text.error();
    const Json json = Json::parse(text.value());
    // The second entry has plain values, 36 and 2. In the first, the block count of 0 means 256,
    // and the raw 0 is what a listing carries.
    const Json& entry = json["disks"][0]["entries"][1];
    EXPECT_EQ(json["layout"], "program");
    EXPECT_EQ(entry["startAddress"], 36);
    EXPECT_EQ(entry["blockCount"], 2);
    EXPECT_FALSE(entry.contains("nameBytes"));
    EXPECT_FALSE(entry.contains("startSector"));
    // The order of the keys is part of the format: the common ones first, then those of the
    // layout. Collecting them from the ordered Json keeps the order in which they were written.
    std::vector<std::string> keys;
    for (const auto& item : entry.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"index", "name", "size", "readable", "crc32", "md5", "sha1", "file",
                                              "overlaps", "startAddress", "blockCount"}));
}

TEST(Listing, BothLayoutsThereAndBack) {
    // Comparing whole listings covers what is easily lost on the way: the negative size, the names
    // outside ASCII, the disk without entries and the block count of 0.
    for (const Listing& listing : {dataListing(), programListing()}) {
        const auto text = writeListing(listing);
        ASSERT_TRUE(text.ok()) << text.error();
        const auto back = readListing(text.value());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back.value(), listing);
    }
}

TEST(Listing, TheLargestListingStaysWithinTheReadersBound) {
    // One disk of 256 entries that all share their sectors, each with the
    // longest name and file a name of four bytes gives; 64 such disks are
    // the most a listing holds.
    Listing listing;
    listing.image = {std::string(4096, 'p'), 0, kAbc};
    // 63 is the highest disk index the reader takes, so the listing is at its limit here too.
    ListedDisk disk{63, {}};
    for (int i = 0; i < 256; ++i) {
        // The 255 others are the most overlaps an entry may have, and the loop gives them in
        // rising order, as the reader demands.
        std::vector<int> others;
        for (int k = 0; k < 256; ++k)
            if (k != i) others.push_back(k);
        // Sector 65535 is the widest number the field takes. The index after the tilde keeps the
        // files apart; without it the second entry would be refused for naming the same file as
        // the first.
        disk.entries.push_back(dataEntry(i, "%81%81%81%81", {0x81, 0x81, 0x81, 0x81}, 65535, 65535, 512,
                                         "disk63/%81%81%81%81~" + std::to_string(i), others));
        disk.entries.back().name = "%81%81%81%81";
    }
    listing.disks = {disk};
    const auto text = writeListing(listing);
    ASSERT_TRUE(text.ok()) << text.error();
    // With the bound at 128 MiB, one disk may take up to 2 MiB. The overlaps weigh most: each
    // stands on a line of its own of up to 17 bytes, and 256 * 255 of them come to about 1.1 MB.
    // Multiplying the whole text counts the image 64 times, which errs on the strict side.
    EXPECT_LT(64 * text.value().size(), kMaxListingText);
    // Staying within the bound isn't enough: the reader must also accept a disk with all its
    // counts at their limits.
    const auto back = readListing(text.value());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), listing);
}

// A listing's JSON, changed.
using Change = std::function<void(Json&)>;

// Returns a reference into the tree it is given, so the cases change that tree in place. It
// expects a first disk with a first entry, which both sample listings have.
Json& entry0(Json& j) { return j["disks"][0]["entries"][0]; }

// One way to spoil a good listing and the complete message it must bring. The text in what merely
// labels a failure.
struct HostileCase {
    const char* what;
    Change change;
    std::string message;
};

// Damage done to the JSON of dataListing. The numbers in the messages are places in the lists, not
// index values: disks[0].entries[1] is the entry with index 2. Where a change breaks several rules
// at once, the expected message also fixes which one is reported.
const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        // structure
        {"a list for the listing", [](Json& j) { j = Json::array(); }, "the manifest must be an object"},
        {"a number for the listing", [](Json& j) { j = 42; }, "the manifest must be an object"},
        {"no image", [](Json& j) { j.erase("image"); }, "the manifest lacks \"image\""},
        {"no disks", [](Json& j) { j.erase("disks"); }, "the manifest lacks \"disks\""},
        {"no layout", [](Json& j) { j.erase("layout"); }, "the manifest lacks \"layout\""},
        {"an unknown key", [](Json& j) { j["extra"] = 1; }, "the manifest holds an unknown key \"extra\""},
        {"a long unknown key", [](Json& j) { j[std::string(40, 'k')] = 1; },
         "the manifest holds an unknown key \"" + std::string(32, 'k') + "...\""},
        {"an unknown key in an entry", [](Json& j) { entry0(j)["Size"] = 1; },
         "disks[0].entries[0] holds an unknown key \"Size\""},
        {"no file", [](Json& j) { entry0(j).erase("file"); }, "disks[0].entries[0] lacks \"file\""},
        {"no overlaps", [](Json& j) { entry0(j).erase("overlaps"); }, "disks[0].entries[0] lacks \"overlaps\""},
        {"no image hash", [](Json& j) { j["image"].erase("sha1"); }, "image lacks \"sha1\""},
        {"no disk index", [](Json& j) { j["disks"][1].erase("index"); }, "disks[1] lacks \"index\""},
        // types and ranges
        {"a text for a size", [](Json& j) { j["image"]["size"] = "12"; },
         "image.size must be a whole number from 0 to 9223372036854775807"},
        {"a negative image size", [](Json& j) { j["image"]["size"] = -1; },
         "image.size must be a whole number from 0 to 9223372036854775807"},
        {"an image size past 64 bits", [](Json& j) { j["image"]["size"] = 18446744073709551615u; },
         "image.size must be a whole number from 0 to 9223372036854775807"},
        {"a fraction", [](Json& j) { entry0(j)["size"] = 8192.5; },
         "disks[0].entries[0].size must be a whole number from -2147483648 to 2147483647"},
        {"an entry index of 256", [](Json& j) { entry0(j)["index"] = 256; },
         "disks[0].entries[0].index must be a whole number from 0 to 255"},
        {"a disk index of 64", [](Json& j) { j["disks"][2]["index"] = 64; },
         "disks[2].index must be a whole number from 0 to 63"},
        {"startSector past 16 bits", [](Json& j) { entry0(j)["startSector"] = 65536; },
         "disks[0].entries[0].startSector must be a whole number from 0 to 65535"},
        {"a negative readable", [](Json& j) { entry0(j)["readable"] = -512; },
         "disks[0].entries[0].readable must be a whole number from 0 to 2147483647"},
        {"true for a name", [](Json& j) { entry0(j)["name"] = true; }, "disks[0].entries[0].name must be a text"},
        {"null for a file", [](Json& j) { entry0(j)["file"] = nullptr; }, "disks[0].entries[0].file must be a text"},
        {"an object for the disks", [](Json& j) { j["disks"] = Json::object(); }, "disks must be a list"},
        {"a list for the image", [](Json& j) { j["image"] = Json::array(); }, "image must be an object"},
        {"a number in the disks", [](Json& j) { j["disks"][1] = 7; }, "disks[1] must be an object"},
        {"a text in the overlaps", [](Json& j) { entry0(j)["overlaps"] = Json::array({"2"}); },
         "disks[0].entries[0].overlaps[0] must be a whole number from 0 to 255"},
        {"an overlap past 255", [](Json& j) { entry0(j)["overlaps"] = Json::array({2, 300}); },
         "disks[0].entries[0].overlaps[1] must be a whole number from 0 to 255"},
        {"a list in the overlaps", [](Json& j) { entry0(j)["overlaps"] = Json::array({Json::array({2})}); },
         "disks[0].entries[0].overlaps[0] must be a whole number from 0 to 255"},
        {"a long name", [](Json& j) { entry0(j)["name"] = std::string(65, 'N'); },
         "disks[0].entries[0].name is longer than 64 bytes"},
        {"a long file", [](Json& j) { entry0(j)["file"] = std::string(1025, 'f'); },
         "disks[0].entries[0].file is longer than 1024 bytes"},
        {"an unknown layout", [](Json& j) { j["layout"] = "floppy"; }, "layout must be \"data\" or \"program\""},
        // counts
        {"65 disks",
         [](Json& j) {
             // The listing has 3 disks already, so 3 to 64 makes 65. The last one's index of 64 is
             // out of range as well, but the count is what must be reported.
             for (int d = 3; d < 65; ++d) j["disks"].push_back(Json{{"index", d}, {"entries", Json::array()}});
         },
         "disks holds more than 64 elements"},
        {"257 entries",
         [](Json& j) {
             Json& entries = j["disks"][2]["entries"];
             // Pushes copies of disk 0's first entry into disk 2's list, so the source stays put
             // while the target grows. The copies share one index and one file, which would be
             // refused too; the excess count has to win.
             for (int i = 0; i < 257; ++i) entries.push_back(entry0(j));
         },
         "disks[2].entries holds more than 256 elements"},
        {"256 overlaps", [](Json& j) { entry0(j)["overlaps"] = std::vector<int>(256, 2); },
         "disks[0].entries[0].overlaps holds more than 255 elements"},
        // indices
        {"a disk twice", [](Json& j) { j["disks"][1]["index"] = 0; }, "disks[1].index 0 is there twice"},
        {"an entry twice", [](Json& j) { j["disks"][0]["entries"][1]["index"] = 0; },
         "disks[0].entries[1].index 0 is there twice on this disk"},
        // layout fields
        {"a data entry without its end", [](Json& j) { entry0(j).erase("endSector"); },
         "disks[0].entries[0] lacks \"endSector\""},
        {"a data entry with a start address", [](Json& j) { entry0(j)["startAddress"] = 35; },
         "disks[0].entries[0] holds \"startAddress\", which a data disk's entries do not have"},
        {"name bytes not hexadecimal", [](Json& j) { entry0(j)["nameBytes"] = "5052zzzz"; },
         "disks[0].entries[0].nameBytes must be 8 lowercase hexadecimal digits"},
        {"name bytes in capitals", [](Json& j) { entry0(j)["nameBytes"] = "50524F47"; },
         "disks[0].entries[0].nameBytes must be 8 lowercase hexadecimal digits"},
        {"name bytes too short", [](Json& j) { entry0(j)["nameBytes"] = "505250"; },
         "disks[0].entries[0].nameBytes must be 8 lowercase hexadecimal digits"},
        {"a free entry's name", [](Json& j) { entry0(j)["nameBytes"] = "00524f47"; },
         "disks[0].entries[0].nameBytes must not begin with 00, which marks a free entry"},
        {"a size unlike the sectors", [](Json& j) { entry0(j)["size"] = 8704; },
         "disks[0].entries[0].size must be 8192, as its fields give it"},
        {"more readable than the size", [](Json& j) { entry0(j)["readable"] = 8704; },
         "disks[0].entries[0].readable must be a multiple of 512 from 0 to 8192"},
        {"readable part of a sector", [](Json& j) { entry0(j)["readable"] = 100; },
         "disks[0].entries[0].readable must be a multiple of 512 from 0 to 8192"},
        {"readable of a negative size", [](Json& j) { j["disks"][0]["entries"][3]["readable"] = 512; },
         "disks[0].entries[3].readable must be a multiple of 512 from 0 to 0"},
        // hashes
        {"a hash in capitals", [](Json& j) { entry0(j)["crc32"] = "352441C2"; },
         "disks[0].entries[0].crc32 must be 8 lowercase hexadecimal digits"},
        {"a short hash", [](Json& j) { j["image"]["md5"] = "9001"; },
         "image.md5 must be 32 lowercase hexadecimal digits"},
        {"a long hash", [](Json& j) { entry0(j)["sha1"] = std::string(41, 'a'); },
         "disks[0].entries[0].sha1 is longer than 40 bytes"},
        // overlaps
        {"overlapping itself", [](Json& j) { entry0(j)["overlaps"] = Json::array({0}); },
         "disks[0].entries[0].overlaps[0] must be the index of another entry of this disk"},
        {"overlapping no entry", [](Json& j) { entry0(j)["overlaps"] = Json::array({2, 7}); },
         "disks[0].entries[0].overlaps[1] must be the index of another entry of this disk"},
        {"overlaps out of order", [](Json& j) { entry0(j)["overlaps"] = Json::array({5, 2}); },
         "disks[0].entries[0].overlaps[1] must be above the one before it"},
        {"an overlap twice", [](Json& j) { entry0(j)["overlaps"] = Json::array({2, 2}); },
         "disks[0].entries[0].overlaps[1] must be above the one before it"},
        // files
        {"an empty file", [](Json& j) { entry0(j)["file"] = ""; }, "disks[0].entries[0].file is empty"},
        {"an absolute file", [](Json& j) { entry0(j)["file"] = "/etc/passwd"; },
         "disks[0].entries[0].file is absolute"},
        {"a file above DIR", [](Json& j) { entry0(j)["file"] = "../PROG"; }, "disks[0].entries[0].file holds .."},
        {"a file above DIR further in", [](Json& j) { entry0(j)["file"] = "disk00/../../PROG"; },
         "disks[0].entries[0].file holds .."},
        {"a backslash", [](Json& j) { entry0(j)["file"] = "disk00\\PROG"; },
         "disks[0].entries[0].file holds a backslash"},
        {"a drive", [](Json& j) { entry0(j)["file"] = "C:PROG"; }, "disks[0].entries[0].file holds a colon"},
        {"a stream", [](Json& j) { entry0(j)["file"] = "disk00/PROG:x"; }, "disks[0].entries[0].file holds a colon"},
        {"an empty component", [](Json& j) { entry0(j)["file"] = "disk00//PROG"; },
         "disks[0].entries[0].file has an empty component"},
        {"a folder for a file", [](Json& j) { entry0(j)["file"] = "disk00/"; },
         "disks[0].entries[0].file has an empty component"},
        {"a dot component", [](Json& j) { entry0(j)["file"] = "disk00/./PROG"; }, "disks[0].entries[0].file holds ."},
        {"a device", [](Json& j) { entry0(j)["file"] = "disk00/con.txt"; },
         "disks[0].entries[0].file has a component that is not a safe file name"},
        {"a trailing dot", [](Json& j) { entry0(j)["file"] = "disk00/PROG."; },
         "disks[0].entries[0].file has a component that is not a safe file name"},
        {"a control byte", [](Json& j) { entry0(j)["file"] = "disk00/P\x01"; },
         "disks[0].entries[0].file has a component that is not a safe file name"},
        {"the manifest", [](Json& j) { entry0(j)["file"] = "Manifest.JSON"; },
         "disks[0].entries[0].file is the manifest itself"},
        {"one file twice", [](Json& j) { j["disks"][0]["entries"][1]["file"] = "disk00/PROG"; },
         "disks[0].entries[1].file names the same file as disks[0].entries[0].file"},
        {"one file twice but for case", [](Json& j) { j["disks"][1]["entries"][0]["file"] = "DISK00/prog."; },
         "disks[1].entries[0].file has a component that is not a safe file name"},
        {"one file twice but for case and a dot",
         [](Json& j) { j["disks"][1]["entries"][0]["file"] = "Disk00/pRoG"; },
         "disks[1].entries[0].file names the same file as disks[0].entries[0].file"},
    };
    return cases;
}

TEST(Listing, DamagedListingsAreRefusedWithOneMessage) {
    const auto text = writeListing(dataListing());
    ASSERT_TRUE(text.ok()) << text.error();
    // The undamaged text must be accepted first; otherwise the refusals below would prove nothing
    // about the changes.
    ASSERT_TRUE(readListing(text.value()).ok());
    for (const HostileCase& c : hostileCases()) {
        // A fresh tree for each case, so that no change carries over into the next.
        Json json = Json::parse(text.value());
        c.change(json);
        // An indentation other than the writer's 2 shows in passing that the reader doesn't depend
        // on the layout of the text.
        const auto back = readListing(json.dump(1));
        EXPECT_FALSE(back.ok()) << c.what;
        EXPECT_EQ(back.error(), c.message) << c.what;
    }
}

// The rules that differ from a data disk's: a single disk with index 0, a fixed set of entry
// indices, no start address of 0, sizes in blocks of 256 bytes, and keys of its own.
TEST(Listing, ProgramDiskRules) {
    const auto text = writeListing(programListing());
    ASSERT_TRUE(text.ok()) << text.error();
    // The first entry has a block count of 0 and thus a size of 65536, which is where the limits
    // in the size and readable messages come from.
    const HostileCase cases[] = {
        {"an entry progdisk does not extract", [](Json& j) { entry0(j)["index"] = 3; },
         "disks[0].entries[0].index must be an entry that progdisk extracts: 1, 2, 10 to 35, 190 to 194"},
        {"a second disk", [](Json& j) { j["disks"].push_back(Json{{"index", 1}, {"entries", Json::array()}}); },
         "disks must hold one disk at most: the program disk"},
        {"disk 1", [](Json& j) { j["disks"][0]["index"] = 1; }, "disks[0].index must be 0"},
        {"an empty entry", [](Json& j) { entry0(j)["startAddress"] = 0; },
         "disks[0].entries[0].startAddress must be a whole number from 1 to 65535"},
        {"a block count past a byte", [](Json& j) { entry0(j)["blockCount"] = 256; },
         "disks[0].entries[0].blockCount must be a whole number from 0 to 255"},
        {"a size unlike the blocks", [](Json& j) { entry0(j)["size"] = 256; },
         "disks[0].entries[0].size must be 65536, as its fields give it"},
        {"readable part of a block", [](Json& j) { entry0(j)["readable"] = 1000; },
         "disks[0].entries[0].readable must be a multiple of 256 from 0 to 65536"},
        {"a data disk's fields", [](Json& j) { entry0(j)["nameBytes"] = "41424344"; },
         "disks[0].entries[0] holds \"nameBytes\", which the program disk's entries do not have"},
        {"no block count", [](Json& j) { entry0(j).erase("blockCount"); }, "disks[0].entries[0] lacks \"blockCount\""},
    };
    for (const HostileCase& c : cases) {
        Json json = Json::parse(text.value());
        c.change(json);
        const auto back = readListing(json.dump());
        EXPECT_EQ(back.error(), c.message) << c.what;
    }
}

// Faults that a parsed tree can't hold, such as broken syntax, bytes that aren't UTF-8 or a key
// given twice. They have to be made in the text itself.
struct TextCase {
    const char* what;
    std::string text;
    std::string message;
};

TEST(Listing, TextThatIsNoListing) {
    const auto good = writeListing(dataListing());
    ASSERT_TRUE(good.ok()) << good.error();
    std::string twice = good.value();
    // The 16 characters replaced are exactly the key with its value. A tree keeps a key once, so
    // the reader must notice the second one while it is still parsing.
    twice.replace(twice.find("\"layout\": \"data\""), 16, "\"layout\": \"data\", \"layout\": \"data\"");
    std::string badUtf8 = good.value();
    badUtf8.replace(badUtf8.find("PROG"), 4, "\x82\xA0PR");
    const TextCase cases[] = {
        {"nothing", "", "the manifest is not JSON (line 1, column 1)"},
        {"words", "manifest", "the manifest is not JSON (line 1, column 1)"},
        {"cut short", "{\n  \"image\": {", "the manifest is not JSON (line 2, column 12)"},
        {"a trailing comma", "{\"layout\": \"data\",}", "the manifest is not JSON (line 1, column 19)"},
        {"two documents", good.value() + "{}", "the manifest is not JSON (line 101, column 1)"},
        {"Shift-JIS bytes in a text", badUtf8, "the manifest is not JSON (line 16, column 20)"},
        {"a key twice", twice, "the manifest holds \"layout\" twice"},
        {"a deep nest for the image", "{\"image\": " + std::string(100000, '['), "image must be an object"},
        {"a deep nest for the listing", std::string(100000, '['), "the manifest must be an object"},
        {"a deep nest in the overlaps",
         "{\"disks\": [{\"entries\": [{\"overlaps\": " + std::string(100000, '[') + "]}]}]}",
         "disks[0].entries[0].overlaps[0] must be a whole number from 0 to 255"},
    };
    for (const TextCase& c : cases) {
        const auto back = readListing(c.text);
        EXPECT_FALSE(back.ok()) << c.what;
        EXPECT_EQ(back.error(), c.message) << c.what;
    }
}

TEST(Listing, ByteOrderMarkAndLineEndsOfOtherSystems) {
    const auto good = writeListing(dataListing());
    ASSERT_TRUE(good.ok()) << good.error();
    std::string crlf;
    // Line ends are the only raw newlines in the text, because JSON escapes those inside strings,
    // so this changes no value.
    for (const char c : good.value()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A leading byte order mark and CRLF line ends are what editors on other systems may leave
    // behind; neither may alter the listing that is read.
    for (const std::string& text : {"\xEF\xBB\xBF" + good.value(), crlf}) {
        const auto back = readListing(text);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back.value(), dataListing());
    }
}

TEST(Listing, TextPastTheBoundIsNotRead) {
    // One byte past the bound, and all spaces, which would otherwise be reported as not being
    // JSON. The message therefore shows that the size is checked before any parsing.
    const std::string huge(kMaxListingText + 1, ' ');
    EXPECT_EQ(readListing(huge).error(), "the manifest is larger than 128 MiB");
}

// The writer must not produce a manifest that the reader then turns down. The changes are made to
// the Listing itself, because some of them, such as fields of the wrong kind, have no counterpart
// in JSON.
TEST(Listing, TheWriterRefusesWhatTheReaderWould) {
    struct WriteCase {
        const char* what;
        std::function<void(Listing&)> change;
        std::string message;
    };
    const WriteCase cases[] = {
        {"a path not UTF-8", [](Listing& l) { l.image.path = "games/\x83\x41.d88"; }, "image.path is not UTF-8"},
        {"no path", [](Listing& l) { l.image.path.clear(); }, "image.path is empty"},
        {"a name not UTF-8", [](Listing& l) { l.disks[0].entries[0].name = "\xFF"; },
         "disks[0].entries[0].name is not UTF-8"},
        {"a program entry on a data disk", [](Listing& l) { l.disks[0].entries[0].fields = ProgramFields{35, 1}; },
         "disks[0].entries[0] has the fields of a program-disk entry on a data disk"},
        {"a data entry on the program disk",
         [](Listing& l) {
             // Changing the layout alone would break other program-disk rules first. So the
             // listing is cut down to one disk and one entry, the entry gets an index that
             // progdisk extracts, and the overlap with the dropped entry goes. What remains wrong
             // is the kind of its fields.
             l.layout = Layout::Program;
             l.disks.resize(1);
             l.disks[0].entries.resize(1);
             l.disks[0].entries[0].index = 1;
             l.disks[0].entries[0].overlaps.clear();
         },
         "disks[0].entries[0] has the fields of a data-disk entry on the program disk"},
        {"a file outside", [](Listing& l) { l.disks[1].entries[0].file = "../x"; }, "disks[1].entries[0].file holds .."},
        {"an image past 63 bits", [](Listing& l) { l.image.size = 1ull << 63; },
         "image.size is past 9223372036854775807"},
        {"a digest cut short", [](Listing& l) { l.image.digests.crc32 = "1234"; },
         "image.crc32 must be 8 lowercase hexadecimal digits"},
    };
    for (const WriteCase& c : cases) {
        // Built anew for each case, as the changes may drop disks and entries for good.
        Listing listing = dataListing();
        c.change(listing);
        EXPECT_EQ(writeListing(listing).error(), c.message) << c.what;
    }
}

}  // namespace
