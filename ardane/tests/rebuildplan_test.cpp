// The rebuild planner over flat images: unchanged round trips, edits in
// place, shorter and emptied files, relocation, and every refusal; after
// each plan, only the bytes it writes differ and the listing of the new
// image gives the edited files and every other file unchanged.
#include <gtest/gtest.h>

#include "bytes.h"
#include "flatimage.h"
#include "rebuildplan.h"

using namespace ardane;
using namespace ardanetest;
using fixtures::DataDiskFile;
using fixtures::patternFile;
using fixtures::ProgramDisk;
using fixtures::progAddress;

namespace {

// Takes the image by value and overwrites its own copy, so the caller's source stays intact for
// comparison. Writes are applied in list order, so where two overlap the later one decides. Each
// write must end inside the image; nothing here checks it.
Bytes applied(Bytes image, const RebuildPlan& plan) {
    for (const ImageWrite& w : plan.writes) std::copy(w.bytes.begin(), w.bytes.end(), image.begin() + w.offset);
    return image;
}

// Every byte that differs lies inside a write.
void expectOnlyWritesDiffer(const Bytes& before, const Bytes& after, const RebuildPlan& plan) {
    // The sizes must match before anything is indexed. An ASSERT in a helper returns from the
    // helper only, so the calling test carries on after a failure here.
    ASSERT_EQ(before.size(), after.size());
    // One flag for each byte of the image, set for the whole span of a write. A write may repeat
    // the bytes already there; only a difference without a flag fails.
    std::vector<bool> written(before.size(), false);
    for (const ImageWrite& w : plan.writes)
        std::fill_n(written.begin() + w.offset, w.bytes.size(), true);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            // Stops at the first stray byte, which keeps a shifted or misplaced write from
            // reporting thousands of failures.
            ASSERT_TRUE(written[i]) << "byte " << i << " changed outside every write";
        }
}

// Rounds up to a whole number of units and fills with zeros: 1000 bytes at unit 512 give 1511 /
// 512 = 2 units, so 1024 bytes. An exact multiple keeps its length, and an empty file stays empty,
// since 511 / 512 is 0.
Bytes padded(Bytes bytes, std::size_t unit) {
    bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
    return bytes;
}

// Returns a reference into the listing, so the listing must outlive its use. Callers therefore
// keep the relisted image in a named variable or use the result within one expression.
const ListedEntry& entryOf(const Listing& listing, const std::string& file) {
    for (const ListedDisk& d : listing.disks)
        for (const ListedEntry& e : d.entries)
            if (e.file == file) return e;
    // A missing name throws rather than returning a blank entry, so a misspelt file ends the test
    // instead of being compared with defaults.
    throw std::logic_error("no entry " + file);
}

// The files of the image at `after`, each as the listing reads it, other
// than the ones named: the same as before.
void expectOthersUnchanged(const Listing& before, const Listing& after, const std::set<std::string>& edited) {
    // Disks and entries are paired by position, so both counts must agree before indexing. A
    // rebuild that added, dropped or reordered entries would show up here or in the comparison
    // below.
    ASSERT_EQ(before.disks.size(), after.disks.size());
    for (std::size_t d = 0; d < before.disks.size(); ++d) {
        ASSERT_EQ(before.disks[d].entries.size(), after.disks[d].entries.size());
        for (std::size_t i = 0; i < before.disks[d].entries.size(); ++i) {
            const ListedEntry& b = before.disks[d].entries[i];
            if (edited.count(b.file)) continue;
            // Whole entries are compared, not only digests, so a neighbour whose fields, size or
            // overlaps change through another file's edit fails as well.
            EXPECT_EQ(b, after.disks[d].entries[i]) << b.file;
        }
    }
}

// The planner's inputs for one set of disks. The directories and the manifest are derived from the
// image through its locator, so a test that alters the locator must derive both again, unless the
// disagreement is what it wants to provoke.
struct DataDisks {
    FlatDataImage image;
    std::map<int, Bytes> directories;
    Listing manifest;
};

// The image has to exist first: the directories and the manifest are both read back from its
// bytes, not built from the list of files.
DataDisks dataDisks(const std::vector<std::vector<DataDiskFile>>& disks) {
    DataDisks d{flatDataImage(disks), {}, {}};
    d.directories = dataDirectories(d.image.bytes, d.image.locator, d.image.disks);
    d.manifest = dataListing(d.image.bytes, d.image.locator, d.image.disks);
    return d;
}

// Positions matter as well as names: the blank second entry makes DATA entry 2 and TAIL entry 3,
// which later tests use for byte offsets and for files[3]. The entries hold 16, 3, 1 and 10
// sectors, and 30 to 1399 are left free for relocation.
std::vector<DataDiskFile> sampleFiles() {
    return {
        {"PROG", 10, 25, patternFile(10, 16)},
        {"", 0, 0, {}},
        {"DATA", 26, 28, patternFile(26, 3)},
        {"TAIL", 29, 29, patternFile(29, 1)},
        {"HIGH", 1400, 1409, patternFile(1400, 10)},
    };
}

