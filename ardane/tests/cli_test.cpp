// ardane's command line, the same for every subcommand: every mistake ends
// with the usage line of where it was made; every word that is not "-x" or
// "--xx" is a path; standard output is checked when the run ends.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ardanerun.h"
#include "d88builder.h"
#include "datadisk.h"
#include "files.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;
using ardanetest::ardane;

namespace {

TEST(ArdaneCommandLine, EachMistakeEndsWithTheUsageLineOfItsSubcommand) {
    const struct {
        std::string command;
        std::string usage;
    } cases[] = {
        {"pack", "ardane pack FILE [-o OUT] [--fast] [--force]"},
        {"unpack", "ardane unpack FILE [-o OUT] [--force]"},
        {"check", "ardane check FILE..."},
        {"pack-music", "ardane pack-music -o ARCHIVE [--fast] PIECE..."},
        {"join-offsets", "ardane join-offsets -o ARCHIVE SEGMENT..."},
        {"join-music", "ardane join-music [DIR] [-o OUT]"},
        {"join-mdt", "ardane join-mdt [DIR] [-o OUT]"},
        {"info", "ardane info IMAGE [--sectors] [--json]"},
        {"list", "ardane list IMAGE [--hashes] [--json] [--layout data|program]"},
        {"extract", "ardane extract IMAGE DIR [--layout data|program]"},
        {"rebuild", "ardane rebuild DIR -o NEW [--relocate] [--image PATH]"},
    };
    ScratchDir dir("cli");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Named before a missing argument would be.
        const RunResult r = ardane(dir, {c.command, "--verbose"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: unknown option '--verbose' (ardane " + c.command + " --help lists them)\n" +
                             "usage: " + c.usage + "\n");
    }
    EXPECT_TRUE(listTree(dir.path()).empty());
}

// A flag takes no value: the word after it is looked at as any other.
TEST(ArdaneCommandLine, AnUnknownOptionAfterAFlagIsNamed) {
    const std::vector<std::vector<std::string>> lines = {
        {"info", "a.d88", "--json", "--bogus"},     {"info", "a.d88", "--sectors", "--bogus"},
        {"list", "a.d88", "--hashes", "--bogus"},   {"pack", "FILE", "--fast", "--bogus"},
        {"unpack", "FILE", "--force", "--bogus"},   {"rebuild", "DIR", "-o", "NEW", "--relocate", "--bogus"},
        {"pack", "--force", "--fast", "--bogus"},
    };
    ScratchDir dir("cli");
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = ardane(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  "ardane: error: unknown option '--bogus' (ardane " + args[0] + " --help lists them)\n");
    }
    EXPECT_TRUE(listTree(dir.path()).empty());
}

// An option's value is a path, and a word that is an option is none: the
// forgotten NEW of "rebuild DIR -o --relocate" makes no file "--relocate".
TEST(ArdaneCommandLine, AnOptionIsNoOptionsValue) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"rebuild", "DIR", "-o", "--relocate"},
         "ardane: error: -o is given no value: --relocate is an option, not a path\n"
         "usage: ardane rebuild DIR -o NEW [--relocate] [--image PATH]\n"},
        {{"pack", "FILE", "--output", "--fast"},
         "ardane: error: --output is given no value: --fast is an option, not a path\n"
         "usage: ardane pack FILE [-o OUT] [--fast] [--force]\n"},
        {{"list", "a.d88", "--layout", "--json"},
         "ardane: error: --layout is given no value: --json is an option, not a path\n"
         "usage: ardane list IMAGE [--hashes] [--json] [--layout data|program]\n"},
        {{"unpack", "FILE", "-o", "-x"},
         "ardane: error: -o is given no value: -x is an option, not a path\n"
         "usage: ardane unpack FILE [-o OUT] [--force]\n"},
        {{"rebuild", "DIR", "--relocate", "-o"},
         "ardane: error: -o is given no value\n"
         "usage: ardane rebuild DIR -o NEW [--relocate] [--image PATH]\n"},
        {{"join-music", "-o", "--", "DIR"},
         "ardane: error: -o is given no value\n"
         "usage: ardane join-music [DIR] [-o OUT]\n"},
        {{"list", "a.d88", "--layout"},
         "ardane: error: --layout is given no value\n"
         "usage: ardane list IMAGE [--hashes] [--json] [--layout data|program]\n"},
    };
    ScratchDir dir("cli");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = ardane(dir, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(listTree(dir.path()).empty());
    // "-" stays a path, as everywhere.
    writeFile(dir / "FILE", toBytes("text"));
    EXPECT_EQ(ardane(dir, {"pack", "FILE", "-o", "-"}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "-"));
}

