// The executable's own path, as the system gives it.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/exepath.h"

namespace {

TEST(ExecutablePath, NamesThisTest) {
    const auto path = host::executablePath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe") ||
                std::filesystem::path(*path).stem() == "host_test");
}

}  // namespace
