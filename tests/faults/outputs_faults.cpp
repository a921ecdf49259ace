// What lies at an output's name before a run: every program that writes
// into a folder (lzmusic, offsplit, musicdat, mdtsplit) puts a new file in
// the name's place and never writes through what is there. A symbolic
// link is replaced and its target, inside or outside the folder, stays as
// it was (a dangling link's target is not created); a hard link is replaced
// and its other name keeps the old bytes; a named pipe is replaced without
// waiting for a reader. The run then prints, returns and writes exactly what
// it does in a folder where nothing has that name. A read-only file stays:
// it counts as a file that cannot be created, exactly as a folder of that
// name does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "faults.h"
#include "lzssfixtures.h"
#include "musicarchive.h"
#include "sizetables.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

struct Writer {
    const char* title;
    std::string program;
    std::string inputName;
    Bytes input;
    std::vector<std::string> args;
    std::string output;  // the first output's name
};

std::vector<Writer> writers() {
    return {
        {"lzmusic", LZMUSIC_PATH, "a.bin", packArchive({toBytes("piece one"), toBytes("piece two")}), {"a.bin"},
         "MUSIC00.MLD"},
        {"offsplit", OFFSPLIT_PATH, "x.bin", offsetTableArchive({toBytes("x0's bytes"), toBytes("x1's")}), {"x.bin"},
         "x00.MLD"},
        {"musicdat", MUSICDAT_PATH, "MUSIC.DAT", concatenate(sizeTableSegments(musicsplit::musicSizes24272, 7)), {},
         "MUSIC00.MLD"},
        {"mdtsplit", MDTSPLIT_PATH, "MDT", concatenate(sizeTableSegments(musicsplit::mdtSizes, 8)), {}, "mdt.000"},
    };
}

// One run in `root`/run, the folder `root`/outside beside it: what the
// program printed and returned, and every entry of the run folder with the
// bytes of its regular files.
struct Outcome {
    RunResult result;
    std::vector<std::string> names;
    std::map<std::string, Bytes> files;
};

Outcome runWriter(const Writer& w, const fs::path& root, const std::function<void(const fs::path&)>& prepare,
                  bool unprivileged = false) {
    const fs::path run = root / "run";
    fs::create_directories(run);
    fs::create_directories(root / "outside");
    writeFile(run / w.inputName, w.input);
    prepare(run);
    RunOptions options;
    options.timeoutSeconds = 20;
    options.unprivileged = unprivileged;
    if (unprivileged) faults::shareFolder(run);
    Outcome o{runProgram(w.program, w.args, run, options), listTree(run), {}};
    for (const auto& name : o.names) {
        if (fs::is_regular_file(fs::symlink_status(run / name))) o.files[name] = readFile(run / name);
    }
    return o;
}

void expectSameRun(const Outcome& got, const Outcome& reference) {
    faults::expectEnded(got.result);
    EXPECT_EQ(got.result.exitCode, reference.result.exitCode);
    EXPECT_EQ(got.result.out, reference.result.out);
    EXPECT_EQ(got.result.err, reference.result.err);
    EXPECT_EQ(got.names, reference.names);
    EXPECT_TRUE(got.files == reference.files) << "the files written differ from those of a clean run";
}

const Bytes kVictim = toBytes("a file of the user's, outside the folder");

// What stands at the first output's name: made in the run folder, with a
// file of the user's outside it.
enum class Planted { hardLink, symbolicLink, danglingLink, namedPipe };

void plant(Planted kind, const Writer& w, const fs::path& run) {
    const fs::path outside = run.parent_path() / "outside";
    writeFile(outside / "victim", kVictim);
    switch (kind) {
        case Planted::hardLink: fs::create_hard_link(outside / "victim", run / w.output); break;
        case Planted::symbolicLink: fs::create_symlink("../outside/victim", run / w.output); break;
        case Planted::danglingLink: fs::create_symlink("../outside/nothing", run / w.output); break;
        case Planted::namedPipe: makeFifo(run / w.output); break;
    }
}

void expectReplaced(Planted kind, const char* title) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(std::string(w.title) + ", " + title);
        ScratchDir clean, dir;
        const Outcome reference = runWriter(w, clean.path(), [](const fs::path&) {});
        ASSERT_EQ(reference.result.exitCode, 0);
        ASSERT_EQ(reference.files.count(w.output), 1u);
        const Outcome got = runWriter(w, dir.path(), [&](const fs::path& run) { plant(kind, w, run); });
        expectSameRun(got, reference);
        EXPECT_FALSE(fs::is_symlink(dir / "run" / w.output));
        EXPECT_EQ(readFile(dir / "outside" / "victim"), kVictim);
        EXPECT_EQ(listTree(dir / "outside"), std::vector<std::string>{"victim"});
    }
}

TEST(OutputFaults, AHardLinkAtAnOutputNameIsReplacedAndItsOtherNameKeepsItsBytes) {
    expectReplaced(Planted::hardLink, "hard link");
}

TEST(OutputFaults, ASymbolicLinkAtAnOutputNameIsReplacedAndItsTargetStays) {
    if (!kCanMakeSymlinks)
        GTEST_SKIP() << "no symbolic links can be made on Windows here (MinGW's std::filesystem lacks create_symlink; "
                        "wine's CreateSymbolicLink makes none)";
    expectReplaced(Planted::symbolicLink, "symbolic link");
    expectReplaced(Planted::danglingLink, "dangling link");
}

TEST(OutputFaults, ANamedPipeAtAnOutputNameIsReplacedWithoutWaiting) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    expectReplaced(Planted::namedPipe, "named pipe");
}

// A read-only file at the first output's name stays with its bytes, and the
// run goes as with a folder of that name: the file cannot be created. Run
// without the power to override permission bits where the host has it.
TEST(OutputFaults, AReadOnlyFileAtAnOutputNameCannotBeCreated) {
    const bool unprivileged = kUnprivilegedSupported;
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.title);
        ScratchDir folderDir, dir;
        Outcome reference = runWriter(
            w, folderDir.path(), [&](const fs::path& run) { fs::create_directory(run / w.output); }, unprivileged);
        ASSERT_EQ(reference.names.size(), reference.files.size() + 1) << "the folder and the files";
        const Bytes old = toBytes("an old, read-only file");
        const Outcome got = runWriter(
            w, dir.path(),
            [&](const fs::path& run) {
                writeFile(run / w.output, old);
                fs::permissions(run / w.output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                                fs::perm_options::replace);
            },
            unprivileged);
        // The read-only file stands where the folder stood.
        for (std::string& name : reference.names) {
            if (name == w.output + "/") name = w.output;
        }
        reference.files[w.output] = old;
        expectSameRun(got, reference);
        fs::permissions(dir / "run" / w.output, fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace
