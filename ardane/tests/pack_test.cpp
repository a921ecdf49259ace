// ardane's pack commands end to end: files packed in a scratch folder and
// unpacked again by the kit's own lzfile and lzmusic, both ways round; the
// check's verdicts; every refusal leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ardanerun.h"
#include "bytes.h"
#include "classicencoder.h"
#include "files.h"
#include "lzssfixtures.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;
using ardanetest::ardane;
using ardanetest::snapshot;

namespace {

// Packed files are judged by these separate programs, so an error shared by ardane's own packing
// and unpacking cannot hide itself.
const std::string kLzfile = LZFILE_PATH;
const std::string kLzmusic = LZMUSIC_PATH;

// Steps through the 73 characters seven at a time. As 7 and 73 share no factor, every character is
// used before the sequence repeats, so the output has a period of 73 bytes: k = 10 reads index 70,
// k = 11 reads index 77 % 73 = 4.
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
    // The counter is an int because a byte counter would wrap from 255 to 0 and never end the
    // loop.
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

// The percentage as ardane prints it, with its leading space so that callers can append it
// directly: 1500 of 3000 gives " (50.0%)". An original of zero bytes has no ratio and gives an
// empty string, which also avoids the division by zero.
std::string ratio(std::size_t packed, std::size_t original) {
    if (original == 0) return "";
    char t[32];
    std::snprintf(t, sizeof t, " (%.1f%%)", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return t;
}

std::string bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "file F bytes, stream S bytes (R%)", as every pack command tells a packed
// file's sizes.
std::string sizes(std::size_t file, std::size_t stream, std::size_t original) {
    return "file " + bytes(file) + ", stream " + bytes(stream) + ratio(stream, original);
}

// The file padded with zeros to whole sectors of 512 bytes, as a disk
// gives it back (a sector more when it fills its last one).
Bytes padded(Bytes file) {
    file.resize((file.size() / 512 + 1) * 512, 0);
    return file;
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
            // One byte is one item: no stream of it ends on a whole group,
            // and lzfile takes the 7 items missing from a padded copy.
            EXPECT_EQ(packed.err, data.size() == 1 ? "ardane: warning: no stream of FILE.TXT ends on a whole group: "
                                                     "lzfile gives up to 22 bytes, not 1 byte, from FILE.TXT padded "
                                                     "with zeros as a disk gives it back\n"
                                                   : "");
            const Bytes file = readFile(dir / "FILE.TXT");
            ASSERT_GE(file.size(), 4u);
            EXPECT_EQ(kit::le32(file.data()), data.size());
            EXPECT_EQ(packed.out, "FILE.TXT: " + bytes(data.size()) + " packed: " +
                                      sizes(file.size(), file.size() - 4, data.size()) + "\n");
            EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"FILE.TXT"});  // replaced in place, nothing left
            const RunResult unpacked = runProgram(kLzfile, {"FILE.TXT"}, dir.path());
            ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
            EXPECT_EQ(readFile(dir / "FILE.TXT"), data);
        }
    }
}