// Deterministic bytes that differ from seed to seed. The step of 13 is odd, so a run passes
// through all 256 values and then repeats, which gives every 512-byte sector of one result the
// same contents.
Bytes text(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

// Plans, applies and lists again; the edited files read back as written,
// padded, and nothing else changes.
Listing rebuiltAndChecked(DataDisks& d, const std::map<std::string, Bytes>& changed, RebuildOptions options = {}) {
    // Plans against the untouched source. The options are passed on, so the same checks serve both
    // edits in place and relocated files.
    const auto plan = planRebuild(d.manifest, changed, d.directories, d.image.locator, d.image.bytes, options);
    EXPECT_TRUE(plan.ok()) << plan.error();
    // EXPECT does not stop the function, and value() may only be read from a successful plan. The
    // empty listing returned here makes a later entryOf throw.
    if (!plan.ok()) return {};
    const Bytes after = applied(d.image.bytes, plan.value());
    expectOnlyWritesDiffer(d.image.bytes, after, plan.value());
    // The old locator still serves for the new image, because a plan only overwrites bytes and
    // sectors stay where they were. Reading the result through the listing checks the data and the
    // directory entry together.
    const Listing relisted = dataListing(after, d.image.locator, d.image.disks);
    std::set<std::string> edited;
    for (const auto& [file, bytes] : changed) {
        edited.insert(file);
        const ListedEntry& e = entryOf(relisted, file);
        // Digests are compared with the padded bytes, because an entry counts whole sectors and
        // the listing cannot tell where the file ended inside its last one.
        EXPECT_EQ(e.digests, digestsOf(padded(bytes, 512))) << file;
        EXPECT_EQ(e.size, static_cast<std::int32_t>(padded(bytes, 512).size())) << file;
    }
    expectOthersUnchanged(d.manifest, relisted, edited);
    // The plan carries the complete new directory of each disk whose directory changes, besides
    // the writes that produce it. Both must tell the same, so the directory is read again from the
    // patched image.
    for (const auto& [disk, directory] : plan->directories)
        EXPECT_EQ(dataDirectories(after, d.image.locator, d.image.disks).at(disk), directory);
    // Handed back so that callers can check fields this helper does not look at, such as a new end
    // sector.
    return relisted;
}

// Equality with a default plan covers more than the writes: no directory and no planned file may
// be reported either.
TEST(RebuildPlan, NothingChangedWritesNothing) {
    DataDisks d = dataDisks({sampleFiles(), sampleFiles()});
    const auto plan = planRebuild(d.manifest, {}, d.directories, d.image.locator, d.image.bytes);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan.value(), RebuildPlan{});
}

TEST(RebuildPlan, AFileOfTheSameSizeGoesIntoItsOwnSectors) {
    DataDisks d = dataDisks({sampleFiles(), sampleFiles()});
    const Bytes edited = text(16 * 512, 3);
    const auto plan = planRebuild(d.manifest, {{"disk01/PROG", edited}}, d.directories, d.image.locator, d.image.bytes);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // One write for each sector, even though the file is a single run of logical sectors.
    ASSERT_EQ(plan->writes.size(), 16u);
    for (int k = 0; k < 16; ++k) {
        // Each sector is found by its offset in the image rather than by its place in the plan,
        // because the plan is ordered by offset and not by logical sector.
        const auto& w = *std::find_if(plan->writes.begin(), plan->writes.end(),
                                      [&](const ImageWrite& w) { return w.offset == d.image.offsetOf(1, 10 + k); });
        EXPECT_EQ(w.bytes, Bytes(edited.begin() + 512 * k, edited.begin() + 512 * (k + 1)));
    }
    // The writes come in rising order of offset, so whoever applies them can go through the image
    // once from front to back.
    EXPECT_TRUE(std::is_sorted(plan->writes.begin(), plan->writes.end(),
                               [](const ImageWrite& a, const ImageWrite& b) { return a.offset < b.offset; }));
    // Sixteen sectors from 10 still end at 25, so the entry keeps its bytes and the directory
    // needs no write.
    EXPECT_TRUE(plan->directories.empty());
    ASSERT_EQ(plan->files.size(), 1u);
    // The planned file tells its disk (1), its entry (0), its padded size (8192), that it did not
    // move, and the entry's fields after the rebuild.
    EXPECT_EQ(plan->files[0], (PlannedFile{"disk01/PROG", 1, 0, 16 * 512, false, DataFields{{'P', 'R', 'O', 'G'}, 10, 25}}));
    rebuiltAndChecked(d, {{"disk01/PROG", edited}});
}

TEST(RebuildPlan, AShorterFileIsPaddedAndItsEntryEndsSooner) {
    DataDisks d = dataDisks({sampleFiles()});
    const Bytes edited = text(1000, 9);  // two sectors
    const auto plan = planRebuild(d.manifest, {{"disk00/DATA", edited}}, d.directories, d.image.locator, d.image.bytes);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // Two sectors and the entry's eight bytes.
    ASSERT_EQ(plan->writes.size(), 3u);
    // The file's second sector holds the remaining 1000 - 512 = 488 bytes and then 24 zeros.
    // Without the zeros, the tail of the old contents would show after the end of the new file.
    const ImageWrite& second = *std::find_if(plan->writes.begin(), plan->writes.end(),
                                             [&](const ImageWrite& w) { return w.offset == d.image.offsetOf(0, 27); });
    EXPECT_EQ(Bytes(second.bytes.begin(), second.bytes.begin() + 488), Bytes(edited.begin() + 512, edited.end()));
    EXPECT_EQ(Bytes(second.bytes.begin() + 488, second.bytes.end()), Bytes(24, 0));
    // The directory starts at sector 6 and takes eight bytes an entry, so entry 2 lies 16 bytes
    // in. Only these eight bytes are written, not the whole sector.
    const ImageWrite& entry = *std::find_if(plan->writes.begin(), plan->writes.end(),
                                            [&](const ImageWrite& w) { return w.offset == d.image.offsetOf(0, 6) + 16; });
    // Four bytes of name, then start and end as little-endian 16-bit numbers. The end is
    // inclusive: 26 + 2 - 1 = 27.
    EXPECT_EQ(entry.bytes, (Bytes{'D', 'A', 'T', 'A', 26, 0, 27, 0}));
    const Listing after = rebuiltAndChecked(d, {{"disk00/DATA", edited}});
    EXPECT_EQ(std::get<DataFields>(entryOf(after, "disk00/DATA").fields).endSector, 27);
}

// The number of sectors is end - start + 1, so an entry of length zero has to end one below its
// start: 28 - 29 + 1 = 0.
TEST(RebuildPlan, AnEmptiedFileEndsOneBelowItsStart) {
    DataDisks d = dataDisks({sampleFiles()});
    const auto plan = planRebuild(d.manifest, {{"disk00/TAIL", {}}}, d.directories, d.image.locator, d.image.bytes);
    ASSERT_TRUE(plan.ok()) << plan.error();
    ASSERT_EQ(plan->writes.size(), 1u);  // the entry alone
    // Name and start are kept, so the entry still exists and still tells where it began. Its old
    // sector is not cleared.
    EXPECT_EQ(plan->writes[0].bytes, (Bytes{'T', 'A', 'I', 'L', 29, 0, 28, 0}));
    const Listing after = rebuiltAndChecked(d, {{"disk00/TAIL", {}}});
    EXPECT_EQ(entryOf(after, "disk00/TAIL").size, 0);
}

