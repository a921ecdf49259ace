// The sharing modes of the host's files on Windows: which other openers may
// have a file while it is open, with each host::Sharing.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "files.h"
#include "host/files.h"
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

TEST(FilesWindows, AnInputSharedForReading) {
    ScratchDir dir;
    const std::string path = (dir / "image.d88").string();
    writeFile(path, randomBytes(1000, 4));

    std::optional<host::File> in = host::openInput(path.c_str(), host::Sharing::Read);
    ASSERT_TRUE(in);
    EXPECT_TRUE(othersMayOpen(path, GENERIC_READ));
    EXPECT_FALSE(othersMayOpen(path, GENERIC_WRITE));
    // A second reader of our own.
    std::optional<host::File> again = host::openInput(path.c_str(), host::Sharing::Read);
    EXPECT_TRUE(again);
    again.reset();
    in.reset();
    EXPECT_TRUE(othersMayOpen(path, GENERIC_WRITE));
}

TEST(FilesWindows, AFileBeingWrittenSharedWithNobody) {
    ScratchDir dir;
    const std::string outPath = (dir / "file_01.bin").string();
    std::optional<host::File> out = host::createTruncating(outPath.c_str(), host::Access::ReadWrite, host::Sharing::None);
    ASSERT_TRUE(out);
    EXPECT_FALSE(othersMayOpen(outPath, GENERIC_READ));
    EXPECT_FALSE(othersMayOpen(outPath, GENERIC_WRITE));
    EXPECT_FALSE(host::openInput(outPath.c_str(), host::Sharing::Read));
    out.reset();
    EXPECT_TRUE(othersMayOpen(outPath, GENERIC_READ));

    // A new file is not shared either.
    const std::string newPath = (dir / "new.bin").string();
    std::optional<host::File> made = host::createNew(newPath.c_str());
    ASSERT_TRUE(made);
    EXPECT_FALSE(othersMayOpen(newPath, GENERIC_READ));
}

// As the C runtime's fopen shares its files: others may read and write.
TEST(FilesWindows, FilesSharedForReadingAndWriting) {
    ScratchDir dir;
    const std::string path = (dir / "piece.mld").string();
    std::optional<host::File> out = host::createTruncating(path.c_str(), host::Access::ReadWrite);
    ASSERT_TRUE(out);
    EXPECT_TRUE(othersMayOpen(path, GENERIC_READ));
    EXPECT_TRUE(othersMayOpen(path, GENERIC_WRITE));
    out.reset();
    std::optional<host::File> in = host::openInput(path.c_str());
    ASSERT_TRUE(in);
    EXPECT_TRUE(othersMayOpen(path, GENERIC_READ));
    EXPECT_TRUE(othersMayOpen(path, GENERIC_WRITE));
}

}  // namespace
