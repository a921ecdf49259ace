// d88dir on Windows: a directory name that Windows would read as a path
// (backslash, slash, a drive colon) or as a device is listed but not
// written, and the walk goes on with the next entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "datadisk.h"
#include "files.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

const std::string kProgram = D88DIR_PATH;

struct RefusedCase {
    std::string name;  // as it stands in the directory (at most 4 bytes)
    std::string line;  // its listing line
};

TEST(D88DirWindows, NamesThatWindowsReadsAsPathsOrDevicesAreNotWritten) {
    ScratchDir dir;
    // A drive-relative name such as "C:AB" would land in the current folder
    // of the scratch folder's own drive, that is in the scratch folder.
    const std::string drive = dir.path().string().substr(0, 1);
    const std::vector<RefusedCase> cases = {
        {"A\\B", "A\\B           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"A/B", "A/B           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {drive + ":AB", drive + ":AB          TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"NUL", "NUL           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"aux", "aux           TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"PRN.", "PRN.          TRACK:01 SECTOR:02 SIZE:0200\n"},
        {"lpt1", "lpt1          TRACK:01 SECTOR:02 SIZE:0200\n"},
    };
    DataDisk layout;
    std::string expected;
    for (const auto& c : cases) {
        layout.files.push_back({c.name, 10, 10, patternFile(10, 1)});
        expected += c.line;
    }
    layout.files.push_back({"LAST", 11, 11, patternFile(11, 1)});
    expected += "LAST          TRACK:01 SECTOR:03 SIZE:0200\n";

    // Folder "A" exists, so "A\B" and "A/B" would have a place to go.
    std::filesystem::create_directory(dir / "A");
    writeFile(dir / "disk.d88", buildD88({makeDataDisk(layout)}));
    RunResult r = runProgram(kProgram, {"disk.d88"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"A/", "LAST", "disk.d88"}));
    EXPECT_EQ(readFile(dir / "LAST"), patternFile(11, 1));
}

}  // namespace