// The whole loop, from the image to a new one, closes the overview.
TEST(ArdaneCommandLine, HelpEndsWithTheWayBack) {
    ScratchDir dir("cli");
    const RunResult r = ardane(dir, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string loop = "  ardane extract IMAGE DIR\n"
                             "  ardane check DIR/disk00/FILE   (or ardane pack DIR/disk00/FILE, once edited)\n"
                             "  ardane rebuild DIR -o NEW --relocate\n";
    ASSERT_GE(r.out.size(), loop.size());
    EXPECT_EQ(r.out.substr(r.out.size() - loop.size()), loop) << r.out;
    // Only there: a subcommand's help is its own.
    EXPECT_EQ(ardane(dir, {"extract", "--help"}).out.find("ardane rebuild DIR"), std::string::npos);
}

// A leading "/" is a path, as the seven open it, on Windows too.
TEST(ArdaneCommandLine, AWordThatIsNoOptionIsAPath) {
    ScratchDir dir("cli");
    const std::vector<std::vector<std::string>> lines = {
        {"list", "/no-such-folder/image.d88"},
        {"info", "/no-such-folder/image.d88"},
        {"extract", "/no-such-folder/image.d88", "out"},
        {"pack", "/no-such-folder/FILE"},
        {"check", "-", "/no-such-folder/FILE"},
    };
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(args[0]);
        const RunResult r = ardane(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("/no-such-folder/"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("required"), std::string::npos) << r.err;
    }
}

#ifndef _WIN32
// The program run through the shell with its standard output sent where
// `redirect` says, after `prelude`.
RunResult throughShell(const ScratchDir& dir, const std::string& prelude, const std::vector<std::string>& args,
                       const std::string& redirect) {
    std::vector<std::string> shellArgs = {"-c", prelude + "exec \"$0\" \"$@\" " + redirect, ARDANE_PATH};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProgram("/bin/sh", shellArgs, dir.path());
}

std::vector<std::vector<std::string>> printingCommands() {
    return {{"--help"}, {"info", "disks.d88"}, {"list", "disks.d88"}, {"list", "--json", "disks.d88"},
            {"pack", "text", "-o", "text.lz"}};
}

void prepare(const ScratchDir& dir) {
    DataDisk disk;
    disk.files.push_back({"TITL", 10, 13, patternFile(10, 4)});
    writeFile(dir / "disks.d88", buildD88Disk(makeDataDisk(disk)));
    writeFile(dir / "text", toBytes("a text to pack!\n"));  // 16 bytes: a whole last group
}
#endif

TEST(ArdaneCommandLine, AFullDiskAtStandardOutputIsAnError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no /dev/full";
#else
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    ScratchDir dir("cli");
    prepare(dir);
    for (const std::vector<std::string>& args : printingCommands()) {
        SCOPED_TRACE(args[0]);
        const RunResult r = throughShell(dir, "", args, "> /dev/full");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "ardane: error: cannot write standard output: No space left on device\n");
    }
#endif
}

// A pipe whose reader has gone, as after head: no error line. The system's
// own tools end by SIGPIPE; where it is ignored the write fails, and the
// run ends quietly with exit code 1.
TEST(ArdaneCommandLine, APipeClosedByItsReaderEndsTheRunQuietly) {
#ifdef _WIN32
    GTEST_SKIP() << "the shell's named pipes are POSIX";
#else
    ScratchDir dir("cli");
    prepare(dir);
    const std::string closedPipe = "mkfifo pipe && exec 4<>pipe 5>pipe 4<&- && ";
    for (const std::vector<std::string>& args : printingCommands()) {
        SCOPED_TRACE(args[0]);
        const RunResult asTools = throughShell(dir, closedPipe, args, ">&5");
        EXPECT_EQ(asTools.err, "");
        EXPECT_TRUE(asTools.signal == SIGPIPE || asTools.exitCode == 1) << asTools.exitCode;
        std::filesystem::remove(dir / "pipe");
        const RunResult ignored = throughShell(dir, "trap '' PIPE && " + closedPipe, args, ">&5");
        EXPECT_EQ(ignored.signal, 0);
        EXPECT_EQ(ignored.exitCode, 1);
        EXPECT_EQ(ignored.err, "");
        std::filesystem::remove(dir / "pipe");
    }
#endif
}

}  // namespace
