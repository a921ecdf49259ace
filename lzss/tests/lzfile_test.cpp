// End-to-end tests of lzfile: the built program runs in a scratch folder;
// its console output, exit code and files are compared byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "files.h"
#include "lzssfixtures.h"
#include "lzsspacker.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;

namespace {

// LZFILE_PATH comes from the build as a string literal, so the tests start the built program
// itself rather than calling its functions.
const std::string kProgram = LZFILE_PATH;
// Expected outputs start with this line, those for the usage and for errors too: the program
// prints it before it looks at its arguments.
const std::string kBanner = "Ardane2 decompress tool (Nov 13 2007) by the Ardane kit project\n";
// A bare name, so the program creates it in its working folder, not in the input's folder. Tests
// that use two folders rely on this.
constexpr char kTemp[] = "@@TMP@@.DAT";

// The size field 07 00 00 00 is 7, low byte first. Flag byte 0x03 marks items 0 and 1 as literals,
// a and b. The pair EE F2 has window position 0xFEE and length 2 + 3 = 5; it copies from two bytes
// back and so runs into its own output: ab, then ababa, 7 bytes in all from a 5-byte stream.
const Bytes kWorkedExample = {0x07, 0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0xEE, 0xF2};

// %04lX pads to four hex digits but does not cut longer values: 5 gives 0x0005, while 3 MiB gives
// 0x300000.
std::string sizeLine(const std::string& label, unsigned long value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s: %lu(0x%04lX)\n", label.c_str(), value, value);
    return line;
}

// What a run that decodes in full prints.
std::string successOutput(const std::string& name, unsigned long compressed, unsigned long original) {
    // `compressed` counts the stream without the four bytes of the size field: the 9-byte worked
    // example prints 5.
    return kBanner + "filename: " + name + "\n" + sizeLine("compress size", compressed) +
           sizeLine("original size", original) + "\ncomplete.\n";
}

// The scratch folder is the working folder of the run, so bare file names and the temporary file
// both land in it.
RunResult run(const ScratchDir& dir, const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runProgram(kProgram, args, dir.path(), options);
}

TEST(LzFile, WorkedExampleUnpacksInPlace) {
    ScratchDir dir;
    writeFile(dir / "PACKED", kWorkedExample);
    const RunResult r = run(dir, {"PACKED"});
    EXPECT_EQ(r.exitCode, 0);
    // Spelled out in full here, so that a mistake in sizeLine or successOutput cannot hide a
    // change in the real output.
    EXPECT_EQ(r.out, kBanner + "filename: PACKED\ncompress size: 5(0x0005)\noriginal size: 7(0x0007)\n\ncomplete.\n");
    EXPECT_EQ(r.err, "");
    // The listing shows that the temporary file is gone: it was moved onto the input's name.
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"PACKED"});
    EXPECT_EQ(toString(readFile(dir / "PACKED")), "abababa");
}

TEST(LzFile, NoArgumentPrintsTheUsage) {
    ScratchDir dir;
    const RunResult r = run(dir, {});
    // On POSIX a parent sees the low eight bits of an exit status, so -1 arrives as 255; the
    // negative codes are therefore compared through exitCodeOf.
    EXPECT_EQ(r.exitCode, exitCodeOf(-1));
    EXPECT_EQ(r.out, kBanner + "usage: lzfile <filename>\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(listTree(dir.path()).empty());
}

// B is a valid packed file that must stay packed, and C does not exist, which must cause no error.
TEST(LzFile, OnlyTheFirstArgumentIsUsed) {
    ScratchDir dir;
    writeFile(dir / "A", kWorkedExample);
    writeFile(dir / "B", kWorkedExample);
    const RunResult r = run(dir, {"A", "B", "C"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, successOutput("A", 5, 7));
    EXPECT_EQ(toString(readFile(dir / "A")), "abababa");
    EXPECT_EQ(readFile(dir / "B"), kWorkedExample);
}

TEST(LzFile, AMissingInputIsReported) {
    ScratchDir dir;
    const RunResult r = run(dir, {"NOSUCH"});
    EXPECT_EQ(r.exitCode, exitCodeOf(-2));
    // There is no filename line: that one is printed once the input is open.
    EXPECT_EQ(r.out, kBanner + "error: can't open NOSUCH\n");
    EXPECT_TRUE(listTree(dir.path()).empty());
}

TEST(LzFile, AFolderCannotBeOpened) {
    ScratchDir dir;
    // On POSIX a folder can be opened for reading and fails at the first read, so this case needs
    // to be told apart from an ordinary file; it must end like a missing input.
    std::filesystem::create_directory(dir / "FOLDER");
    const RunResult r = run(dir, {"FOLDER"});
    EXPECT_EQ(r.exitCode, exitCodeOf(-2));
    EXPECT_EQ(r.out, kBanner + "error: can't open FOLDER\n");
    // listTree marks a folder with a slash at the end.
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"FOLDER/"});
}

