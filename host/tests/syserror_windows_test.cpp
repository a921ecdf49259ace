// The system's error text on Windows: the message table's text, without
// the line break that ends it there.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "host/syserror.h"
#include "hosterror.h"

using namespace fixtures;

namespace {

TEST(SystemErrorText, IsTheMessageTableTextWithoutItsLineBreak) {
    EXPECT_EQ(host::systemErrorText(ERROR_FILE_NOT_FOUND), hostErrorText(HostError::noSuchFile));
    EXPECT_EQ(host::systemErrorText(ERROR_ACCESS_DENIED), hostErrorText(HostError::folderAsFile));
    const std::initializer_list<DWORD> codes = {ERROR_PATH_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_HANDLE_EOF,
                                                ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL, 0x2ABCDEF1};
    for (DWORD code : codes) {
        const std::string text = host::systemErrorText(static_cast<int>(code));
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_NE(text.back(), '\n') << code;
        EXPECT_NE(text.back(), '\r') << code;
    }
}

}  // namespace
