// The sharing modes of the file operations on Windows: an image open for
// reading may be read by others but not written; a file being written may
// not be opened by anyone else.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "fileops.h"
#include "files.h"
#include "scratch.h"

using namespace fixtures;

namespace {

// Whether another opener gets the file with this access (and sharing all).
bool othersMayOpen(const std::string& path, DWORD access) {
    const HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << path;
        return false;
    }
    CloseHandle(h);
    return true;
}

TEST(FileOpsWindows, SharingModes) {
    ScratchDir dir;
    const std::string path = (dir / "image.d88").string();
    writeFile(path, randomBytes(1000, 4));

    const fileops::FileHandle in = fileops::openForRead(path.c_str());
    ASSERT_NE(in, fileops::kInvalidHandle);
    EXPECT_TRUE(othersMayOpen(path, GENERIC_READ));
    EXPECT_FALSE(othersMayOpen(path, GENERIC_WRITE));
    // A second reader of our own, as progdisk never needs but may have.
    const fileops::FileHandle again = fileops::openForRead(path.c_str());
    EXPECT_NE(again, fileops::kInvalidHandle);
    fileops::closeFile(again);
    fileops::closeFile(in);
    EXPECT_TRUE(othersMayOpen(path, GENERIC_WRITE));

    const std::string outPath = (dir / "file_01.bin").string();
    const fileops::FileHandle out = fileops::createForWrite(outPath.c_str());
    ASSERT_NE(out, fileops::kInvalidHandle);
    EXPECT_FALSE(othersMayOpen(outPath, GENERIC_READ));
    EXPECT_FALSE(othersMayOpen(outPath, GENERIC_WRITE));
    EXPECT_EQ(fileops::openForRead(outPath.c_str()), fileops::kInvalidHandle);
    fileops::closeFile(out);
    EXPECT_TRUE(othersMayOpen(outPath, GENERIC_READ));
}

}  // namespace
