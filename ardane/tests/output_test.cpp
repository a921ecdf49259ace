// ardane's outputs end to end, the same rules for every command that
// writes: a replacement keeps the protection of the file it replaces and
// never replaces a read-only one; a size limit on files is a failed write
// like a full disk, with nothing left behind; what a killed run left beside
// its targets is removed by a later run in the same folder, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "ardanerun.h"
#include "d88builder.h"
#include "datadisk.h"
#include "files.h"
#include "host/process.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;
using ardanetest::ardane;
using ardanetest::snapshot;
namespace fs = std::filesystem;

namespace {

// One data disk of three files, the second 20 sectors (10 KiB) long.
Bytes smallImage() {
    DataDisk disk;
    for (const auto& [name, start, end] : {std::tuple{"TITL", 10, 13}, std::tuple{"MAPS", 14, 33}, std::tuple{"TEXT", 34, 35}})
        disk.files.push_back({name, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end),
                              patternFile(start, end - start + 1)});
    return buildD88Disk(makeDataDisk(disk));
}

#ifndef _WIN32
fs::perms permsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// The program run through the shell, for what runProgram does not set up:
// `prelude` runs first ("ulimit -f 8"), then the program
// takes the shell's place with `redirect` applied.
RunResult throughShell(const ScratchDir& dir, const std::string& prelude, const std::vector<std::string>& args,
                       const std::string& redirect = "") {
    std::vector<std::string> shellArgs = {"-c", prelude + "; exec \"$0\" \"$@\" " + redirect, ARDANE_PATH};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProgram("/bin/sh", shellArgs, dir.path());
}
#endif