TEST(RebuildPlan, ALongerFileIsRefusedNamingTheSectorsNeededAndHeld) {
    DataDisks d = dataDisks({sampleFiles()});
    // One byte over the limit: 1537 bytes round up to 4 sectors, while 26 to 28 holds 3. The limit
    // in the message is 3 * 512 = 1536.
    const auto plan = planRebuild(d.manifest, {{"disk00/DATA", text(3 * 512 + 1, 1)}}, d.directories, d.image.locator, d.image.bytes);
    EXPECT_EQ(plan.error(),
              "disk00/DATA needs 4 sectors, and its entry holds 3: --relocate moves it to free sectors of its disk, or "
              "shorten it to 1536 bytes");
}

TEST(RebuildPlan, AFileEmptiedBeforeTellsTheOneSectorItNeedsInTheSingular) {
    // An entry that ends one below its start holds no sector; one byte back needs one.
    std::vector<DataDiskFile> files = sampleFiles();
    // Replaces TAIL in place, so that its entry index stays 3.
    files[3] = {"TAIL", 29, 28, {}};
    DataDisks d = dataDisks({files});
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/TAIL", text(1, 1)}}, d.directories, d.image.locator, d.image.bytes).error(),
              "disk00/TAIL needs 1 sector, and its entry holds 0: --relocate moves it to free sectors of its disk, or "
              "shorten it to 0 bytes");
    // FULL covers everything from 10 to the last sector that relocation considers, and the sectors
    // below 10 are not used, so even a single sector finds no room. TAIL's start lies inside FULL,
    // but with no sectors it shares none.
    std::vector<DataDiskFile> full = {{"FULL", 10, 1439, {}}, {"TAIL", 29, 28, {}}};
    DataDisks f = dataDisks({full});
    EXPECT_EQ(planRebuild(f.manifest, {{"disk00/TAIL", text(1, 1)}}, f.directories, f.image.locator, f.image.bytes,
                          {.relocate = true})
                  .error(),
              "disk00/TAIL needs 1 sector, and its entry holds 0; disk 0 has no free run of 1 sector");
}

TEST(RebuildPlan, RelocationTakesTheLowestFreeRun) {
    std::vector<DataDiskFile> files = {
        {"LOW", 10, 20, {}},  // sectors 0 to 9 are free of entries, and never taken
        {"A", 21, 30, patternFile(21, 10)},
        {"GAP", 40, 45, patternFile(40, 6)},  // 31-39 free: 9 sectors
        {"B", 60, 70, patternFile(60, 11)},   // 46-59 free: 14 sectors, 52 missing
        {"MOVE", 100, 101, patternFile(100, 2)},
        {"MOV2", 102, 102, patternFile(102, 1)},
    };
    DataDisks d = dataDisks({files});
    // The entry list leaves 46 to 59 free, but a sector the image does not hold cannot be written.
    // Taking 52 out splits that run into six and seven sectors.
    d.image.locator.data.erase({0, 52});
    // Derived again after the locator has changed, so that the planner is tested on the free runs
    // and not on a manifest that disagrees with the image.
    d.directories = dataDirectories(d.image.bytes, d.image.locator, 1);
    d.manifest = dataListing(d.image.bytes, d.image.locator, 1);
    const Bytes move = text(9 * 512, 5);   // fits 31-39
    const Bytes move2 = text(7 * 512, 6);  // 46-51 has 6 only, 53-59 has 7
    // The same move is refused while relocation is off, and the message offers the option. Nothing
    // moves unless asked.
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/MOVE", move}}, d.directories, d.image.locator, d.image.bytes).error(),
              "disk00/MOVE needs 9 sectors, and its entry holds 2: --relocate moves it to free sectors of its disk, or "
              "shorten it to 1024 bytes");
    // The map puts MOV2 before MOVE, but placement follows the entries. MOVE takes 31 to 39 first;
    // were MOV2 placed first, it would take 31 to 37 and push MOVE up to 71.
    const auto plan = planRebuild(d.manifest, {{"disk00/MOVE", move}, {"disk00/MOV2", move2}}, d.directories,
                                  d.image.locator, d.image.bytes, {.relocate = true});
    ASSERT_TRUE(plan.ok()) << plan.error();
    ASSERT_EQ(plan->files.size(), 2u);
    EXPECT_EQ(plan->files[0], (PlannedFile{"disk00/MOVE", 0, 4, 9 * 512, true, DataFields{{'M', 'O', 'V', 'E'}, 31, 39}}));
    // Seven sectors skip 46 to 51, which has only six, and fill 53 to 59 exactly.
    EXPECT_EQ(plan->files[1], (PlannedFile{"disk00/MOV2", 0, 5, 7 * 512, true, DataFields{{'M', 'O', 'V', '2'}, 53, 59}}));
    const Listing after = rebuiltAndChecked(d, {{"disk00/MOVE", move}, {"disk00/MOV2", move2}}, {.relocate = true});
    // The moved file shares sectors with no other entry, as the listing sees it.
    EXPECT_EQ(entryOf(after, "disk00/MOVE").overlaps, std::vector<int>{});
}