TEST(LzFile, FourBytesOfSizeZeroGiveAnEmptyFile) {
    ScratchDir dir;
    // The input is the size field alone, with no stream after it. Zero bytes are due, so the
    // missing flag byte is no error, and an empty file replaces the input.
    writeFile(dir / "EMPTY", Bytes(4, 0));
    const RunResult r = run(dir, {"EMPTY"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, successOutput("EMPTY", 0, 0));
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"EMPTY"});
    EXPECT_TRUE(readFile(dir / "EMPTY").empty());
}

TEST(LzFile, AThousandBytePackedFileReports996) {
    // 110 groups of eight literals and one of five: 996 stream bytes, a
    // partial last group, written by hand to have exactly that shape.
    LzssStreamWriter w;
    // 110 * 8 + 5 = 885 literals take 110 * 9 + (1 + 5) = 996 stream bytes; the size field makes
    // the file 1000 bytes long.
    Bytes data = randomBytes(885, 11);
    for (std::uint8_t b : data) w.literal(b);
    // An assertion that ends the test: with another stream length the numbers expected below would
    // mean nothing.
    ASSERT_EQ(w.bytes().size(), 996u);
    ScratchDir dir;
    writeFile(dir / "F", withSizeField(885, w.bytes()));
    const RunResult r = run(dir, {"F"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kBanner + "filename: F\ncompress size: 996(0x03E4)\noriginal size: 885(0x0375)\n\ncomplete.\n");
    EXPECT_EQ(readFile(dir / "F"), data);
}

TEST(LzFile, AnExistingTemporaryFileIsOverwritten) {
    ScratchDir dir;
    writeFile(dir / "PACKED", kWorkedExample);
    // Far longer than the 7 bytes decoded: if the old file were written over without being emptied
    // first, its tail would show up in PACKED.
    writeFile(dir / kTemp, randomBytes(10000, 5));
    const RunResult r = run(dir, {"PACKED"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"PACKED"});
    EXPECT_EQ(toString(readFile(dir / "PACKED")), "abababa");
}

TEST(LzFile, AnInputInAnotherFolderIsReplacedThere) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "work");
    std::filesystem::create_directories(dir / "data/sub");
    writeFile(dir / "data/sub/PACKED", kWorkedExample);
    // The run starts in work, so the temporary file and the input lie in different folders. The
    // result has to arrive in data/sub, with nothing left behind in work.
    const RunResult r = runProgram(kProgram, {"../data/sub/PACKED"}, dir / "work");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, successOutput("../data/sub/PACKED", 5, 7));
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"data/", "data/sub/", "data/sub/PACKED", "work/"}));
    EXPECT_EQ(toString(readFile(dir / "data/sub/PACKED")), "abababa");
}

