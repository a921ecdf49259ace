// Sample data disks: two disks in one D88 image, with names that show the
// duplicate rule (a second DATA becomes DATA_, also across the disks) and
// the COM rule (COM1 is written as _OM1), and, last on the second disk so
// that the second disk's MAP still follows the first disk's MAP, one packed
// file: TEXT, the game's story text as a translator unpacks, edits and packs
// it again; and another dump of the same disks, for the patch's worked
// example.
#include <algorithm>
#include <vector>

#include "datadisk.h"
#include "fixturefiles.h"
#include "packedfiles.h"
#include "samples.h"

namespace {

std::string text(const std::string& line, std::size_t size) {
    std::string out;
    while (out.size() < size) out += line;
    out.resize(size);
    return out;
}

// The story text, 3,494 bytes of lines that do not repeat: packed, it fills
// four sectors but for some 40 bytes, so that a few lines more need a fifth.
std::string story() {
    const char* lines[] = {
        "Chapter one: the road to the northern pass.\n",
        "Rain had fallen on the valley for three days when the messenger came.\n",
        "He carried a letter sealed with the king's own ring, and a broken sword.\n",
        "\"The beacons on the mountain are dark,\" he said, \"and the wardens are gone.\"\n",
        "Lina read the letter twice by the light of the forge before she spoke.\n",
        "\"Then someone must climb to the pass and light them again.\"\n",
        "Her brother Tomas laughed, but he was already reaching for his cloak.\n",
        "They left before dawn, with bread, a lantern and their father's map.\n",
        "At noon a shepherd warned them of wolves that walked like men.\n",
        "That night the lantern burned green, and neither of them slept.\n",
        "Chapter two: the keeper of the bridge.\n",
        "A rope bridge crossed the gorge, and an old woman sat at its end.\n",
        "\"Three questions,\" she said, \"and a wrong answer costs the crossing.\"\n",
        "\"What runs without feet, sings without a mouth, and never sleeps?\"\n",
        "Tomas guessed the wind; Lina said the river, and the woman nodded.\n",
        "\"What grows the more you take from it?\" A hole, said Tomas, grinning.\n",
        "\"And what did the wardens see, the night the beacons died?\"\n",
        "Neither could answer, so the keeper told them, and her voice shook.\n",
        "\"A star fell behind the mountain, and the mountain opened its eye.\"\n",
        "She let them cross all the same, and gave Lina a ring of black iron.\n",
        "Chapter three: the watchtower.\n",
        "Snow lay on the steps of the tower, and no footprints marked it.\n",
        "Inside, the wardens' table was set for supper, the candles burned down.\n",
        "In the warden's journal the last page held a single shaking line:\n",
        "\"It asks for the ring. Do not give it the ring.\"\n",
        "Lina closed the book and felt the iron grow cold upon her finger.\n",
        "Above them the great beacon waited, heaped with oil-soaked wood.\n",
        "Tomas struck the flint; the spark caught, and fire leapt into the sky.\n",
        "Across the valley, one by one, the other beacons answered.\n",
        "And far beneath the mountain, something vast turned over in its sleep.\n",
        "Chapter four: the eye of the mountain.\n",
        "In the morning the snow on the tower steps was melting, though no sun shone.\n",
        "A low hum rose from the rock, like a choir singing far under the earth.\n",
        "Tomas pressed his ear to the wall and swore he could hear words in it.\n",
        "Lina unrolled their father's map and found a door drawn where none should be.\n",
        "Behind the tower, a crack had opened in the cliff, wide enough for one.\n",
        "They lit the lantern; its flame bent towards the dark as if it were called.\n",
        "At its end lay a hall so large that the lantern could not find its walls.\n",
        "In the middle of the floor a single eye of amber glass, taller than a house,\n",
        "slowly opened, and the light behind it was the colour of the falling star.\n",
        "Chapter five: what the mountain wanted.\n",
        "\"You have lit my beacons,\" said a voice that came from everywhere at once.\n",
        "\"For a hundred years the fire kept me dreaming. Now I am awake, and hungry.\"\n",
        "Tomas raised the broken sword, which was all the messenger had left them.\n",
        "Lina held up her hand instead, and the iron ring caught the amber light.\n",
        "For a moment nobody in the great hall dared to breathe.\n",
        "\"Give me the ring,\" said the mountain, \"and I will sleep for a thousand more.\"\n",
        "She remembered the journal, the empty table, the candles burned to nothing.\n",
        "\"The wardens would not give it to you,\" she said, \"and neither will I.\"\n",
        "The hall shook; stones rained from the dark, and the great eye narrowed.\n",
        "Then the broken sword began to glow, and Tomas understood at last\n",
        "why the king had sent a blade that could no longer cut.\n",
        "To be continued in the second book of Ardane.\n",
    };
    std::string out;
    for (const char* line : lines) out += line;
    return out;
}

void writeDataDisks(const std::filesystem::path& dir) {
    using namespace fixtures;
    const Bytes packedStory = packFile(toBytes(story()));
    const auto textSectors = static_cast<std::uint16_t>((packedStory.size() + kDataSectorSize - 1) / kDataSectorSize);
    DataDisk first;
    first.name = "SAMPLE 1";
    first.files = {
        {"TITL", 10, 13, toBytes(text("ARDANE TITLE SCREEN DATA\n", 4 * 512))},
        {"DATA", 14, 14, toBytes(text("first DATA file\n", 512))},
        {"DATA", 15, 16, toBytes(text("second DATA file, written as DATA_\n", 2 * 512))},
        {},
        {"COM1", 17, 17, toBytes(text("a name a device would take: _OM1\n", 512))},
        {"MAP", 20, 35, patternFile(20, 16)},
    };
    DataDisk second;
    second.name = "SAMPLE 2";
    second.files = {
        {"MAP", 10, 11, toBytes(text("the second disk's first MAP follows disk one's MAP: MAP_\n", 2 * 512))},
        {"END", 12, 12, toBytes(text("the end\n", 512))},
        {"TEXT", 13, static_cast<std::uint16_t>(13 + textSectors - 1), packedStory},
    };
    writeFile(dir / "datadisks.d88", buildD88({makeDataDisk(first), makeDataDisk(second)}));

    // Another dump of the same two disks, as a player may hold it: other
    // names in the disk headers and every track's sectors stored in
    // another order. Its files are the same; a file-level patch applies.
    std::vector<D88Disk> other = {makeDataDisk(first), makeDataDisk(second)};
    other[0].name = "MY COPY 1";
    other[1].name = "MY COPY 2";
    for (D88Disk& disk : other)
        for (auto& [index, track] : disk.tracks) std::reverse(track.sectors.begin(), track.sectors.end());
    writeFile(dir / "datadisks-other.d88", buildD88(other));
}

sample::Registration registration("datadisks", writeDataDisks);

}  // namespace
