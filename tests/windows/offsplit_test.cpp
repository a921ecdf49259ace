// offsplit on Windows: backslash and colon end a folder part (a slash too,
// as Windows reads it as a backslash), and a trail byte 0x5C of code page
// 932 does not.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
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

// Writes `bytes` to the file of the ANSI name `path`, as the user's own
// tools would make it.
void writeAnsiFile(const std::string& path, const Bytes& bytes) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    CloseHandle(h);
}

// The names in the folder `path`, in the ANSI code page, sorted.
std::vector<std::string> ansiNamesIn(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string n = found.cFileName;
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Code page 932: "\x83\x5C" (so) and "\x95\x5C" (hyo) are one character
// each, whose trail byte is a backslash's byte. Stripping the extension must
// not take it for a separator: `offsplit "sub\song.<so>" "x.<hyo>"` writes
// sub\song00.MLD beside the first archive and x00.MLD for the second, not
// both as 00.MLD in the current folder, the second over the first.
TEST(OffsplitWindows, ATrailByte0x5CIsNoSeparator) {
    if (GetACP() != 932)
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932 (the windows preset runs wine in a "
                     << "Japanese locale)";
    const std::string so = "\x83\x5C";
    const std::string hyo = "\x95\x5C";
    const Bytes kB = offsetTableArchive({toBytes("b only")});
    const Bytes kC = offsetTableArchive({toBytes("c's")});
    ScratchDir dir;
    const std::string root = dir.path().string();
    ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
    writeAnsiFile(root + "\\sub\\song." + so, kB);
    writeAnsiFile(root + "\\x." + hyo, kC);

    const RunResult r = runProgram(kProgram, {"sub\\song." + so, "x." + hyo}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "cur : 0004 next : 000a - length : 0006\nname : sub\\song00.MLD\n\n"
              "cur : 0004 next : 0007 - length : 0003\nname : x00.MLD\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ansiNamesIn(root), (std::vector<std::string>{"sub", "x." + hyo, "x00.MLD"}));
    EXPECT_EQ(ansiNamesIn(root + "\\sub"), (std::vector<std::string>{"song." + so, "song00.MLD"}));
    EXPECT_EQ(readFile(dir / "sub" / "song00.MLD"), toBytes("b only"));
    EXPECT_EQ(readFile(dir / "x00.MLD"), toBytes("c's"));
}

}  // namespace