// The way back through a disk: a packed file comes back in whole sectors,
// padded with zeros. lzfile stops at the group start after the stream's
// last item, so the padded copy gives exactly the data; check calls it
// whole and tells what follows; unpack writes exactly the data.
TEST(Pack, APackedFileSurvivesItsOwnDisk) {
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"text of 8192 bytes", text(8192)}, {"zeros", Bytes(5000, 0)}, {"random", randomBytes(3000, 4)},
        {"a little text", toBytes("a little text, a little text")}};
    for (const auto& [title, data] : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(title + (fast ? " (--fast)" : ""));
            ScratchDir dir;
            writeFile(dir / "MAP", data);
            std::vector<std::string> args = {"pack", "MAP", "-o", "MAP.PAK"};
            if (fast) args.push_back("--fast");
            const RunResult packed = ardane(dir, args);
            ASSERT_EQ(packed.exitCode, 0) << packed.err;
            EXPECT_EQ(packed.err, "");
            const Bytes file = readFile(dir / "MAP.PAK");
            const Bytes onDisk = padded(file);
            writeFile(dir / "DISK", onDisk);
            writeFile(dir / "DISK.LZ", onDisk);
            const RunResult lzfile = runProgram(kLzfile, {"DISK.LZ"}, dir.path());
            ASSERT_EQ(lzfile.exitCode, 0) << lzfile.out;
            EXPECT_EQ(readFile(dir / "DISK.LZ"), data);

            const std::size_t stream = file.size() - 4;
            const std::size_t following = onDisk.size() - file.size();
            const RunResult check = ardane(dir, {"check", "DISK"});
            EXPECT_EQ(check.exitCode, 0) << check.err;
            EXPECT_EQ(check.out, "DISK: original " + bytes(data.size()) + ", " +
                                     sizes(onDisk.size(), stream, data.size()) + ": ok, " + bytes(following) +
                                     " follow the stream; lzfile would produce " + bytes(data.size()) + "\n");
            const RunResult unpack = ardane(dir, {"unpack", "DISK", "-o", "OUT"});
            ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
            EXPECT_EQ(unpack.out, "OUT: " + bytes(data.size()) + " unpacked from " +
                                      sizes(onDisk.size(), stream, data.size()) + "; the " + bytes(following) +
                                      " that follow the stream left out\n");
            EXPECT_EQ(readFile(dir / "OUT"), data);
        }
    }
}