TEST(RebuildPlan, RelocationRefusedWithoutAFreeRun) {
    // Free are only sectors 0 to 9, a run of 5 and the sectors past 1,440.
    std::vector<DataDiskFile> files = {
        {"FULL", 10, 999, {}},
        {"REST", 1005, 1439, {}},
        {"MOVE", 1000, 1000, patternFile(1000, 1)},
    };
    DataDisks d = dataDisks({files});
    // Sectors 1440 to 1475 are made present at full size, so they are passed over because of the
    // limit for relocation and not because they are missing.
    for (int s = 1440; s < 1476; ++s) d.image.locator.data[{0, s}] = {0, 512};
    // The file's own sector 1000 does not count as free. That leaves 1001 to 1004, which is four
    // sectors and one too few.
    const auto plan = planRebuild(d.manifest, {{"disk00/MOVE", text(5 * 512, 1)}}, d.directories, d.image.locator, d.image.bytes,
                                  {.relocate = true});
    EXPECT_EQ(plan.error(), "disk00/MOVE needs 5 sectors, and its entry holds 1; disk 0 has no free run of 5 sectors");
    const auto fits = planRebuild(d.manifest, {{"disk00/MOVE", text(4 * 512, 1)}}, d.directories, d.image.locator, d.image.bytes,
                                  {.relocate = true});
    ASSERT_TRUE(fits.ok()) << fits.error();
    // Four sectors do fit, so the file starts right after its old place. This pins the boundary
    // from the other side.
    EXPECT_EQ(std::get<DataFields>(fits->files[0].fields).startSector, 1001);
}

TEST(RebuildPlan, RefusalsOfDataDisks) {
    // Each case breaks one thing in a fresh set of disks, then asks for a change and expects the
    // whole message, word for word.
    struct Case {
        const char* what;
        std::function<void(DataDisks&)> damage;
        std::map<std::string, Bytes> changed;
        std::string message;
    };
    // Messages give a logical sector also as track and sector, nine to a track with sectors
    // counted from 1: 27 is track 27 / 9 = 3, sector 27 % 9 + 1 = 1, and 12 is track 1, sector 4.
    const Case cases[] = {
        {"a file not in the manifest", [](DataDisks&) {}, {{"disk00/NEW", text(10, 1)}}, "disk00/NEW is not in the manifest"},
        {"a sector of the file missing", [](DataDisks& d) { d.image.locator.data.erase({0, 27}); },
         {{"disk00/DATA", text(1536, 1)}}, "disk00/DATA: logical sector 27 (track 3, sector 1) is missing or short in the image"},
        {"a sector of the file short", [](DataDisks& d) { d.image.locator.data[{0, 12}].size = 511; },
         {{"disk00/PROG", text(8192, 1)}}, "disk00/PROG: logical sector 12 (track 1, sector 4) is missing or short in the image"},
        // The entry's sectors, not only those the new bytes need: its
        // readable part edited, or the file emptied, would end it before
        // the short sector.
        {"a sector past the readable part short, the readable part edited",
         [](DataDisks& d) {
             d.image.locator.data[{0, 27}].size = 256;
             // The manifest must be listed again, since it now tells only the readable part of
             // DATA. The directories can stay, because sector 27 lies outside them.
             d.manifest = dataListing(d.image.bytes, d.image.locator, 1);
         },
         {{"disk00/DATA", [] {
               // One sector, the readable part, with one byte changed. It would fit before the
               // short sector, yet the entry as a whole is refused.
               Bytes b = patternFile(26, 1);
               b[0] ^= 1;
               return b;
           }()}},
         "disk00/DATA: logical sector 27 (track 3, sector 1) is missing or short in the image"},
        {"sectors missing, the file emptied",
         [](DataDisks& d) {
             // Seven sectors go missing, 13 to 19. The message names the first four and counts the
             // other three.
             for (int s = 13; s <= 19; ++s) d.image.locator.data.erase({0, s});
             d.manifest = dataListing(d.image.bytes, d.image.locator, 1);
         },
         {{"disk00/PROG", {}}},
         "disk00/PROG: logical sector 13 (track 1, sector 5), logical sector 14 (track 1, sector 6), logical sector 15 "
         "(track 1, sector 7), logical sector 16 (track 1, sector 8) and 3 more are missing or short in the image"},
        {"an empty file from sector 0",
         [](DataDisks& d) {
             // Start 0 is set both here and in the directory given, so the two still agree and the
             // refusal comes from the empty file. Its end would have to be -1, which the unsigned
             // field cannot hold.
             d.manifest.disks[0].entries[0].fields = DataFields{{'P', 'R', 'O', 'G'}, 0, 25};
             kit::putLe16(d.directories[0].data() + 4, 0);
         },
         {{"disk00/PROG", {}}}, "disk00/PROG is empty, and its entry cannot say so: it starts at logical sector 0"},
        {"a manifest unlike the directory", [](DataDisks& d) { d.directories[0][8 * 3 + 6] = 30; },
         {}, "the manifest does not tell the directory of disk 0 as the image holds it (entry 3)"},
        {"an entry the manifest lacks", [](DataDisks& d) { d.directories[0][8 * 9] = 'X'; },
         {}, "the manifest does not tell the directory of disk 0 as the image holds it"},
        {"no directory given", [](DataDisks& d) { d.directories.erase(0); }, {}, "the directory of disk 0 was not given"},
        {"the directory's sector missing",
         [](DataDisks& d) { d.image.locator.data.erase({0, 6}); },
         {{"disk00/TAIL", {}}}, "the directory of disk 0 cannot be written: logical sector 6 (track 0, sector 7) is missing or short"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the damage changes the locator, the manifest or the
        // directories in place.
        DataDisks d = dataDisks({sampleFiles()});
        c.damage(d);
        EXPECT_EQ(planRebuild(d.manifest, c.changed, d.directories, d.image.locator, d.image.bytes).error(), c.message) << c.what;
    }
}

TEST(RebuildPlan, SharedSectorsChangeTogetherOrNotAtAll) {
    const std::vector<DataDiskFile> files = {
        {"A", 10, 13, patternFile(10, 4)},
        {"B", 13, 15, patternFile(13, 3)},  // shares 13 with A
        {"ALSO", 10, 13, patternFile(10, 4)},  // A again
    };
    DataDisks d = dataDisks({files});
    const Bytes a = text(4 * 512, 7);
    // A and ALSO agree, but their new sector 13 is also B's first sector. B is not among the
    // changed files, so its contents may not change by the way.
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/A", a}, {"disk00/ALSO", a}}, d.directories, d.image.locator, d.image.bytes).error(),
              "disk00/A would change disk00/B, which shares its sectors and did not change");
    // Only the sectors A holds alone: B is untouched.
    const auto alone = planRebuild(d.manifest, {{"disk00/A", text(2 * 512, 7)}, {"disk00/ALSO", text(2 * 512, 7)}},
                                   d.directories, d.image.locator, d.image.bytes);
    EXPECT_TRUE(alone.ok()) << alone.error();
    // Edited in the sector A holds alone, its length kept: B's bytes stay
    // as they are, and so does B.
    Bytes edge = patternFile(10, 4);
    // Byte 5 lies in sector 10. Sector 13 is part of the new file too, but its bytes equal the old
    // ones, so the sharing does no harm.
    edge[5] ^= 1;
    rebuiltAndChecked(d, {{"disk00/A", edge}, {"disk00/ALSO", edge}});
    // Both edited alike where they meet.
    Bytes b = text(3 * 512, 8);
    // A's fourth sector and B's first are both logical sector 13, so the same 512 bytes must stand
    // in both files.
    std::copy(a.begin() + 3 * 512, a.end(), b.begin());
    rebuiltAndChecked(d, {{"disk00/A", a}, {"disk00/ALSO", a}, {"disk00/B", b}});
    // Not alike.
    Bytes also = a;
    // Offset 3 * 512 + 5 lies in sector 13. All three files are edited here, so the refusal comes
    // from the differing bytes and not from an unchanged neighbour.
    also[3 * 512 + 5] ^= 1;
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/A", a}, {"disk00/ALSO", also}, {"disk00/B", b}}, d.directories,
                          d.image.locator, d.image.bytes)
                  .error(),
              "disk00/A and disk00/ALSO share sectors, and their new bytes there differ");
}

