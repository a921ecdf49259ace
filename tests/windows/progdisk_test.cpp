// progdisk on Windows: paths are bytes of code page 932, in which the trail
// byte of a double-byte character may be 0x5C, the backslash. Run from a
// folder whose name holds such characters, the program still finds its own
// folder, names itself and reads its image there.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "progdisk_builder.h"
#include "scratch.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = PROGDISK_PATH;

// 表 and ソ in code page 932: 0x95 0x5C and 0x83 0x5C.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

// A path of the ANSI code page as the file system names it.
fs::path ansiPath(const std::string& path) {
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (n <= 0) throw std::runtime_error("not a path of the ANSI code page");
    std::wstring wide(static_cast<std::size_t>(n - 1), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), n);
    return fs::path(wide);
}

TEST(ProgDiskWindows, RunsFromAFolderWithAShiftJisName) {
    if (GetACP() != 932) {
        GTEST_SKIP() << "needs the ANSI code page 932 (under wine: LC_ALL=ja_JP.UTF-8, a locale the host has); "
                        "this system's is "
                     << GetACP();
    }
    ScratchDir dir("progdisk");
    ProgramDisk disk;
    disk.setEntry(1, progAddress(1, 1), 1);
    disk.setEntry(194, progAddress(2, 2), 2);

    const std::string folder = dir.path().string() + "\\" + kHyou + kSo;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
    const std::string exe = folder + "\\" + kSo + ".exe";
    ASSERT_TRUE(CopyFileA(kProgram.c_str(), exe.c_str(), FALSE)) << GetLastError();

    const std::vector<std::pair<std::string, Bytes>> images = {{kHyou + ".d88", disk.d88()},
                                                                {kHyou + kSo, disk.raw()}};
    for (const auto& [name, bytes] : images) {
        SCOPED_TRACE(name);
        writeFile(ansiPath(folder + "\\" + name), bytes);
        const RunResult r = runProgram(exe, {folder + "\\" + name}, dir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const fs::path out = ansiPath(folder + "\\file2zip");
        EXPECT_EQ(listTree(out), (std::vector<std::string>{"file_01.bin", "file_c2.bin"}));
        EXPECT_EQ(readFile(out / "file_01.bin"), disk.span(progAddress(1, 1), 256));
        EXPECT_EQ(readFile(out / "file_c2.bin"), disk.span(progAddress(2, 2), 512));
        fs::remove_all(out);
    }
    // Nothing was made beside the folder, nor inside it but file2zip.
    EXPECT_EQ(listTree(dir.path()).size(), 1u + 1u + images.size());

    const RunResult usage = runProgram(exe, {}, dir.path());
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.out, "usage: " + kSo + ".exe [program disk image]\n");
}

}  // namespace
