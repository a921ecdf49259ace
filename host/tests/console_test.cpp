// The console facts of the host.
#include <gtest/gtest.h>

#include <cstdio>

#include "files.h"
#include "host/console.h"

namespace {

// Progress lines go to a terminal only: a file or a pipe never counts as one.
TEST(IsTerminal, AFileIsNoTerminal) {
    std::FILE* file = fixtures::temporaryStream();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(host::isTerminal(file));
    std::fclose(file);
}

}  // namespace
