// Sample packed data: a packed text file for lzfile and a music archive of
// packed pieces for lzmusic, made by the kit's packer as `ardane pack` and
// `ardane pack-music` make them.
#include <string>
#include <vector>

#include "fixturefiles.h"
#include "packedfiles.h"
#include "samples.h"

namespace {

void writePackedText(const std::filesystem::path& dir) {
    using namespace fixtures;
    std::string text;
    const char* lines[] = {
        "Long ago the kingdom of Ardane lay under a quiet sky.\r\n",
        "Then the dragon woke beneath the northern mountains,\r\n",
        "and the castle bells rang through the night.\r\n",
    };
    for (int verse = 0; verse < 40; ++verse) {
        for (const char* line : lines) text += line;
        text += "-- verse " + std::to_string(verse + 1) + " --\r\n";
    }
    writeFile(dir / "OPENING.TXT", packFile(toBytes(text)));
}

// Music-like pieces: a short header, then notes that repeat with changes.
fixtures::Bytes piece(int number, std::size_t notes) {
    fixtures::Bytes out = {'M', 'L', 'D', static_cast<std::uint8_t>(number)};
    for (std::size_t i = 0; i < notes; ++i) {
        out.push_back(static_cast<std::uint8_t>(0x90 + number % 4));
        out.push_back(static_cast<std::uint8_t>(48 + (i * 5 + number) % 24));
        out.push_back(static_cast<std::uint8_t>(i % 16 == 15 ? 0x60 : 0x18));
    }
    return out;
}

void writeMusicArchive(const std::filesystem::path& dir) {
    using namespace fixtures;
    const std::vector<Bytes> pieces = {piece(0, 400), piece(1, 1200), {}, piece(3, 50), piece(4, 3000)};
    writeFile(dir / "BGM.DAT", packArchive(pieces));
}

sample::Registration packedText("packedtext", writePackedText);
sample::Registration musicArchive("musicarchive", writeMusicArchive);

}  // namespace