TEST(ArdaneOutputs, AReplacementKeepsTheProtectionOfWhatItReplaces) {
#ifdef _WIN32
    GTEST_SKIP() << "a new file takes its folder's access rules on Windows; there are no mode bits to keep";
#else
    ScratchDir dir("outputs");
    writeFile(dir / "private.txt", toBytes("a letter nobody else is to read, a letter nobody else is to read"));
    fs::permissions(dir / "private.txt", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    writeFile(dir / "shared.lz", toBytes("before"));
    fs::permissions(dir / "shared.lz", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    writeFile(dir / "disks.d88", smallImage());
    fs::create_directory(dir / "out");
    fs::permissions(dir / "out", fs::perms::owner_all, fs::perm_options::replace);

    RunResult r = ardane(dir, {"pack", "private.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(permsOf(dir / "private.txt"), fs::perms::owner_read | fs::perms::owner_write);
    r = ardane(dir, {"pack", "disks.d88", "-o", "shared.lz", "--fast"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(permsOf(dir / "shared.lz"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    r = ardane(dir, {"extract", "disks.d88", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(permsOf(dir / "out"), fs::perms::owner_all);
    writeFile(dir / "new.d88", toBytes("an older build"));
    fs::permissions(dir / "new.d88", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    r = ardane(dir, {"rebuild", "out", "-o", "new.d88"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir / "new.d88"), readFile(dir / "disks.d88"));
    EXPECT_EQ(permsOf(dir / "new.d88"), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

// As the seven refuse one: a regular file this user may not write.
TEST(ArdaneOutputs, AReadOnlyFileIsNeverReplaced) {
    ScratchDir dir("outputs");
    writeFile(dir / "text", toBytes("some text to pack, some text to pack"));
    writeFile(dir / "readonly", toBytes("kept as it is"));
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir / "readonly", readable, fs::perm_options::replace);
    fs::permissions(dir / "text", readable | fs::perms::owner_write, fs::perm_options::replace);
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    RunOptions options;
    options.unprivileged = kUnprivilegedSupported;  // root may write any file
    ASSERT_EQ(ardane(dir, {"pack", "text", "-o", "packed.lz"}).exitCode, 0);
    fs::permissions(dir / "packed.lz", readable, fs::perm_options::replace);
    const auto before = snapshot(dir.path());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"pack", "readonly"},
             {"pack", "text", "-o", "readonly"},
             {"unpack", "packed.lz", "-o", "readonly"},
             {"join-offsets", "-o", "readonly", "text", "text"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = runProgram(ARDANE_PATH, args, dir.path(), options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("ardane: error: cannot replace readonly: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    fs::permissions(dir / "readonly", fs::perms::owner_write, fs::perm_options::add);
}

// Bytes sent to a device or a pipe would not be a file, and a file put in
// its place would take it from every program: refused, and left as it is.
TEST(ArdaneOutputs, ADeviceOrAPipeIsNeverReplaced) {
    ScratchDir dir("outputs");
    writeFile(dir / "text", toBytes("some text to pack"));
    std::vector<std::string> targets;
#ifdef _WIN32
    targets.push_back("NUL");
#else
    targets.push_back("/dev/null");
#endif
    if (kHasNamedPipes) {
        makeFifo(dir / "pipe");
        targets.push_back("pipe");
    }
    if (kCanMakeSymlinks && fs::exists("/dev/null")) {
        fs::create_symlink("/dev/null", dir / "null");
        targets.push_back("null");
    }
    const std::vector<std::string> before = listTree(dir.path());
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const RunResult r = ardane(dir, {"pack", "text", "-o", target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ardane: error: " + target + " is a device or a named pipe; ardane writes its outputs as files\n");
        EXPECT_EQ(listTree(dir.path()), before);
    }
    if (kHasNamedPipes) {
        EXPECT_EQ(fs::status(dir / "pipe").type(), fs::file_type::fifo);
    }
    if (kCanMakeSymlinks && fs::exists("/dev/null")) {
        EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
        fs::remove(dir / "null");  // before the scratch folder's cleanup, which follows links
    }
}

// A device or a named pipe given as an input is told as one, by every
// command that reads (opening the pipe waits for no writer).
TEST(ArdaneOutputs, ADeviceOrAPipeAsAnInputIsToldAsOne) {
    ScratchDir dir("outputs");
    std::vector<std::string> inputs;
#ifdef _WIN32
    inputs.push_back("NUL");
#else
    inputs.push_back("/dev/zero");
#endif
    if (kHasNamedPipes) {
        makeFifo(dir / "pipe");
        inputs.push_back("pipe");
    }
    const std::vector<std::string> before = listTree(dir.path());
    for (const std::string& input : inputs) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"check", input}, {"unpack", input, "-o", "out"},
                                                     {"info", input}, {"list", input}, {"extract", input, "out"}}) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const RunResult r = ardane(dir, args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "ardane: error: " + input + " is a device or a named pipe; ardane reads its inputs from files\n");
            EXPECT_EQ(listTree(dir.path()), before);
        }
    }
}

// The system's folder of devices, and the folder of the process's own
// descriptors that /dev/stdout and /dev/fd/1 lead to, hold no files to put
// a new one in the place of: a name there is refused even where it reaches
// a regular file (standard output sent to one), and nothing is made there.
TEST(ArdaneOutputs, ANameAmongTheDevicesIsNeverAFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no folder of devices";
#else
    ScratchDir dir("outputs");
    writeFile(dir / "text", toBytes("some text to pack"));
    const std::string fresh = "/dev/ardane-output-test-" + std::to_string(host::currentProcessId());
    const struct {
        std::string target;
        std::string redirect;
    } cases[] = {
        {fresh, ""},
        {"/dev/stdout", ">stdout.txt"},
        {"/dev/fd/1", ">stdout.txt"},
        {"/proc/self/fd/1", ">stdout.txt"},
    };
    const fs::file_status stdoutLink = fs::symlink_status("/dev/stdout");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const RunResult r = runProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" " + c.redirect, ARDANE_PATH, "pack", "text",
                                                   "-o", c.target}, dir.path());
        const bool made = fs::exists(fresh);
        std::error_code ignored;
        fs::remove(fresh, ignored);
        EXPECT_FALSE(made);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "ardane: error: " + c.target +
                             " is among the system's devices; ardane writes its outputs as files\n");
    }
    EXPECT_EQ(fs::symlink_status("/dev/stdout").type(), stdoutLink.type());
    EXPECT_EQ(readFile(dir / "text"), toBytes("some text to pack"));
#endif
}

// Under ulimit -f each command that writes fails with one line, exit code
// 1, and leaves nothing of its own behind; a killed one would have left a
// ~kit...tmp file or a ~kit.../ folder.
TEST(ArdaneOutputs, ASizeLimitIsAFailedWrite) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on the size of files, nor the shell's ulimit";
#else
    ScratchDir dir("outputs");
    writeFile(dir / "disks.d88", smallImage());
    ASSERT_EQ(ardane(dir, {"extract", "disks.d88", "done"}).exitCode, 0);
    const auto before = snapshot(dir.path());
    const struct {
        std::vector<std::string> args;
        std::string start;  // of the one error line
    } cases[] = {
        {{"pack", "--fast", "disks.d88"}, "ardane: error: cannot write ~kit"},
        {{"extract", "disks.d88", "out"}, "ardane: error: cannot write ~kit"},
        {{"rebuild", "done", "-o", "new.d88"}, "ardane: error: cannot write ~kit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = throughShell(dir, "ulimit -f 8", c.args);  // 4 KiB
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(": File too large\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
#endif
}

// A process id that no process has: above Linux's largest, and not a
// multiple of four, as no Windows process id is.
const std::string kEndedProcess = "99999999";

TEST(ArdaneOutputs, WhatEndedRunsLeftIsRemovedAndNothingElse) {
    ScratchDir dir("outputs");
    const std::string live = std::to_string(host::currentProcessId());  // this test, running
    const std::vector<std::string> leftovers = {"~kit" + kEndedProcess + "-1-0123456789abcdef.tmp",
                                                "~kit" + kEndedProcess + "-12-fedcba9876543210.tmp"};
    const std::string leftFolder = "~kit" + kEndedProcess + "-00000000000000ff";
    for (const std::string& name : leftovers) writeFile(dir / name, toBytes("half a packed file"));
    fs::create_directories(dir / leftFolder / "disk00");
    writeFile(dir / leftFolder / "disk00" / "TITL", toBytes("half an extracted file"));
    // Of a run that still runs, or names of other makings: all stay.
    const std::vector<std::string> kept = {"~kit" + live + "-1-0123456789abcdef.tmp",
                                           "~kit" + kEndedProcess + "-1-0123456789abcde.tmp",
                                           "~kit" + kEndedProcess + "-1-0123456789ABCDEE.tmp",  // none of the names above where case does not count
                                           "~kit" + kEndedProcess + "-0123456789abcdef.tmp",
                                           "~kit" + kEndedProcess + "-1-0123456789abcdef.tmp.bak",
                                           "my~kit" + kEndedProcess + "-1-0123456789abcdef.tmp",
                                           "notes.~kit" + kEndedProcess + "-00000000000000ff",
                                           "text"};
    for (const std::string& name : kept) writeFile(dir / name, toBytes("not a leftover!!"));  // 16 bytes: a whole last group
    fs::create_directory(dir / ("~kit" + kEndedProcess + "-2-0123456789abcdef.tmp"));  // a folder of that name
    fs::create_directory(dir / ("~kit" + live + "-00000000000000ff"));
    fs::create_directory(dir / "sub");
    writeFile(dir / "sub" / leftovers[0], toBytes("in another folder"));

    const RunResult r = ardane(dir, {"pack", "text"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "text: 16 bytes packed: file 22 bytes, stream 18 bytes (112.5%)\n");
    // listFolder's order is the system's: each name once, in one line.
    ASSERT_EQ(r.err.rfind("ardane: removed what runs that ended left behind: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    for (const std::string& name : {leftovers[0], leftovers[1], leftFolder})
        EXPECT_NE(r.err.find(name), std::string::npos) << name;
    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / leftFolder));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / ("~kit" + kEndedProcess + "-2-0123456789abcdef.tmp")));
    EXPECT_TRUE(fs::is_directory(dir / ("~kit" + live + "-00000000000000ff")));
    EXPECT_TRUE(fs::exists(dir / "sub" / leftovers[0]));

    // Nothing left: nothing said. Extract clears the folder it makes DIR in.
    writeFile(dir / "sub" / "disks.d88", smallImage());
    writeFile(dir / "text", toBytes("not a leftover!!"));
    EXPECT_EQ(ardane(dir, {"pack", "text"}).err, "");
    const RunResult extracted = ardane(dir, {"extract", "sub/disks.d88", "sub/out"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "ardane: removed what runs that ended left behind: sub/" + leftovers[0] + "\n");
}

}  // namespace
