// ardane's pack commands end to end: files packed in a scratch folder and
// unpacked again by the kit's own lzfile and lzmusic, both ways round; the
// check's verdicts; every refusal leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ardanerun.h"
#include "bytes.h"
#include "files.h"
#include "lzssencoder.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;
using ardanetest::ardane;
using ardanetest::snapshot;

namespace {

const std::string kLzfile = LZFILE_PATH;
const std::string kLzmusic = LZMUSIC_PATH;

Bytes text(std::size_t size) {
    static const std::string words = "the castle of ardane sleeps beneath the northern mountains, and a dragon ";
    Bytes out;
    for (std::size_t k = 0; out.size() < size; ++k) out.push_back(static_cast<std::uint8_t>(words[(k * 7) % words.size()]));
    return out;
}

// Inputs that reach the format's corners: nothing, one byte, zeros that
// match the window's first fill, a run longer than the window, every byte
// value, random bytes that stay literals, repetitive text.
std::vector<std::pair<std::string, Bytes>> inputs() {
    Bytes everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<std::uint8_t>(b));
    return {
        {"empty", {}},
        {"one byte", {0x1A}},
        {"zeros", Bytes(5000, 0)},
        {"a run past the window", Bytes(9000, 'x')},
        {"every byte value", everyByte},
        {"random", randomBytes(20000, 11)},
        {"text", text(30000)},
    };
}

std::string ratio(std::size_t packed, std::size_t original) {
    if (original == 0) return "";
    char t[32];
    std::snprintf(t, sizeof t, " (%.1f%%)", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return t;
}

TEST(Pack, LzfileGivesBackWhatEitherModePacked) {
    for (const auto& [title, data] : inputs()) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(title + (fast ? " (--fast)" : ""));
            ScratchDir dir;
            writeFile(dir / "FILE.TXT", data);
            std::vector<std::string> args = {"pack", "FILE.TXT"};
            if (fast) args.push_back("--fast");
            const RunResult packed = ardane(dir, args);
            ASSERT_EQ(packed.exitCode, 0) << packed.err;
            EXPECT_EQ(packed.err, "");
            const Bytes file = readFile(dir / "FILE.TXT");
            ASSERT_GE(file.size(), 4u);
            EXPECT_EQ(kit::le32(file.data()), data.size());
            EXPECT_EQ(packed.out, "FILE.TXT: " + std::to_string(data.size()) + " bytes packed into " +
                                      std::to_string(file.size()) + ratio(file.size(), data.size()) + "\n");
            EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"FILE.TXT"});  // replaced in place, nothing left
            const RunResult unpacked = runProgram(kLzfile, {"FILE.TXT"}, dir.path());
            ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
            EXPECT_EQ(readFile(dir / "FILE.TXT"), data);
        }
    }
}

// The smallest stream is never larger than the kit's own greedy encoder's,
// nor than --fast's.
TEST(Pack, TheDefaultIsTheSmallest) {
    for (const auto& [title, data] : inputs()) {
        SCOPED_TRACE(title);
        ScratchDir dir;
        writeFile(dir / "in", data);
        ASSERT_EQ(ardane(dir, {"pack", "in", "-o", "small"}).exitCode, 0);
        ASSERT_EQ(ardane(dir, {"pack", "in", "-o", "fast", "--fast"}).exitCode, 0);
        EXPECT_LE(readFile(dir / "small").size(), readFile(dir / "fast").size());
        // Its last group whole costs at most 63 bits more than the classic
        // encoder's stream.
        EXPECT_LE(readFile(dir / "small").size(), packFile(data).size() + 8);
        EXPECT_EQ(readFile(dir / "in"), data);  // with -o the input stays
    }
}