// Files edited alike over one set of sectors are written once there; one
// of them unlike the others is still found, named beside the first.
TEST(RebuildPlan, ManyFilesEditedAlikeOverTheSameSectors) {
    const std::vector<DataDiskFile> files = {
        {"A", 10, 13, patternFile(10, 4)},
        {"B", 10, 13, patternFile(10, 4)},
        {"C", 10, 13, patternFile(10, 4)},
        {"D", 10, 13, patternFile(10, 4)},
    };
    DataDisks d = dataDisks({files});
    const Bytes alike = text(4 * 512, 9);
    rebuiltAndChecked(d, {{"disk00/A", alike}, {"disk00/B", alike}, {"disk00/C", alike}, {"disk00/D", alike}});
    Bytes unlike = alike;
    // The difference sits in the third shared sector, 12, and in the last file. Finding it takes a
    // comparison of every file's bytes, even where the sector already has its write.
    unlike[2 * 512 + 1] ^= 1;
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/A", alike}, {"disk00/B", alike}, {"disk00/C", alike}, {"disk00/D", unlike}},
                          d.directories, d.image.locator, d.image.bytes)
                  .error(),
              "disk00/A and disk00/D share sectors, and their new bytes there differ");
}

TEST(RebuildPlan, AFileHoldingTheDirectoryMustAgreeWithIt) {
    // SYS runs from 0 to 11 and so covers the directory, which begins at sector 6. The directory
    // can then change in two ways, through SYS's own bytes and through an entry that is rewritten.
    const std::vector<DataDiskFile> files = {
        {"SYS", 0, 11, {}},
        {"PROG", 12, 13, patternFile(12, 2)},
    };
    DataDisks d = dataDisks({files});
    // SYS was given no pattern of its own, so its present bytes are gathered from the image. Edits
    // to this copy then differ from the disk only where the test says.
    Bytes sys = gather(d.image.bytes, readablePieces(dataEntries(d.directories[0])[0], 0, d.image.locator));
    ASSERT_EQ(sys.size(), 12u * 512);
    sys[0] ^= 0xFF;  // the start of the disk may change
    rebuiltAndChecked(d, {{"disk00/SYS", sys}});
    Bytes touched = sys;
    // The directory begins 6 * 512 bytes into SYS. PROG is entry 1, at byte 8, and its start
    // follows the four bytes of name: 8 + 4 = 12.
    touched[6 * 512 + 12] ^= 1;  // PROG's start sector, inside the directory
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/SYS", touched}}, d.directories, d.image.locator, d.image.bytes).error(),
              "disk00/SYS holds sectors of the directory of disk 0, and its new bytes there differ from it");
    // PROG's entry would change inside SYS, which did not change.
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/PROG", text(100, 1)}}, d.directories, d.image.locator, d.image.bytes).error(),
              "the directory of disk 0 would change disk00/SYS, which shares its sectors and did not change");
}

TEST(RebuildPlan, SectorsSharedAcrossDisksCount) {
    DataDisks d = dataDisks({sampleFiles(), sampleFiles()});
    // Disk 1's sector 27 lies where disk 0's sector 27 does.
    d.image.locator.data[{1, 27}] = d.image.locator.data[{0, 27}];
    d.directories = dataDirectories(d.image.bytes, d.image.locator, 2);
    d.manifest = dataListing(d.image.bytes, d.image.locator, 2);
    // The new DATA writes sector 27 of disk 0, and through the shared place it would also change
    // the middle sector of the file on disk 1.
    EXPECT_EQ(planRebuild(d.manifest, {{"disk00/DATA", text(1536, 2)}}, d.directories, d.image.locator, d.image.bytes).error(),
              "disk00/DATA would change disk01/DATA, which shares its sectors and did not change");
}