// Where no stream ends on a whole group, pack says what lzfile will make of
// a padded copy, and check and unpack still read the stream as whole.
TEST(Pack, WhereNoGroupCanBeWholeTheWarningTellsWhatLzfileGives) {
    ScratchDir dir;
    writeFile(dir / "T", toBytes("hello"));
    const RunResult packed = ardane(dir, {"pack", "T"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // Five literals; three pairs of 3 bytes come from the padding.
    EXPECT_EQ(packed.err, "ardane: warning: no stream of T ends on a whole group: lzfile gives up to 14 bytes, not "
                          "5 bytes, from T padded with zeros as a disk gives it back\n");
    writeFile(dir / "T", padded(readFile(dir / "T")));
    writeFile(dir / "T.LZ", readFile(dir / "T"));
    ASSERT_EQ(runProgram(kLzfile, {"T.LZ"}, dir.path()).exitCode, 0);
    Bytes hello = toBytes("hello");
    hello.resize(14, 0);
    EXPECT_EQ(readFile(dir / "T.LZ"), hello);
    const RunResult check = ardane(dir, {"check", "T"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, "T: original 5 bytes, " + sizes(512, 6, 5) +
                             ": ok, 502 bytes follow the stream; lzfile would produce 14 bytes\n");
    ASSERT_EQ(ardane(dir, {"unpack", "T"}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "T"), toBytes("hello"));
}

// A second pack over a packed file is refused, the file as it was; --force
// packs it again.
TEST(Pack, APackedFileIsNotPackedAgainWithoutForce) {
    ScratchDir dir;
    writeFile(dir / "T.TXT", text(3000));
    ASSERT_EQ(ardane(dir, {"pack", "T.TXT"}).exitCode, 0);
    const Bytes once = readFile(dir / "T.TXT");
    RunResult r = ardane(dir, {"pack", "T.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ardane: error: T.TXT is a packed file already (original 3000 bytes, stream " +
                         bytes(once.size() - 4) + "); --force packs it again\n");
    EXPECT_EQ(readFile(dir / "T.TXT"), once);
    // As well when it came back from a disk, padded.
    writeFile(dir / "P.TXT", padded(once));
    EXPECT_EQ(ardane(dir, {"pack", "P.TXT", "-o", "P.PAK"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "P.PAK"));
    r = ardane(dir, {"pack", "T.TXT", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(kit::le32(readFile(dir / "T.TXT").data()), once.size());
    // Four zeros make a size field of nothing, which is no reason to refuse.
    writeFile(dir / "ZEROS", Bytes(600, 0));
    EXPECT_EQ(ardane(dir, {"pack", "ZEROS"}).exitCode, 0);
}

// The smallest stream is never larger than --fast's, nor than the classic
// encoder's but for the items of a whole last group.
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
        EXPECT_LE(readFile(dir / "small").size(), 4 + classicEncode(data).size() + 8);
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
    writeFile(dir / "TITL", toBytes("TITLE SCREEN, TRANSLATED\n"));

    RunResult r = ardane(dir, {"unpack", "good", "-o", "good.out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "good.out: 5000 bytes unpacked from " + sizes(good.size(), good.size() - 4, 5000) + "\n");
    EXPECT_EQ(readFile(dir / "good.out"), data);
    // A size field that asks for less: the stream has given it before the
    // file ends, and exactly that is written.
    r = ardane(dir, {"unpack", "overshoot", "-o", "overshoot.out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir / "overshoot.out"), Bytes(data.begin(), data.end() - 5));

    const auto before = snapshot(dir.path());
    r = ardane(dir, {"unpack", "cut"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("ardane: error: cut: the stream ends early: lzfile would produce ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; --force writes what lzfile would produce\n"), std::string::npos) << r.err;
    r = ardane(dir, {"unpack", "tiny", "--force"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ardane: error: tiny: shorter than its 4-byte size field\n");
    // A file not packed at all, its size field text: refused, --force or not.
    for (const bool force : {false, true}) {
        std::vector<std::string> args = {"unpack", "TITL"};
        if (force) args.push_back("--force");
        r = ardane(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "ardane: error: TITL: not a packed file: its size field asks for 1280592212 bytes, more "
                         "than any stream of its 21 bytes gives (163 at most)\n");
    }
    EXPECT_EQ(snapshot(dir.path()), before);

    // --force writes what lzfile makes of the same file: a stream that ends
    // early leaves its bytes in lzfile's temporary file.
    r = ardane(dir, {"unpack", "cut", "-o", "cut.forced", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::filesystem::copy_file(dir / "cut", dir / "cut.lz");
    runProgram(kLzfile, {"cut.lz"}, dir.path());
    EXPECT_EQ(readFile(dir / "cut.forced"), readFile(dir / "@@TMP@@.DAT"));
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
    writeFile(dir / "TITL", toBytes("TITLE SCREEN, TRANSLATED\n"));
    const std::string head = "original 3000 bytes, ";
    const std::size_t stream = good.size() - 4;

    RunResult r = ardane(dir, {"check", "good", "tail"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "good: " + head + sizes(good.size(), stream, 3000) + ": ok\n" + "tail: " + head +
                         sizes(tail.size(), stream, 3000) +
                         ": ok, 3 bytes follow the stream; lzfile would produce 3000 bytes\n");
    r = ardane(dir, {"check", "good", "cut", "missing", "TITL", "tail"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\ncut: the stream ends early: lzfile would produce "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nTITL: not a packed file: its size field asks for 1280592212 bytes, more than any "
                         "stream of its 21 bytes gives (163 at most)\n"),
              std::string::npos)
        << r.out;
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
        const std::size_t archive = readFile(dir / "BGM.DAT").size();
        const std::size_t streams = archive - 4 * pieces.size();
        EXPECT_EQ(packed.out, "BGM.DAT: 5 pieces, 6701 bytes packed: file " + bytes(archive) + ", streams " +
                                  bytes(streams) + ratio(streams, 6701) + "\n");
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

TEST(PackMusic, OnePieceInTheSingular) {
    ScratchDir dir;
    writeFile(dir / "p", Bytes{0x41});
    const RunResult r = ardane(dir, {"pack-music", "-o", "A.DAT", "p"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.DAT: 1 piece, 1 byte packed: file 6 bytes, streams 2 bytes (200.0%)\n");
    EXPECT_EQ(r.err, "");  // lzmusic ends a piece at its size: no warning
}

// lzmusic's pieces packed again give an archive that unpacks to them.
TEST(PackMusic, LzmusicsPiecesPackAgain) {
    ScratchDir dir;
    const std::vector<Bytes> pieces = {text(2000), randomBytes(100, 8)};
    writeFile(dir / "orig.dat", packArchive(pieces));
    ASSERT_EQ(runProgram(kLzmusic, {"orig.dat"}, dir.path()).exitCode, 0);
    ASSERT_EQ(ardane(dir, {"pack-music", "-o", "again.dat", "MUSIC00.MLD", "MUSIC01.MLD"}).exitCode, 0);
    // The second unpacking needs a folder of its own. In the first one MUSIC00.MLD and MUSIC01.MLD
    // already exist and would match even if the new archive gave nothing.
    std::filesystem::create_directory(dir / "again");
    ASSERT_EQ(runProgram(kLzmusic, {"../again.dat"}, dir / "again").exitCode, 0);
    EXPECT_EQ(readFile(dir / "again" / "MUSIC00.MLD"), pieces[0]);
    EXPECT_EQ(readFile(dir / "again" / "MUSIC01.MLD"), pieces[1]);
}

TEST(PackCommands, UsageErrorsAndFailuresLeaveEverythingAsItWas) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // standard error, or its start where the work failed
    };
    const std::string program = "usage: ardane SUBCOMMAND [OPTIONS] [ARGUMENTS]\n";
    const std::string pack = "usage: ardane pack FILE [-o OUT] [--fast] [--force]\n";
    const std::string packMusic = "usage: ardane pack-music -o ARCHIVE [--fast] PIECE...\n";
    const std::vector<Row> rows = {
        {{}, 2, "ardane: error: a subcommand is required (ardane --help lists them)\n" + program},
        {{"bogus"}, 2, "ardane: error: unknown subcommand 'bogus' (ardane --help lists them)\n" + program},
        {{"--bogus"}, 2, "ardane: error: unknown option '--bogus' (ardane --help lists them)\n" + program},
        {{"-x", "pack", "p"}, 2, "ardane: error: unknown option '-x' (ardane --help lists them)\n" + program},
        {{"pakc", "p"}, 2, "ardane: error: unknown subcommand 'pakc'; did you mean 'pack'?\n" + program},
        {{"unpak", "p"}, 2, "ardane: error: unknown subcommand 'unpak'; did you mean 'unpack'?\n" + program},
        {{"pack"}, 2, "ardane: error: FILE is required\n" + pack},
        {{"pack", "a", "b"}, 2, "ardane: error: the following argument was not expected: b\n" + pack},
        {{"pack", "--help-me"}, 2, "ardane: error: unknown option '--help-me' (ardane pack --help lists them)\n" + pack},
        {{"pack", "p", "-o", "out", "-q"}, 2, "ardane: error: unknown option '-q' (ardane pack --help lists them)\n" + pack},
        {{"pack-music", "-o", "x"}, 2, "ardane: error: PIECE is required\n" + packMusic},
        {{"pack-music", "p"}, 2, "ardane: error: --output is required\n" + packMusic},
        {{"check"}, 2, "ardane: error: FILE is required\nusage: ardane check FILE...\n"},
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
        if (row.exitCode == 2) {
            EXPECT_EQ(r.err, row.err);
        } else {
            EXPECT_EQ(r.err.substr(0, row.err.size()), row.err) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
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
    // Help and version requests must not create files in the working folder.
    EXPECT_TRUE(listTree(dir.path()).empty());
}

// No progress line reaches standard error when that is no terminal.
TEST(PackCommands, NoProgressWhereNoOneWatches) {
    ScratchDir dir;
    // 6 << 20 is 6291456 random bytes, far more than the other tests pack, which gives a progress
    // line the chance to appear.
    writeFile(dir / "big", randomBytes(6 << 20, 5));
    const RunResult r = ardane(dir, {"pack", "big", "-o", "big.pak"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

TEST(PackCommands, ALinkAtTheOutputIsReplacedNotWrittenThrough) {
    // Skipped where the host cannot create links, as the setup below would fail before ardane is
    // run.
    if (!kCanMakeSymlinks) GTEST_SKIP() << "this host cannot make symbolic links";
    ScratchDir dir;
    writeFile(dir / "in", text(500));
    writeFile(dir / "target", toBytes("someone else's"));
    // The target is relative to the link's own folder, so it names the file written just above.
    std::filesystem::create_symlink("target", dir / "out");
    ASSERT_EQ(ardane(dir, {"pack", "in", "-o", "out"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out"));
    EXPECT_EQ(readFile(dir / "target"), toBytes("someone else's"));
    // A size field of 500 shows that out now holds the packed input, not merely that the link is
    // gone.
    EXPECT_EQ(kit::le32(readFile(dir / "out").data()), 500u);
}

}  // namespace