TEST(LzFile, AGroupRunsOnPastTheOriginalSize) {
    // Original size 4, but the group's pair is copied whole: seven bytes.
    ScratchDir dir;
    // After the two literals 2 of 4 bytes are there, so the pair is still decoded, and its 5 bytes
    // make 7. The output is not cut back to the size field, though the size printed is still 4.
    writeFile(dir / "P", Bytes{0x04, 0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0xEE, 0xF2});
    const RunResult r = run(dir, {"P"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, successOutput("P", 5, 4));
    EXPECT_EQ(toString(readFile(dir / "P")), "abababa");
}

TEST(LzFile, InputsShorterThanFourBytesStayUntouched) {
    // Sizes 0 to 3 cannot hold the size field, so the run ends before any size is printed.
    for (std::size_t size = 0; size < 4; ++size) {
        SCOPED_TRACE(size);
        ScratchDir dir;
        const Bytes input(size, 0x41);
        writeFile(dir / "SHORT", input);
        // The length is checked before the temporary file is opened: one left by an earlier run
        // must keep its content.
        writeFile(dir / kTemp, "an earlier temporary file");
        const RunResult r = run(dir, {"SHORT"});
        EXPECT_EQ(r.exitCode, exitCodeOf(-4));
        EXPECT_EQ(r.out, kBanner + "filename: SHORT\nerror: SHORT is shorter than 4 bytes\n");
        EXPECT_EQ(readFile(dir / "SHORT"), input);
        EXPECT_EQ(toString(readFile(dir / kTemp)), "an earlier temporary file");
    }
}

// `compressed` is the input's length less 4, `original` the value of its size field, and
// `produced` the length of `partial`; a new case must keep the three in step.
struct DamagedCase {
    const char* name;
    Bytes input;
    std::string partial;  // what @@TMP@@.DAT holds afterwards
    unsigned long compressed, original, produced;
};

TEST(LzFile, ADamagedStreamLeavesTheInputAndKeepsThePartialOutput) {
    // Half a pair yields nothing: the first case stops at the 2 bytes of its literals. In the last
    // case the stream is whole but gives 7 bytes where 8 are asked for, so it too counts as ending
    // early.
    const std::vector<DamagedCase> cases = {
        {"cut after the pair's first byte", {0x07, 0, 0, 0, 0x03, 0x61, 0x62, 0xEE}, "ab", 4, 7, 2},
        {"cut after the flag byte", {0x07, 0, 0, 0, 0x03}, "", 1, 7, 0},
        {"cut at an item boundary", {0x07, 0, 0, 0, 0x03, 0x61, 0x62}, "ab", 3, 7, 2},
        {"size larger than the stream", {0x08, 0, 0, 0, 0x03, 0x61, 0x62, 0xEE, 0xF2}, "abababa", 5, 8, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir / "P", c.input);
        const RunResult r = run(dir, {"P"});
        EXPECT_EQ(r.exitCode, exitCodeOf(-6));
        // Both size lines are out before decoding starts, so they stand before the error; the line
        // complete. is missing.
        EXPECT_EQ(r.out, kBanner + "filename: P\n" + sizeLine("compress size", c.compressed) +
                             sizeLine("original size", c.original) + "error: stream ends early (" +
                             std::to_string(c.produced) + " of " + std::to_string(c.original) +
                             " bytes); P is unchanged, the decoded bytes are in @@TMP@@.DAT\n");
        EXPECT_EQ(readFile(dir / "P"), c.input);
        // The bytes decoded before the end are kept for the user, unlike after a write error,
        // where the temporary file is removed.
        EXPECT_EQ(toString(readFile(dir / kTemp)), c.partial);
    }
}

// What an existing "@@TMP@@.DAT" of the given kind does to a run: the
// temporary file counts as one that cannot be created, and nothing changes.
void expectTemporaryFileRefused(const std::string& kind) {
    // The kinds are matched by their text. A misspelt one would set up no obstacle, the run would
    // succeed, and the exit code check below would fail.
    SCOPED_TRACE(kind);
    ScratchDir dir;
    std::string input = "PACKED";
    writeFile(dir / "PACKED", kWorkedExample);
    // The symbolic link leads here: opening the temporary file through the link would empty this
    // file.
    writeFile(dir / "TARGET", "must stay");
    if (kind == "symbolic link") std::filesystem::create_symlink("TARGET", dir / kTemp);
    // Creating a file through this link would make NOWHERE, which the last check looks for.
    if (kind == "dangling link") std::filesystem::create_symlink("NOWHERE", dir / kTemp);
    if (kind == "folder") std::filesystem::create_directory(dir / kTemp);
    if (kind == "the input itself") {
        // The input now bears the temporary file's name; opening that for writing would empty the
        // input before it is decoded.
        std::filesystem::rename(dir / "PACKED", dir / kTemp);
        input = kTemp;
    }
    if (kind == "the input itself, by another path") {
        std::filesystem::rename(dir / "PACKED", dir / kTemp);
        // The folder must exist for sub/.. to resolve. The path then differs in text from the
        // temporary file's name but leads to the same file, so comparing names is not enough.
        std::filesystem::create_directory(dir / "sub");
        input = std::string("sub/../") + kTemp;
    }
    // Two names for one file: neither name nor path gives it away, but writing to one would
    // destroy the other.
    if (kind == "a hard link to the input") std::filesystem::create_hard_link(dir / "PACKED", dir / kTemp);
    if (kind == "named pipe") makeFifo(dir / kTemp);
    const RunResult r = run(dir, {input});
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    // The compress size is printed and the original size is not: the refusal falls between the two
    // lines.
    EXPECT_EQ(r.out, kBanner + "filename: " + input + "\ncompress size: 5(0x0005)\nerror: can't open tempfile\n");
    EXPECT_EQ(readFile(dir / input), kWorkedExample);
    EXPECT_EQ(toString(readFile(dir / "TARGET")), "must stay");
    EXPECT_FALSE(std::filesystem::exists(dir / "NOWHERE"));
}

TEST(LzFile, ATemporaryFileThatIsNoRegularFileCannotBeCreated) {
    // Links and the named pipe have tests of their own, because they can be skipped where the host
    // cannot make them.
    for (const auto& kind :
         {"folder", "the input itself", "the input itself, by another path", "a hard link to the input"}) {
        expectTemporaryFileRefused(kind);
    }
}

// A named pipe of that name is refused at once: nobody waits for a reader.
TEST(LzFile, ATemporaryFileThatIsANamedPipeCannotBeCreated) {
    if (!kHasNamedPipes)
        GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name (no mkfifo)";
    expectTemporaryFileRefused("named pipe");
}

TEST(LzFile, ATemporaryFileThatIsALinkCannotBeCreated) {
    if (!kCanMakeSymlinks)
        GTEST_SKIP() << "no symbolic links can be made on Windows here (MinGW's std::filesystem lacks create_symlink; "
                        "wine's CreateSymbolicLink makes none)";
    for (const auto& kind : {"symbolic link", "dangling link"}) expectTemporaryFileRefused(kind);
}

// Data of several MiB: text, runs, repeats and noise.
Bytes structuredData(std::size_t size, std::uint32_t seed) {
    Bytes out;
    const Bytes noise = randomBytes(65536, seed);
    // The line break and 0x1A are in the list because Windows text mode changes the one and takes
    // the other for the end of a file; a stream opened in the wrong mode would show. The count of
    // words must match the % 9 below.
    const char* words[] = {"ardane ", "castle ", "sword ", "the ", "of ", "music ", "\r\n", "\x1a", "dragon "};
    std::uint32_t x = seed;
    while (out.size() < size) {
        // A linear congruential generator in 32-bit wrapping arithmetic: the same seed gives the
        // same data on each run and host. The choices use higher bits, as the lowest ones repeat
        // after a few steps.
        x = x * 1103515245 + 12345;
        const unsigned kind = (x >> 16) % 4;
        if (kind == 0) {
            for (int i = 0; i < 200; ++i) {
                x = x * 1103515245 + 12345;
                const std::string w = words[(x >> 16) % 9];
                out.insert(out.end(), w.begin(), w.end());
            }
        } else if (kind == 1) {
            // A run of 100 to 5099 equal bytes, which packs into pairs that overlap their own
            // output.
            out.insert(out.end(), 100 + (x >> 8) % 5000, static_cast<std::uint8_t>(x >> 24));
        } else if (kind == 2 && out.size() > 5000) {
            // 1 to 4096 back, the full reach of a pair. The test for more than 5000 bytes keeps
            // the index inside the data; until then this kind falls through to noise.
            const std::size_t back = 1 + (x >> 4) % 4096;
            // Every 97th byte is one higher than its source, so the repeats break off and the
            // packer has to find new matches. With `back` below 3000 the copy reads bytes it has
            // just added.
            for (int i = 0; i < 3000; ++i) out.push_back(static_cast<std::uint8_t>(out[out.size() - back] + (i % 97 == 0)));
        } else {
            // At most 59999 + 5000 = 64999, which stays inside the 65536 bytes of noise.
            const std::size_t from = (x >> 8) % 60000;
            out.insert(out.end(), noise.begin() + from, noise.begin() + from + 1 + (x >> 4) % 5000);
        }
    }
    // The last piece usually runs past the size asked for and is cut here.
    out.resize(size);
    return out;
}

TEST(LzFile, SeveralMebibytesRoundTripByteForByte) {
    // Random bytes offer few matches, so their stream is longer than the data, with a flag bit for
    // each literal; the structured data brings long runs and far copies.
    const std::vector<Bytes> inputs = {randomBytes(3 << 20, 21), structuredData(6 << 20, 22)};
    for (const Bytes& data : inputs) {
        ScratchDir dir;
        const Bytes packed = packFile(data, LzssPacker::Mode::Fast);
        writeFile(dir / "BIG", packed);
        const RunResult r = run(dir, {"BIG"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, successOutput("BIG", packed.size() - 4, data.size()));
        EXPECT_TRUE(readFile(dir / "BIG") == data);
        EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"BIG"});
    }
}

