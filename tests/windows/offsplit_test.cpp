// offsplit on Windows: backslash and colon end a folder part (a slash too,
// as Windows reads it as a backslash).
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "musicarchive.h"
#include "splitcase.h"

using namespace fixtures;

namespace {

const std::string kProgram = OFFSPLIT_PATH;

TEST(OffsplitWindows, SeparatorsAndWhereTheSegmentFilesGo) {
    const Bytes kB = offsetTableArchive({toBytes("b only")});
    const Bytes kC = offsetTableArchive({toBytes("c's")});
    // "<drive>:x.bin" names x.bin in the current folder of that drive; the
    // scratch folder is the current folder of its own drive.
    ScratchDir probe;
    const std::string drive = probe.path().string().substr(0, 1);
    runCase(kProgram,
            {"backslash, colon and slash",
             {folder("data"), file("data/song.dat", kB), folder("dir.x"), file("dir.x/file", kC),
              file("x.bin", kB), file("y.dat", kC)},
             {"data\\song.dat", "dir.x\\file", drive + ":x.bin", "dir.x/file", ".\\y.dat"},
             "cur : 0004 next : 000a - length : 0006\nname : data\\song00.MLD\n\n"
             "cur : 0004 next : 0007 - length : 0003\nname : 00.MLD\n\n"
             "cur : 0004 next : 000a - length : 0006\nname : " + drive + ":x00.MLD\n\n"
             "cur : 0004 next : 0007 - length : 0003\nname : 00.MLD\n\n"
             "cur : 0004 next : 0007 - length : 0003\nname : .\\y00.MLD\n\n",
             0,
             {folder("data"), file("data/song.dat", kB), folder("dir.x"), file("dir.x/file", kC),
              file("x.bin", kB), file("y.dat", kC), file("data/song00.MLD", toBytes("b only")),
              file("00.MLD", toBytes("c's")), file("x00.MLD", toBytes("b only")), file("y00.MLD", toBytes("c's"))}});
}

}  // namespace
