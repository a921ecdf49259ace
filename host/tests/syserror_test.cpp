// The system's error codes and texts, on every host.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/syserror.h"

namespace {

TEST(SystemError, TheLastCodeIsTheOneSet) {
    host::setLastSystemError(host::errorCode(host::KnownError::endedEarly));
    EXPECT_EQ(host::lastSystemError(), host::errorCode(host::KnownError::endedEarly));
    host::setLastSystemError(0);
    EXPECT_EQ(host::lastSystemError(), 0);
}

// Each failure a program finds for itself has a code of its own, and the
// host has a text for it, whole and without a line break.
TEST(SystemError, KnownErrorsHaveCodesAndTextsOfTheirOwn) {
    std::set<int> codes;
    std::set<std::string> texts;
    for (const host::KnownError error :
         {host::KnownError::outOfMemory, host::KnownError::endedEarly, host::KnownError::notRegularFile}) {
        const int code = host::errorCode(error);
        const std::string text = host::systemErrorText(code);
        EXPECT_NE(code, 0);
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_NE(text.back(), '\n') << code;
        EXPECT_NE(text.back(), '\r') << code;
        codes.insert(code);
        texts.insert(text);
    }
    EXPECT_EQ(codes.size(), 3u);
    EXPECT_EQ(texts.size(), 3u);
}

// A code the host has no text for still gets one.
TEST(SystemError, AnUnknownCodeHasAText) {
    const std::string text = host::systemErrorText(0x2ABCDEF1);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
}

}  // namespace
