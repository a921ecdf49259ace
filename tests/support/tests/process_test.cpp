// The harness itself: arguments reach the program exactly, standard input
// is fed, standard output and standard error come back apart and unchanged,
// the working folder is the one asked for, exit codes are what the host
// reports, and a program that hangs is stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

const std::string kEcho = ECHOARGS_PATH;

TEST(RunProgram, ArgumentsArriveExactly) {
    ScratchDir dir;
    const std::vector<std::string> args = {"plain", "two words", "", "a\"quote", "back\\slash", "trailing\\",
                                           "\\\\\"mixed\\\" \\", "tab\there", "\x83\x5C"};
    std::vector<std::string> all = {"0"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = runProgram(kEcho, all, dir.path());
    std::string expected;
    for (const auto& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "0 entries\n");
}

TEST(RunProgram, InputWorkingFolderAndStreams) {
    ScratchDir dir;
    writeFile(dir / "one", std::string("1"));
    writeFile(dir / "two", std::string("2"));
    RunOptions options;
    // The helper reads its standard input in the C runtime's default mode,
    // so no carriage return is part of the input.
    options.input = std::string("line one\nline two\n\x00\xFF", 20);
    const RunResult r = runProgram(kEcho, {"0"}, dir.path(), options);
    EXPECT_EQ(r.out, options.input);
    EXPECT_EQ(r.err, "2 entries\n");
}

TEST(RunProgram, ExitCodesAsTheHostReportsThem) {
    ScratchDir dir;
    for (int code : {0, 1, 7, 255, -1, -2, -3, -8}) {
        EXPECT_EQ(runProgram(kEcho, {std::to_string(code)}, dir.path()).exitCode, exitCodeOf(code)) << code;
    }
    EXPECT_EQ(exitCodeOf(-1), kWholeExitCodes ? -1 : 255);
}

TEST(RunProgram, AProgramThatHangsIsStopped) {
    ScratchDir dir;
    RunOptions options;
    options.timeoutSeconds = 1;
    const RunResult r = runProgram(kEcho, {"0", "hang"}, dir.path(), options);
    EXPECT_TRUE(r.timedOut);
}

}  // namespace