TEST(Unpack, GivesBackWhatLzfilePackedFilesHoldAndRefusesDamage) {
    const Bytes data = text(5000);
    const Bytes good = packFile(data);
    Bytes cut(good.begin(), good.end() - 3);  // the stream ends early
    Bytes overshoot = good;                   // the size field claims less than the stream gives
    kit::putLe32(overshoot.data(), static_cast<std::uint32_t>(data.size() - 5));
    ScratchDir dir;
    writeFile(dir / "good", good);
    writeFile(dir / "cut", cut);
    writeFile(dir / "overshoot", overshoot);
    writeFile(dir / "tiny", Bytes{1, 2});

    RunResult r = ardane(dir, {"unpack", "good", "-o", "good.out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "good.out: " + std::to_string(good.size()) + " bytes unpacked into 5000\n");
    EXPECT_EQ(readFile(dir / "good.out"), data);

    const auto before = snapshot(dir.path());
    r = ardane(dir, {"unpack", "cut"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("ardane: error: cut: lzfile would produce ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--force writes what lzfile would produce"), std::string::npos) << r.err;
    r = ardane(dir, {"unpack", "tiny", "--force"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ardane: error: tiny: shorter than its 4-byte size field\n");
    EXPECT_EQ(snapshot(dir.path()), before);

    // --force writes what lzfile makes of the same file: a stream that ends
    // early leaves its bytes in lzfile's temporary file, one that runs on
    // past its size replaces the file.
    struct Forced {
        const char* name;
        const char* lzfileResult;
    };
    for (const Forced& f : {Forced{"cut", "@@TMP@@.DAT"}, Forced{"overshoot", "overshoot.lz"}}) {
        SCOPED_TRACE(f.name);
        r = ardane(dir, {"unpack", f.name, "-o", std::string(f.name) + ".forced", "--force"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::filesystem::copy_file(dir / f.name, dir / (std::string(f.name) + ".lz"));
        runProgram(kLzfile, {std::string(f.name) + ".lz"}, dir.path());
        EXPECT_EQ(readFile(dir / (std::string(f.name) + ".forced")), readFile(dir / f.lzfileResult));
    }
    EXPECT_GT(readFile(dir / "overshoot.forced").size(), data.size() - 5);
    EXPECT_LT(readFile(dir / "cut.forced").size(), data.size());
}

TEST(Check, VerdictsForEachFileAndOneExitCode) {
    const Bytes data = text(3000);
    const Bytes good = packFile(data);
    Bytes tail = good;  // bytes after a complete last group, which lzfile never reads
    tail.insert(tail.end(), {0xFF, 0xFF, 0xFF});
    Bytes cut(good.begin(), good.end() - 2);
    ScratchDir dir;
    writeFile(dir / "good", good);
    writeFile(dir / "tail", tail);
    writeFile(dir / "cut", cut);
    const std::string head = "original 3000 bytes, compressed ";

    RunResult r = ardane(dir, {"check", "good", "tail"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "good: " + head + std::to_string(good.size() - 4) + ratio(good.size() - 4, 3000) + ": ok\n" +
                         "tail: " + head + std::to_string(tail.size() - 4) + ratio(tail.size() - 4, 3000) +
                         ": ok, 3 bytes after the last group are never read\n");
    r = ardane(dir, {"check", "good", "cut", "missing", "tail"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("cut: " + head), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lzfile would produce"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tail: "), std::string::npos) << r.out;  // the files after a failure are checked too
    EXPECT_EQ(r.err.rfind("ardane: error: missing: ", 0), 0u) << r.err;
}

TEST(PackMusic, LzmusicGivesBackEveryPiece) {
    const std::vector<Bytes> pieces = {text(1000), {}, randomBytes(700, 3), Bytes(5000, 0), {0x41}};
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "--fast" : "smallest");
        ScratchDir dir;
        std::vector<std::string> args = {"pack-music", "-o", "BGM.DAT"};
        if (fast) args.push_back("--fast");
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            writeFile(dir / ("p" + std::to_string(k)), pieces[k]);
            args.push_back("p" + std::to_string(k));
        }
        const RunResult packed = ardane(dir, args);
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        const RunResult unpacked = runProgram(kLzmusic, {"BGM.DAT"}, dir.path());
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "MUSIC%02zu.MLD", k);
            EXPECT_EQ(readFile(dir / name), pieces[k]) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "MUSIC05.MLD"));  // no tail makes one more piece
    }
}

// lzmusic's pieces packed again give an archive that unpacks to them.
TEST(PackMusic, LzmusicsPiecesPackAgain) {
    ScratchDir dir;
    const std::vector<Bytes> pieces = {text(2000), randomBytes(100, 8)};
    writeFile(dir / "orig.dat", packArchive(pieces));
    ASSERT_EQ(runProgram(kLzmusic, {"orig.dat"}, dir.path()).exitCode, 0);
    ASSERT_EQ(ardane(dir, {"pack-music", "-o", "again.dat", "MUSIC00.MLD", "MUSIC01.MLD"}).exitCode, 0);
    std::filesystem::create_directory(dir / "again");
    ASSERT_EQ(runProgram(kLzmusic, {"../again.dat"}, dir / "again").exitCode, 0);
    EXPECT_EQ(readFile(dir / "again" / "MUSIC00.MLD"), pieces[0]);
    EXPECT_EQ(readFile(dir / "again" / "MUSIC01.MLD"), pieces[1]);
}

TEST(PackCommands, UsageErrorsAndFailuresLeaveEverythingAsItWas) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // the start of standard error
    };
    const std::vector<Row> rows = {
        {{}, 2, "ardane: error: A subcommand is required (ardane --help lists them)\n"},
        {{"bogus"}, 2, "ardane: error: Unknown subcommand 'bogus' (ardane --help lists them)\n"},
        {{"pack"}, 2, "ardane: error: FILE is required\n"},
        {{"pack", "a", "b"}, 2, "ardane: error: The following argument was not expected: b\n"},
        {{"pack-music", "-o", "x"}, 2, "ardane: error: PIECE is required\n"},
        {{"pack-music", "p"}, 2, "ardane: error: --output is required\n"},
        {{"check"}, 2, "ardane: error: FILE is required\n"},
        {{"pack", "missing"}, 1, "ardane: error: missing: "},
        {{"pack", "folder"}, 1, "ardane: error: folder: "},
        {{"pack-music", "-o", "out", "p", "missing"}, 1, "ardane: error: missing: "},
        {{"pack", "p", "-o", "folder"}, 1, "ardane: error: cannot replace folder: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        ScratchDir dir;
        writeFile(dir / "p", toBytes("piece"));
        writeFile(dir / "out", toBytes("an archive of before"));
        std::filesystem::create_directory(dir / "folder");
        const auto before = snapshot(dir.path());
        const RunResult r = ardane(dir, row.args);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, row.err.size()), row.err) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"folder/", "out", "p"}));
    }
}