TEST(LzFile, AFullDiskLeavesTheInputUntouched) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "disk that fills cannot be made";
    const Bytes data = structuredData(1 << 20, 31);
    const Bytes packed = packFile(data);
    // The console output goes to a file too: every limit leaves it room.
    for (long long limit : {1024LL, 4096LL, 65536LL, static_cast<long long>(data.size()) - 1}) {
        SCOPED_TRACE(limit);
        ScratchDir dir;
        writeFile(dir / "P", packed);
        RunOptions options;
        options.fileSizeLimit = limit;
        const RunResult r = run(dir, {"P"}, options);
        // On POSIX a write past the limit also raises SIGXFSZ, which ends a process by default;
        // this code is reached only if the signal is ignored and the write reports the error.
        EXPECT_EQ(r.exitCode, exitCodeOf(-7));
        EXPECT_EQ(r.out, kBanner + "filename: P\n" + sizeLine("compress size", packed.size() - 4) +
                             sizeLine("original size", data.size()) + "error: can't write tempfile\n");
        EXPECT_TRUE(readFile(dir / "P") == packed);
        // Here the partial output is removed, so that a full disk gets its room back.
        EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"P"});
    }
}

TEST(LzFile, ADiskWithJustEnoughRoomSucceeds) {
    if (!kFileSizeLimitSupported)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE on POSIX), so a "
                        "disk that fills cannot be made";
    const Bytes data = structuredData(1 << 20, 32);
    const Bytes packed = packFile(data);
    ScratchDir dir;
    writeFile(dir / "P", packed);
    RunOptions options;
    // One byte more than the largest limit in the test before, and enough: moving the finished
    // file on the same volume writes no second copy.
    options.fileSizeLimit = static_cast<long long>(data.size());
    const RunResult r = run(dir, {"P"}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(readFile(dir / "P") == data);
}