// Free sectors are free of every disk's entries: disk 1's sectors 31 to
// 39, free on its own, lie where disk 0's PROG does, and a file moved on
// disk 1 goes past them, to where no disk's entry or start lies.
TEST(RebuildPlan, RelocationTakesNoSectorAnotherDiskCovers) {
    DataDisks d = dataDisks({sampleFiles(), sampleFiles()});
    for (int s = 30; s <= 39; ++s) d.image.locator.data[{1, s}] = d.image.locator.data[{0, s - 20}];  // PROG: 10-25
    // Disk 0's first sectors belong to no entry here, but they are still not free to take. Without
    // this line the file would go to 40.
    d.image.locator.data[{1, 40}] = d.image.locator.data[{0, 3}];  // the start of disk 0
    d.directories = dataDirectories(d.image.bytes, d.image.locator, 2);
    d.manifest = dataListing(d.image.bytes, d.image.locator, 2);
    const Bytes grown = text(4 * 512, 3);  // disk01/TAIL, one sector at 29
    const auto plan = planRebuild(d.manifest, {{"disk01/TAIL", grown}}, d.directories, d.image.locator, d.image.bytes,
                                  {.relocate = true});
    ASSERT_TRUE(plan.ok()) << plan.error();
    // Sectors 30 to 39 lie on disk 0's PROG and 40 on its start, so 41 is the first that is free
    // everywhere, and four sectors end at 44.
    EXPECT_EQ(plan->files[0].fields, (std::variant<DataFields, ProgramFields>{DataFields{{'T', 'A', 'I', 'L'}, 41, 44}}));
    rebuiltAndChecked(d, {{"disk01/TAIL", grown}}, {.relocate = true});
    // Two files moved on two disks that share free sectors do not meet:
    // disk 1's 41 to 60 lie where disk 0's 30 to 49 do.
    for (int s = 41; s <= 60; ++s) d.image.locator.data[{1, s}] = d.image.locator.data[{0, s - 11}];
    d.directories = dataDirectories(d.image.bytes, d.image.locator, 2);
    d.manifest = dataListing(d.image.bytes, d.image.locator, 2);
    const auto both = planRebuild(d.manifest, {{"disk00/TAIL", grown}, {"disk01/TAIL", grown}}, d.directories,
                                  d.image.locator, d.image.bytes, {.relocate = true});
    ASSERT_TRUE(both.ok()) << both.error();
    EXPECT_EQ(std::get<DataFields>(both->files[0].fields).startSector, 30);
    // Disk 0's file takes 30 to 33, which are disk 1's 41 to 44. The second file therefore starts
    // at 45.
    EXPECT_EQ(std::get<DataFields>(both->files[1].fields).startSector, 45);
}

TEST(RebuildPlan, EveryDiskOnItsOwn) {
    DataDisks d = dataDisks({sampleFiles(), sampleFiles(), sampleFiles()});
    const auto plan = planRebuild(d.manifest, {{"disk00/HIGH", text(512, 1)}, {"disk02/DATA", text(3 * 512, 2)}},
                                  d.directories, d.image.locator, d.image.bytes);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // HIGH shrinks from ten sectors to one, so disk 0 gets a new directory. DATA on disk 2 keeps
    // its three sectors and its entry, and disk 1 is not touched.
    EXPECT_EQ(plan->directories.size(), 1u);
    EXPECT_TRUE(plan->directories.count(0));
    rebuiltAndChecked(d, {{"disk00/HIGH", text(512, 1)}, {"disk02/DATA", text(3 * 512, 2)}});
}

TEST(RebuildPlan, ADirectoryCutShort) {
    DataDisks d = dataDisks({sampleFiles()});
    d.image.locator.data.erase({0, 9});  // the directory's last sector
    d.directories = dataDirectories(d.image.bytes, d.image.locator, 1);
    // Three of the directory's four sectors remain, 3 * 512 bytes, and they are taken as a shorter
    // directory.
    ASSERT_EQ(d.directories[0].size(), 1536u);
    d.manifest = dataListing(d.image.bytes, d.image.locator, 1);
    // Both entries lie in the first directory sector, which is present, so they can be rewritten
    // although the last one is missing.
    rebuiltAndChecked(d, {{"disk00/TAIL", {}}, {"disk00/PROG", text(700, 3)}});
}

struct ProgramImage {
    ProgramDisk disk;
    Bytes bytes;
    FakeLocator locator;
    std::map<int, Bytes> directories;
    Listing manifest;

    // Builds everything from the disk again: new bytes and a new locator. It is the call to use
    // after setEntry, and it discards any change made to the locator or the bytes before it.
    void make() {
        bytes = disk.raw();
        locator = rawProgramLocator();
        refresh();
    }
    // Reads the directory and the manifest again from the bytes and the locator as they now are.
    // It is the call to use after damage to the locator, which make would undo.
    void refresh() {
        directories = {{0, programDirectory(bytes, locator)}};
        manifest = programListing(bytes, locator);
    }
};

// File names come from the entry's index in two hexadecimal digits: entry 11 is file_0b.bin and
// entry 190 is file_be.bin.
ProgramImage programImage() {
    ProgramImage p;
    p.disk.setEntry(1, progAddress(2, 1), 4, 0x77);
    p.disk.setEntry(2, progAddress(2, 2), 3);     // blocks 0-2 of the sector after
    p.disk.setEntry(10, progAddress(2, 2, 3), 1);  // its last block: same sector, own block
    // A count of 0 means 256 blocks here, since a single byte cannot hold 256. It makes the
    // longest file a program disk can have.
    p.disk.setEntry(11, progAddress(10, 8, 2), 0); // 256 blocks, over track 11 into 12
    p.disk.setEntry(190, progAddress(30, 1), 2);
    p.make();
    return p;
}

Listing programRebuiltAndChecked(ProgramImage& p, const std::map<std::string, Bytes>& changed) {
    const auto plan = planRebuild(p.manifest, changed, p.directories, p.locator, p.bytes);
    EXPECT_TRUE(plan.ok()) << plan.error();
    if (!plan.ok()) return {};
    const Bytes after = applied(p.bytes, plan.value());
    expectOnlyWritesDiffer(p.bytes, after, plan.value());
    const Listing relisted = programListing(after, p.locator);
    std::set<std::string> edited;
    for (const auto& [file, bytes] : changed) {
        edited.insert(file);
        // Padding goes to 256 bytes here, not 512: a program-disk entry counts blocks, so a file
        // may end inside a sector and leave the rest to another file.
        EXPECT_EQ(entryOf(relisted, file).digests, digestsOf(padded(bytes, 256))) << file;
    }
    expectOthersUnchanged(p.manifest, relisted, edited);
    return relisted;
}

