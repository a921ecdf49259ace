// Sample music archives: an offset-table archive for offsplit (with an empty
// slot, which takes no number), a MUSIC.DAT of 24272 bytes for musicdat and
// an MDT of 21995 bytes for mdtsplit. Every piece begins with a line naming
// it, so each file the tour writes shows where it was cut from.
#include "fixturefiles.h"
#include "musicarchive.h"
#include "samples.h"
#include "sizetables.h"

namespace {

void writeMusicArchives(const std::filesystem::path& dir) {
    using namespace fixtures;
    writeFile(dir / "songs.bin", offsetTableArchive({
                                     musicPiece("songs.bin piece 0\n", 300, 1),
                                     {},  // an empty slot
                                     musicPiece("songs.bin piece 1\n", 520, 2),
                                     musicPiece("songs.bin piece 2\n", 1200, 3),
                                     musicPiece("songs.bin piece 3\n", 64, 4),
                                 }));
    writeFile(dir / "MUSIC.DAT", concatenate(sizeTableSegments(musicsplit::musicSizes24272, 1000)));
    writeFile(dir / "MDT", concatenate(sizeTableSegments(musicsplit::mdtSizes, 2000)));
}

sample::Registration registration("music", writeMusicArchives);

}  // namespace
