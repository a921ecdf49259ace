// The replacement of lzfile's input, and lzfile's run around it, in-process:
// what only a test that changes the files while the program runs can reach.
// lzss::ReplaceSeams gives the moment just before each check that the
// input's path still names the file that was decoded (the test moves
// another file onto it there), and the one-step rename, which a test makes
// report "another volume" so that the way across volumes (a copy beside the
// target, then a rename there) runs on one file system, on every host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "host/files.h"
#include "lzfile.h"
#include "replace.h"
#include "scratch.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string kBanner = "Ardane2 decompress tool (Nov 13 2007) by the Ardane kit project\n";
const Bytes kWorkedExample = {0x07, 0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0xEE, 0xF2};

// The way a replacement takes.
enum class Way { oneVolume, acrossVolumes };

host::RenameResult otherVolume(const char*, const char*) { return host::RenameResult::OtherVolume; }

// Seams that take `way` and, at the `swapAt`th check (0: never), run `swap`.
struct Seams {
    lzss::ReplaceSeams seams;
    int checks = 0;
    Seams(Way way, int swapAt, std::function<void()> swap) {
        if (way == Way::acrossVolumes) seams.rename = otherVolume;
        seams.beforeCheck = [this, swapAt, swap] {
            if (++checks == swapAt) swap();
        };
    }
};

// The names in `dir` (links and all), sorted.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

host::FileId idOf(const fs::path& path) {
    const std::optional<host::FileId> id = host::identityOf(path.string().c_str());
    if (!id) throw std::runtime_error("no identity for " + path.string());
    return *id;
}

struct SwapCase {
    const char* title;
    Way way;
    int swapAt;  // the check before which the file is changed
    bool removed;  // the input is removed instead of another moved onto it
};

const std::vector<SwapCase> kSwapCases = {
    {"one volume: another file moved onto the target", Way::oneVolume, 1, false},
    {"one volume: the target removed", Way::oneVolume, 1, true},
    {"across volumes: before the copy", Way::acrossVolumes, 1, false},
    {"across volumes: while the copy was made", Way::acrossVolumes, 2, false},
    {"across volumes: removed while the copy was made", Way::acrossVolumes, 2, true},
};

TEST(ReplaceFile, NeverReplacesAFileThatTookTheTargetsPlace) {
    for (const SwapCase& c : kSwapCases) {
        SCOPED_TRACE(c.title);
        ScratchDir dir;
        fs::create_directory(dir / "sub");
        writeFile(dir / "source", std::string("decoded"));
        writeFile(dir / "sub" / "target", std::string("packed"));
        writeFile(dir / "newcomer", std::string("someone else's"));
        const host::FileId original = idOf(dir / "sub" / "target");
        Seams s(c.way, c.swapAt, [&] {
            if (c.removed) {
                fs::remove(dir / "sub" / "target");
            } else {
                fs::rename(dir / "newcomer", dir / "sub" / "target");
            }
        });
        const std::string target = (dir / "sub" / "target").string();
        EXPECT_FALSE(lzss::replaceFile((dir / "source").string().c_str(), target.c_str(), original, s.seams));
        EXPECT_EQ(s.checks, c.swapAt);
        EXPECT_EQ(readFile(dir / "source"), toBytes("decoded"));
        if (c.removed) {
            EXPECT_TRUE(namesIn(dir / "sub").empty());
        } else {
            EXPECT_EQ(readFile(dir / "sub" / "target"), toBytes("someone else's"));
            // No copy is left behind.
            EXPECT_EQ(namesIn(dir / "sub"), std::set<std::string>{"target"});
        }
    }
}