// A folder on another file system than the scratch folders, or empty.
std::filesystem::path otherFileSystem() {
    struct stat scratch {}, shm {};
    // Made to learn which file system the scratch folders are on.
    ScratchDir probe;
    // A host without /dev/shm ends here too, and the empty path makes the callers skip their
    // tests.
    if (stat(probe.path().string().c_str(), &scratch) != 0 || stat("/dev/shm", &shm) != 0) return {};
    // On the same device a plain rename would succeed, and the way by a copy would go untested.
    if (scratch.st_dev == shm.st_dev) return {};
    return "/dev/shm";
}

// A folder that lives as long as the object. Keep one object per folder and pass it by reference:
// the destructor of a copy would remove the folder as well.
class OtherFileSystemDir {
public:
    // The process id keeps test programs running at the same time apart, the serial number the
    // objects within one process.
    explicit OtherFileSystemDir(const std::filesystem::path& base)
        : path_(base / ("kit-lzfile-" + std::to_string(getpid()) + "-" + std::to_string(serial++))) {
        std::filesystem::create_directories(path_);
    }
    ~OtherFileSystemDir() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    static inline int serial = 0;
    std::filesystem::path path_;
};

TEST(LzFile, AnInputOnAnotherFileSystemIsReplacedByACopy) {
    const auto base = otherFileSystem();
    if (base.empty()) GTEST_SKIP() << "no folder on another file system than the scratch folders (/dev/shm)";
    const Bytes data = structuredData(2 << 20, 41);
    OtherFileSystemDir other(base);
    ScratchDir dir;
    writeFile(other / "P", packFile(data));
    // The input's path is absolute while the working folder is the scratch folder, so the
    // temporary file lies on one file system and its target on the other.
    const RunResult r = run(dir, {(other / "P").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(readFile(other / "P") == data);
    // Across file systems the temporary file is copied, not moved, so it has to be removed
    // separately afterwards.
    EXPECT_TRUE(listTree(dir.path()).empty());
    EXPECT_EQ(listTree(other.path()), std::vector<std::string>{"P"});
}

// Whatever an earlier run or the user left in the input's folder on the
// other file system, under the old fixed name of the copy or under a name
// of the kind the copies get now, is left alone and stands in no one's way:
// the copy takes a name of its own.
void expectLeftoverKept(const std::filesystem::path& base, const std::string& kind) {
    SCOPED_TRACE(kind);
    OtherFileSystemDir other(base);
    ScratchDir dir;
    const Bytes data = structuredData(300000, 42);
    writeFile(other / "P", packFile(data));
    writeFile(other / "MINE", "the user's own file");
    // The first name has the form of the copies' present names; the other kinds use the old fixed
    // one.
    const std::string leftover = kind == "an earlier copy's name" ? "~kit1-1-0123456789abcdef.tmp" : kTemp;
    if (kind == "folder") std::filesystem::create_directory(other / kTemp);
    if (kind == "regular file" || kind == "an earlier copy's name") writeFile(other / leftover, "cut short");
    if (kind == "symbolic link") std::filesystem::create_symlink("MINE", other / kTemp);
    const std::string input = (other / "P").string();
    const RunResult r = run(dir, {input});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, successOutput(input, packFile(data).size() - 4, data.size()));
    EXPECT_TRUE(readFile(other / "P") == data);
    // The symbolic link leads to this file, so a copy written through the link would show here.
    EXPECT_EQ(toString(readFile(other / "MINE")), "the user's own file");
    if (kind == "regular file" || kind == "an earlier copy's name") {
        EXPECT_EQ(toString(readFile(other / leftover)), "cut short");
    }
    if (kind == "symbolic link") {
        // is_symlink looks at the entry itself, so it also notices a link replaced by a regular
        // file.
        EXPECT_TRUE(std::filesystem::is_symlink(other / kTemp));
    }
    const std::string entry = kind == "folder" ? leftover + "/" : leftover;
    std::vector<std::string> expected = {"MINE", "P", entry};
    // The leftover's place depends on its name: @ sorts before MINE and ~ after P.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listTree(other.path()), expected);
    EXPECT_TRUE(listTree(dir.path()).empty());
}

TEST(LzFile, LeftoversBesideAnInputOnAnotherFileSystemAreLeftAlone) {
    const auto base = otherFileSystem();
    if (base.empty()) GTEST_SKIP() << "no folder on another file system than the scratch folders (/dev/shm)";
    for (const std::string kind : {"folder", "regular file", "an earlier copy's name"}) expectLeftoverKept(base, kind);
}

TEST(LzFile, ALinkBesideAnInputOnAnotherFileSystemIsLeftAlone) {
    const auto base = otherFileSystem();
    if (base.empty()) GTEST_SKIP() << "no folder on another file system than the scratch folders (/dev/shm)";
    if (!kCanMakeSymlinks)
        GTEST_SKIP() << "no symbolic links can be made on Windows here (MinGW's std::filesystem lacks create_symlink; "
                        "wine's CreateSymbolicLink makes none)";
    expectLeftoverKept(base, "symbolic link");
}

// No copy can be made in the input's folder on the other file system: the
// replacement fails and every file stays, the decoded bytes in the
// temporary file.
TEST(LzFile, AReplacementThatFailsKeepsEveryFile) {
    const auto base = otherFileSystem();
    if (base.empty()) GTEST_SKIP() << "no folder on another file system than the scratch folders (/dev/shm)";
    if (!kUnprivilegedSupported) GTEST_SKIP() << "a folder closed to the program cannot be made on this host";
    OtherFileSystemDir other(base);
    ScratchDir dir;
    writeFile(other / "P", kWorkedExample);
    // Mode 0755: others may enter the folder and read P, but only the owner can add or replace an
    // entry.
    std::filesystem::permissions(other.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::replace);
    // The program runs without the owner's rights here too, and needs to create its temporary file
    // in this folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all, std::filesystem::perm_options::replace);
    RunOptions options;
    options.unprivileged = true;
    const std::string input = (other / "P").string();
    const RunResult r = run(dir, {input}, options);
    EXPECT_EQ(r.exitCode, exitCodeOf(-8));
    // Decoding has succeeded and said so before the replacement is tried, so the error follows the
    // complete success output.
    EXPECT_EQ(r.out, successOutput(input, 5, 7) + "error: can't replace " + input +
                         "; the decoded bytes are in @@TMP@@.DAT\n");
    EXPECT_EQ(readFile(other / "P"), kWorkedExample);
    EXPECT_EQ(listTree(other.path()), std::vector<std::string>{"P"});
    // The source of a failed replacement stays in place, so the decoded bytes are not lost.
    EXPECT_EQ(toString(readFile(dir / kTemp)), "abababa");
}

}  // namespace