TEST(PackCommands, HelpAndVersionOnStandardOutput) {
    ScratchDir dir;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"pack", "--help"}, {"unpack", "--help"}, {"check", "--help"},
                                               {"pack-music", "--help"}, {"join-offsets", "--help"}}) {
        const RunResult r = ardane(dir, args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_NE(r.out.find("Usage: ardane"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const RunResult version = ardane(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("ardane ", 0), 0u) << version.out;
    EXPECT_TRUE(listTree(dir.path()).empty());
}

// No progress line reaches standard error when that is no terminal.
TEST(PackCommands, NoProgressWhereNoOneWatches) {
    ScratchDir dir;
    writeFile(dir / "big", randomBytes(6 << 20, 5));
    const RunResult r = ardane(dir, {"pack", "big", "-o", "big.pak"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

TEST(PackCommands, ALinkAtTheOutputIsReplacedNotWrittenThrough) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "this host cannot make symbolic links";
    ScratchDir dir;
    writeFile(dir / "in", text(500));
    writeFile(dir / "target", toBytes("someone else's"));
    std::filesystem::create_symlink("target", dir / "out");
    ASSERT_EQ(ardane(dir, {"pack", "in", "-o", "out"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out"));
    EXPECT_EQ(readFile(dir / "target"), toBytes("someone else's"));
    EXPECT_EQ(kit::le32(readFile(dir / "out").data()), 500u);
}

}  // namespace