// The copy across volumes takes a name that no earlier run can have left,
// so neither a file of the old fixed name nor a copy that an earlier run
// left when it was killed stands in the way, and both stay as they are.
TEST(ReplaceFile, TheCopyAcrossVolumesTakesANameOfItsOwn) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    const Bytes data = randomBytes(300000, 8);
    writeFile(dir / "sub" / "@@TMP@@.DAT", std::string("the user's"));
    writeFile(dir / "sub" / "~kit1-1-0123456789abcdef.tmp", std::string("an earlier copy, cut short"));
    const std::set<std::string> before = {"@@TMP@@.DAT", "~kit1-1-0123456789abcdef.tmp", "target"};
    std::vector<std::string> copies;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        writeFile(dir / "source", data);
        writeFile(dir / "sub" / "target", std::string("packed"));
        Seams s(Way::acrossVolumes, 0, nullptr);
        // At the second check the copy stands beside the target, whole.
        s.seams.beforeCheck = [&] {
            if (++s.checks != 2) return;
            std::set<std::string> now = namesIn(dir / "sub");
            for (const std::string& name : before) now.erase(name);
            ASSERT_EQ(now.size(), 1u);
            copies.push_back(*now.begin());
            EXPECT_EQ(readFile(dir / "sub" / copies.back()), data);
        };
        const std::string target = (dir / "sub" / "target").string();
        EXPECT_TRUE(lzss::replaceFile((dir / "source").string().c_str(), target.c_str(),
                                      idOf(dir / "sub" / "target"), s.seams));
        EXPECT_EQ(s.checks, 2);
        EXPECT_EQ(readFile(dir / "sub" / "target"), data);
        EXPECT_FALSE(fs::exists(dir / "source"));
        EXPECT_EQ(namesIn(dir / "sub"), before);
        EXPECT_EQ(readFile(dir / "sub" / "@@TMP@@.DAT"), toBytes("the user's"));
        EXPECT_EQ(readFile(dir / "sub" / "~kit1-1-0123456789abcdef.tmp"), toBytes("an earlier copy, cut short"));
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], copies[1]);
    for (const std::string& name : copies) EXPECT_EQ(before.count(name), 0u) << name;
}

// The current folder for one test: entered on construction, left on
// destruction.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : home(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(home); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path home;
};

struct InProcessRun {
    int exitCode;
    std::string out;
};

InProcessRun runLzfile(const std::string& name, const lzss::ReplaceSeams& seams) {
    std::string arg0 = "lzfile";
    std::string arg1 = name;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const int code = lzfile::run(2, argv, seams);
    std::fflush(stdout);
    return {code, testing::internal::GetCapturedStdout()};
}

const std::string kDecodedOutput = kBanner +
                                   "filename: P\ncompress size: 5(0x0005)\noriginal size: 7(0x0007)\n\ncomplete.\n";

// A file moved onto the input's path while lzfile decodes is kept: the run
// fails with the replacement error and the decoded bytes stay in the
// temporary file.
TEST(LzFileRun, AFileMovedOntoTheInputWhileItRunsIsKept) {
    for (const SwapCase& c : kSwapCases) {
        SCOPED_TRACE(c.title);
        ScratchDir dir;
        writeFile(dir / "P", kWorkedExample);
        writeFile(dir / "NEWCOMER", std::string("moved in while lzfile ran"));
        Seams s(c.way, c.swapAt, [&] {
            if (c.removed) {
                fs::remove(dir / "P");
            } else {
                fs::rename(dir / "NEWCOMER", dir / "P");
            }
        });
        InProcessRun r{};
        {
            InFolder here(dir.path());
            r = runLzfile("P", s.seams);
        }
        EXPECT_EQ(r.exitCode, -8);
        EXPECT_EQ(r.out, kDecodedOutput + "error: can't replace P; the decoded bytes are in @@TMP@@.DAT\n");
        EXPECT_EQ(toString(readFile(dir / "@@TMP@@.DAT")), "abababa");
        if (c.removed) {
            EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"@@TMP@@.DAT", "NEWCOMER"}));
        } else {
            EXPECT_EQ(toString(readFile(dir / "P")), "moved in while lzfile ran");
            EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"@@TMP@@.DAT", "P"}));
        }
    }
}

// Nothing changes while it runs: the input is replaced either way.
TEST(LzFileRun, AnInputLeftAloneIsReplacedEitherWay) {
    for (const Way way : {Way::oneVolume, Way::acrossVolumes}) {
        SCOPED_TRACE(way == Way::oneVolume ? "one volume" : "across volumes");
        ScratchDir dir;
        writeFile(dir / "P", kWorkedExample);
        Seams s(way, 0, nullptr);
        InProcessRun r{};
        {
            InFolder here(dir.path());
            r = runLzfile("P", s.seams);
        }
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, kDecodedOutput);
        EXPECT_EQ(s.checks, way == Way::oneVolume ? 1 : 2);
        EXPECT_EQ(toString(readFile(dir / "P")), "abababa");
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"P"});
    }
}

}  // namespace
