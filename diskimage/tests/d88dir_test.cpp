// End-to-end tests of d88dir: the built program runs in a scratch folder;
// its standard output, standard error, exit code and files are compared
// byte for byte.
#include <gtest/gtest.h>

#include "datadisk.h"
#include "files.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

const std::string kProgram = D88DIR_PATH;

RunResult runOn(const ScratchDir& dir, const Bytes& image) {
    writeFile(dir / "disk.d88", image);
    return runProgram(kProgram, {"disk.d88"}, dir.path());
}

TEST(D88Dir, ListsAndWritesTheFilesOfOneDisk) {
    ScratchDir dir;
    Bytes prog = patternFile(10, 16);
    DataDisk layout;
    layout.files = {{"PROG", 10, 25, prog}, {"AB", 30, 30, patternFile(30, 1)}};
    RunResult r = runOn(dir, buildD88({makeDataDisk(layout)}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "PROG          TRACK:01 SECTOR:02 SIZE:2000\n"
              "AB            TRACK:03 SECTOR:04 SIZE:0200\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"AB", "PROG", "disk.d88"}));
    EXPECT_EQ(readFile(dir / "PROG"), prog);
    EXPECT_EQ(readFile(dir / "AB"), patternFile(30, 1));
}

}  // namespace