TEST(RebuildPlan, ProgramDiskFilesInTheirBlocks) {
    ProgramImage p = programImage();
    EXPECT_EQ(planRebuild(p.manifest, {}, p.directories, p.locator, p.bytes).value(), RebuildPlan{});
    // Same length, shorter (its count follows, its spare byte stays), the
    // longest file down to one block, and a file sharing a sector.
    const Listing after = programRebuiltAndChecked(
        p, {{"disk00/file_01.bin", text(1024, 1)}, {"disk00/file_02.bin", text(300, 2)},
            {"disk00/file_0b.bin", text(5, 3)}});
    // Counts round up to whole blocks: 1024 bytes make 4, 300 make 2 and 5 make 1.
    EXPECT_EQ(std::get<ProgramFields>(entryOf(after, "disk00/file_01.bin").fields).blockCount, 4);
    EXPECT_EQ(std::get<ProgramFields>(entryOf(after, "disk00/file_02.bin").fields).blockCount, 2);
    EXPECT_EQ(std::get<ProgramFields>(entryOf(after, "disk00/file_0b.bin").fields).blockCount, 1);
    const auto plan = planRebuild(p.manifest, {{"disk00/file_02.bin", text(300, 2)}}, p.directories, p.locator, p.bytes);
    const Bytes directory = plan->directories.at(0);
    // Directory entries take four bytes with the count in the third, so entry 2 has it at byte 10.
    // The fourth byte, at 7 for entry 1, has to come through unchanged.
    EXPECT_EQ(directory[4 * 2 + 2], 2);
    EXPECT_EQ(directory[4 * 1 + 3], 0x77);
    // 256 blocks are stored as 0.
    const auto full = planRebuild(p.manifest, {{"disk00/file_0b.bin", text(65536, 4)}}, p.directories, p.locator, p.bytes);
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_TRUE(full->directories.empty());
    EXPECT_EQ(std::get<ProgramFields>(full->files[0].fields).blockCount, 0);
}

TEST(RebuildPlan, RefusalsOfTheProgramDisk) {
    // Same form as the cases for data disks, with options added, because asking for relocation
    // must not change the answer on a program disk.
    struct Case {
        const char* what;
        std::function<void(ProgramImage&)> damage;
        std::map<std::string, Bytes> changed;
        RebuildOptions options;
        std::string message;
    };
    const Case cases[] = {
        {"empty", [](ProgramImage&) {}, {{"disk00/file_01.bin", {}}}, {},
         "disk00/file_01.bin is empty, and a program-disk file holds 1 to 256 blocks"},
        {"longer", [](ProgramImage&) {}, {{"disk00/file_02.bin", text(769, 1)}}, {},
         "disk00/file_02.bin needs 4 blocks of 256 bytes, and its entry holds 3; the program disk's files cannot move: "
         "shorten it to 768 bytes"},
        {"longer, with relocation", [](ProgramImage&) {}, {{"disk00/file_be.bin", text(513, 1)}}, {.relocate = true},
         "disk00/file_be.bin needs 3 blocks of 256 bytes, and its entry holds 2; the program disk's files cannot move: "
         "shorten it to 512 bytes"},
        {"a sector missing", [](ProgramImage& p) { p.locator.program.erase({12, 1}); },
         {{"disk00/file_0b.bin", text(65536, 1)}}, {},
         "disk00/file_0b.bin: track 12 sector 1 is missing or short in the image"},
        // A 256-block entry whose last track is missing, and an entry of 4
        // blocks whose second sector is, each edited in its readable part.
        {"a track missing past the readable part",
         [](ProgramImage& p) {
             // The damage is to the locator, so refresh has to follow: the manifest then tells the
             // readable part of the file, and the edit is planned against that.
             for (std::uint32_t s = 1; s <= 8; ++s) p.locator.program.erase({12, s});
             p.refresh();
         },
         {{"disk00/file_0b.bin", text(100, 1)}}, {},
         "disk00/file_0b.bin: track 12 sector 1, track 12 sector 2, track 12 sector 3, track 12 sector 4 and 4 more are "
         "missing or short in the image"},
        {"the second sector missing",
         [](ProgramImage& p) {
             p.locator.program.erase({2, 2});
             p.refresh();
         },
         {{"disk00/file_02.bin", text(256, 1)}}, {},
         "disk00/file_02.bin: track 2 sector 2 is missing or short in the image"},
        {"a sector short", [](ProgramImage& p) { p.locator.program[{2, 1}].size = 1000; },
         {{"disk00/file_01.bin", text(10, 1)}}, {},
         "disk00/file_01.bin: track 2 sector 1 is missing or short in the image"},
        {"a block shared with a file that did not change",
         [](ProgramImage& p) {
             // Entry 12 begins in block 1 of the sector where file_be.bin holds blocks 0 and 1.
             // The entry is set on the disk itself, so make must follow to bring it into the
             // image.
             p.disk.setEntry(12, progAddress(30, 1, 1), 1);  // file_be.bin's second block
             p.make();
         },
         {{"disk00/file_be.bin", text(512, 1)}}, {},
         "disk00/file_be.bin would change disk00/file_0c.bin, which shares its sectors and did not change"},
        {"a manifest unlike the directory", [](ProgramImage& p) { p.directories[0][4 * 190 + 2] = 3; }, {}, {},
         "the manifest does not tell the directory of disk 0 as the image holds it (entry 190)"},
        {"the directory unreadable",
         [](ProgramImage& p) { p.locator.program.erase({0, 8}); }, {{"disk00/file_02.bin", text(10, 1)}}, {},
         "the directory of disk 0 cannot be written: track 0 sector 8 is missing or short"},
    };
    for (const Case& c : cases) {
        ProgramImage p = programImage();
        c.damage(p);
        EXPECT_EQ(planRebuild(p.manifest, c.changed, p.directories, p.locator, p.bytes, c.options).error(), c.message) << c.what;
    }
    // A block's neighbour in the same sector is no conflict.
    ProgramImage p = programImage();
    // file_02.bin fills blocks 0 to 2 and entry 10 has block 3 of the same sector. Conflicts are
    // judged by blocks, so the neighbour neither stops the edit nor changes.
    programRebuiltAndChecked(p, {{"disk00/file_02.bin", text(768, 9)}});
    // Nor is a block shared with a file that did not change, where the
    // new bytes leave it as it is.
    p.disk.setEntry(12, progAddress(30, 1, 1), 1);  // file_be.bin's second block
    p.make();
    // The span has a fixed length, so the directory must hold at least 1024 bytes, which is 256
    // entries of four bytes.
    const auto entries = programEntries(std::span<const std::uint8_t, 1024>(p.directories[0].data(), 1024));
    // Looked up by the index each entry carries, so nothing here depends on its position in the
    // list.
    const auto e190 = std::find_if(entries.begin(), entries.end(), [](const ProgramEntry& e) { return e.index == 190; });
    ASSERT_NE(e190, entries.end());
    Bytes be = gather(p.bytes, readablePieces(*e190, p.locator));
    ASSERT_EQ(be.size(), 512u);
    // Byte 3 lies in block 0, which file_be.bin holds alone. Block 1 is written back as it was, so
    // file_0c.bin stays the same.
    be[3] ^= 1;
    programRebuiltAndChecked(p, {{"disk00/file_be.bin", be}});
}

