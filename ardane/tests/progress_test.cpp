// The progress line: nothing for work that ends within a second or where no
// one watches, a line that is rewritten in place, and cleared at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "files.h"
#include "shell/progress.h"

namespace {

using namespace std::chrono_literals;

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    ardane::Progress::Clock clock() {
        return [this] { return now; };
    }
};

std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(Progress, QuietForTheFirstSecondThenShownAndClearedAtTheEnd) {
    std::FILE* sink = fixtures::temporaryStream();
    ASSERT_NE(sink, nullptr);
    FakeClock time;
    {
        ardane::Progress progress("packing x", 200, sink, true, time.clock());
        progress.update(50);
        time.now += 900ms;
        progress.update(60);
        EXPECT_EQ(contents(sink), "");  // under a second: nothing
        std::fseek(sink, 0, SEEK_END);
        time.now += 200ms;
        progress.update(100);
        time.now += 50ms;
        progress.update(150);  // too soon after the last: not shown
        time.now += 300ms;
        progress.update(200);
    }
    EXPECT_EQ(contents(sink), "\rpacking x: 50%\rpacking x: 100%\r" + std::string(15, ' ') + "\r");
    std::fclose(sink);
}

TEST(Progress, NothingWhereNoTerminalWatches) {
    std::FILE* sink = fixtures::temporaryStream();
    ASSERT_NE(sink, nullptr);
    FakeClock time;
    {
        ardane::Progress progress("packing x", 10, sink, false, time.clock());
        time.now += 5s;
        progress.update(5);
    }
    EXPECT_EQ(contents(sink), "");
    std::fclose(sink);
}

}  // namespace