TEST(RebuildPlan, TheLargestFileEverRebuilt) {
    // 755712 is 1476 sectors of 512 bytes, more than relocation considers, since it stops below
    // 1440. On the program disk the largest file is 256 blocks of 256 bytes.
    EXPECT_EQ(largestRebuiltFile(Layout::Data), 755712u);
    EXPECT_EQ(largestRebuiltFile(Layout::Program), 65536u);
}

}  // namespace

namespace {

// Puts the stretches end to end in one buffer, so that results can be compared whatever way they
// were cut.
Bytes joined(const Stretches& stretches) {
    Bytes out;
    for (const auto& stretch : stretches) out.insert(out.end(), stretch.begin(), stretch.end());
    return out;
}

// The new image without a copy: the same bytes as the writes applied to a
// copy of the source, whole and at any stretches, cut where it ends.
TEST(PatchedImage, TheSourceWithTheWritesOverIt) {
    Bytes source(100);
    // Each byte holds its own position, so a byte taken from the wrong place shows at once.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);
    const auto run = [](std::uint64_t offset, std::size_t length, std::uint8_t value) {
        return ImageWrite{offset, Bytes(length, value)};
    };
    // Where writes overlap they carry the same value, so the expected image does not depend on the
    // order in which they are applied.
    const struct {
        const char* label;
        std::vector<ImageWrite> writes;
    } cases[] = {
        {"none", {}},
        {"one inside", {run(10, 5, 0xA1)}},
        {"at the start and at the end", {run(0, 3, 0xB1), run(97, 3, 0xB2)}},
        {"side by side", {run(20, 4, 0xC1), run(24, 4, 0xC2)}},
        {"out of order", {run(60, 2, 0xD1), run(30, 2, 0xD2)}},
        {"meeting, alike where they meet", {run(40, 6, 0xE1), run(43, 6, 0xE1)}},
        {"one within another", {run(50, 10, 0xF1), run(52, 3, 0xF1)}},
        {"the whole image", {run(0, 100, 0x77)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RebuildPlan plan;
        plan.writes = c.writes;
        // The plain copy with the writes laid over it is the reference for all the checks below.
        const Bytes expected = applied(source, plan);
        const PatchedImage image(source, c.writes);
        EXPECT_EQ(image.size(), source.size());
        EXPECT_EQ(joined(image.whole()), expected);
        // Writes at the very start, at the very end or side by side leave gaps of no length, and
        // those may not come out as empty stretches.
        for (const auto& stretch : image.whole()) EXPECT_FALSE(stretch.empty());
        // The pieces cross the edges of the writes: 23 and 24 lie in two adjoining writes, and 59
        // to 61 run from one write into another. The piece at 95 runs five bytes past the end, and
        // the one at 100 lies wholly outside.
        const std::vector<std::vector<Piece>> asked = {
            {{0, 100}}, {{5, 10}, {41, 6}, {99, 1}}, {{23, 2}, {59, 3}}, {{95, 10}}, {{100, 4}}, {}};
        for (const std::vector<Piece>& pieces : asked) {
            Bytes want;
            // Builds the answer byte by byte. The second condition of the inner loop cuts a piece
            // where the image ends, so {95, 10} gives five bytes and {100, 4} gives none.
            for (const Piece& p : pieces)
                for (std::uint64_t i = p.offset; i < p.offset + p.length && i < expected.size(); ++i)
                    want.push_back(expected[i]);
            EXPECT_EQ(joined(image.at(pieces)), want) << pieces.size() << " pieces";
        }
    }
}

}  // namespace

namespace {

// Two runs of stretches are the same bytes however each is cut.
TEST(Stretches, TheSameBytesHoweverTheyAreCut) {
    const Bytes bytes = text(40, 3);
    const std::span<const std::uint8_t> all(bytes);
    const Stretches whole = {all};
    // Pieces of 7, 0, 20 and 13 bytes make up the same 40. The empty one in the middle must be
    // stepped over and not taken for the end.
    const Stretches cut = {all.subspan(0, 7), all.subspan(7, 0), all.subspan(7, 20), all.subspan(27)};
    EXPECT_TRUE(sameStretches(whole, cut));
    EXPECT_TRUE(sameStretches(cut, whole));
    // No stretches at all and a single empty stretch both stand for zero bytes, so they are equal.
    EXPECT_TRUE(sameStretches({}, {all.subspan(5, 0)}));
    Bytes other = bytes;
    // Byte 30 falls in the last stretch of the cut run, so the comparison has to go on past the
    // earlier boundaries to find it.
    other[30] ^= 1;
    EXPECT_FALSE(sameStretches(cut, {std::span<const std::uint8_t>(other)}));
    // Being alike up to the end of the shorter run is not enough: 39 bytes against 40 differ.
    EXPECT_FALSE(sameStretches(cut, {all.subspan(0, 39)}));
    // Here the lengths agree, 20 bytes each, and only the contents differ.
    EXPECT_FALSE(sameStretches({all.subspan(0, 20)}, {all.subspan(20, 20)}));
}

}  // namespace
