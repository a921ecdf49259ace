// lzfile and lzmusic against faults. lzfile replaces its input only once
// the decoded bytes are wholly written; every failure leaves the input as
// it was, with an "error: " line and a negative exit code. lzmusic ends the
// piece loop at a piece file that cannot be created (-3) or written (-4),
// the pieces before it staying, and still prints "complete.".
#include <cstdio>

#include "faults.h"
#include "lzssfixtures.h"

using namespace fixtures;
using namespace faults;

namespace {

const std::string kLzfile = LZFILE_PATH;
const std::string kLzmusic = LZMUSIC_PATH;
// The tests compare the whole of the output for equality, so a banner must match its program's
// text to the last character, newline included.
const std::string kLzfileBanner = "Ardane2 decompress tool (Nov 13 2007) by the Ardane kit project\n";
const std::string kLzmusicBanner = "Ardane2CD decompress tool (Mar 21 2008) by the Ardane kit project\n";
// Relative to the folder the program runs in, not to the input's folder; the test with "sub/x.lz"
// relies on that difference.
const std::string kTemp = "@@TMP@@.DAT";

// Gives the size in decimal and then in hex, padded to at least four digits: 9000 becomes
// "9000(0x2328)" and 300 becomes "300(0x012C)". The casts make the argument match %lu where size_t
// is a different type.
std::string sizeLine(const char* label, std::size_t value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s: %lu(0x%04lX)\n", label, static_cast<unsigned long>(value),
                  static_cast<unsigned long>(value));
    return line;
}

RunResult run(const std::string& program, const ScratchDir& dir, const std::vector<std::string>& args,
              RunOptions options = {}) {
    // Set on the local copy of the options, so it overrides any limit a caller put there. A hang
    // then shows up as timedOut, which expectEnded checks.
    options.timeoutSeconds = 30;
    return runProgram(program, args, dir.path(), options);
}

// --- lzfile

struct Packed {
    // Must stay declared before `file`: members are initialised in declaration order, and packFile
    // reads `data`. Its 9000 bytes also have to exceed the 4096-byte limit of the full-disk test.
    Bytes data = randomBytes(9000, 3);
    Bytes file = packFile(data);
    // What lzfile prints up to the decoding, for the input `name`.
    std::string head(const std::string& name) const {
        // The size printed leaves out four bytes of the packed file: one of 1000 bytes would be
        // shown as 996(0x03E4).
        return kLzfileBanner + "filename: " + name + "\n" + sizeLine("compress size", file.size() - 4);
    }
};

TEST(LzfileFaults, DiskFullPartWayThroughTheTemporaryFileKeepsTheInput) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    ScratchDir dir;
    Packed p;
    writeFile(dir / "x.lz", p.file);
    RunOptions o;
    // Less than the 9000 decoded bytes, so the temporary file can be opened but not completed.
    o.fileSizeLimit = 4096;
    const RunResult r = run(kLzfile, dir, {"x.lz"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-7));
    EXPECT_EQ(r.out, p.head("x.lz") + sizeLine("original size", p.data.size()) + "error: can't write tempfile\n");
    // The partly written temporary file must be gone as well, not just the input kept.
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"x.lz"});
    EXPECT_EQ(readFile(dir / "x.lz"), p.file);
}

TEST(LzfileFaults, TemporaryNameTakenByAFolder) {
    ScratchDir dir;
    Packed p;
    writeFile(dir / "x.lz", p.file);
    // The inner folder keeps the taken name from being an empty directory, which a plain remove
    // could clear away.
    std::filesystem::create_directories(dir / kTemp / "inside");
    const RunResult r = run(kLzfile, dir, {"x.lz"});
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    // No "original size" line is expected, because the temporary file is opened before that size
    // is printed.
    EXPECT_EQ(r.out, p.head("x.lz") + "error: can't open tempfile\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{kTemp + "/", kTemp + "/inside/", "x.lz"}));
    EXPECT_EQ(readFile(dir / "x.lz"), p.file);
}

TEST(LzfileFaults, CurrentFolderThatCannotBeWritten) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Packed p;
    writeFile(dir / "x.lz", p.file);
    // Locked only after the input is written, since the test itself has to create a file here
    // first.
    lockFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    const RunResult r = run(kLzfile, dir, {"x.lz"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    EXPECT_EQ(r.out, p.head("x.lz") + "error: can't open tempfile\n");
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"x.lz"});
    EXPECT_EQ(readFile(dir / "x.lz"), p.file);
}

// The input's own folder cannot be written: the decoded bytes cannot take
// its place, and stay in the temporary file.
TEST(LzfileFaults, InputFolderThatCannotBeWrittenKeepsTheDecodedBytes) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Packed p;
    std::filesystem::create_directory(dir / "sub");
    writeFile(dir / "sub" / "x.lz", p.file);
    lockFolder(dir / "sub");
    // The run folder stays writable so that the temporary file can be made; only the replacement
    // inside "sub" may fail.
    shareFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    const RunResult r = run(kLzfile, dir, {"sub/x.lz"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-8));
    // "complete." comes before the error: decoding has finished by then, and only the last step
    // fails.
    EXPECT_EQ(r.out, p.head("sub/x.lz") + sizeLine("original size", p.data.size()) + "\ncomplete.\n" +
                         "error: can't replace sub/x.lz; the decoded bytes are in @@TMP@@.DAT\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{kTemp, "sub/", "sub/x.lz"}));
    EXPECT_EQ(readFile(dir / kTemp), p.data);
    EXPECT_EQ(readFile(dir / "sub" / "x.lz"), p.file);
}

TEST(LzfileFaults, InputThatCannotBeRead) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Packed p;
    writeFile(dir / "x.lz", p.file);
    lockFile(dir / "x.lz");
    std::filesystem::create_directory(dir / "d.lz");
    // With the folder writable, the input is the only thing left that can stop the run.
    shareFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    // Covers two ways an input fails to open: a file without read permission and a folder of that
    // name. Both must give the same code and message.
    for (const std::string name : {"x.lz", "d.lz"}) {
        SCOPED_TRACE(name);
        const RunResult r = run(kLzfile, dir, {name}, o);
        expectEnded(r);
        EXPECT_EQ(r.exitCode, exitCodeOf(-2));
        EXPECT_EQ(r.out, kLzfileBanner + "error: can't open " + name + "\n");
        EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"d.lz/", "x.lz"}));
        EXPECT_EQ(readFile(dir / "x.lz"), p.file);
    }
}

// --- lzmusic

struct Archive {
    // Only the middle piece is larger than the 4096-byte limit, so the full disk strikes after one
    // good piece and before another. `file` is packed from this member, which must therefore come
    // first.
    std::vector<Bytes> pieces = {randomBytes(300, 4), randomBytes(8000, 5), randomBytes(100, 6)};
    Bytes file = packArchive(pieces);
    std::string head() const {
        // Unlike lzfile's line, this one counts the whole file.
        return kLzmusicBanner + "filename: a.bin\n" + sizeLine("file size", file.size());
    }
    // `n` counts from 0 and is not range-checked; piece(1) gives "original size: 8000(0x1F40)".
    std::string piece(int n) const { return sizeLine("original size", pieces[n].size()); }
};

TEST(LzmusicFaults, DiskFullPartWayThroughAPieceEndsTheRun) {
    KIT_NEEDS_FILE_SIZE_LIMIT();
    ScratchDir dir;
    Archive a;
    writeFile(dir / "a.bin", a.file);
    RunOptions o;
    o.fileSizeLimit = 4096;
    const RunResult r = run(kLzmusic, dir, {"a.bin"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-4));
    // The size of piece 1 is printed before its write fails; piece 2 has no line because the loop
    // has ended.
    EXPECT_EQ(r.out, a.head() + a.piece(0) + a.piece(1) + "error: can't write MUSIC01.MLD\n\ncomplete.\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"MUSIC00.MLD", "MUSIC01.MLD", "a.bin"}));
    EXPECT_EQ(readFile(dir / "MUSIC00.MLD"), a.pieces[0]);
    // Checked as a prefix because the cut-off piece stays in the folder, and the test does not fix
    // how many of its bytes were written.
    expectPrefix(readFile(dir / "MUSIC01.MLD"), a.pieces[1]);
    EXPECT_EQ(readFile(dir / "a.bin"), a.file);
}

TEST(LzmusicFaults, PieceNameTakenByAFolder) {
    ScratchDir dir;
    Archive a;
    writeFile(dir / "a.bin", a.file);
    // The second name is taken, not the first, to show that a piece already written survives the
    // failure.
    std::filesystem::create_directory(dir / "MUSIC01.MLD");
    const RunResult r = run(kLzmusic, dir, {"a.bin"});
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    // Piece 1 has no size line here, as its file is opened before the size is printed.
    EXPECT_EQ(r.out, a.head() + a.piece(0) + "error: can't open tempfile\n\ncomplete.\n");
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"MUSIC00.MLD", "MUSIC01.MLD/", "a.bin"}));
    EXPECT_EQ(readFile(dir / "MUSIC00.MLD"), a.pieces[0]);
    EXPECT_EQ(readFile(dir / "a.bin"), a.file);
}

TEST(LzmusicFaults, FolderThatCannotBeWritten) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Archive a;
    writeFile(dir / "a.bin", a.file);
    lockFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    const RunResult r = run(kLzmusic, dir, {"a.bin"}, o);
    expectEnded(r);
    EXPECT_EQ(r.exitCode, exitCodeOf(-3));
    EXPECT_EQ(r.out, a.head() + "error: can't open tempfile\n\ncomplete.\n");
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(readFile(dir / "a.bin"), a.file);
}

TEST(LzmusicFaults, ArchiveThatCannotBeRead) {
    KIT_NEEDS_UNPRIVILEGED();
    ScratchDir dir;
    Archive a;
    writeFile(dir / "a.bin", a.file);
    lockFile(dir / "a.bin");
    std::filesystem::create_directory(dir / "d.bin");
    shareFolder(dir.path());
    RunOptions o;
    o.unprivileged = true;
    for (const std::string name : {"a.bin", "d.bin"}) {
        SCOPED_TRACE(name);
        const RunResult r = run(kLzmusic, dir, {name}, o);
        expectEnded(r);
        EXPECT_EQ(r.exitCode, exitCodeOf(-2));
        // An archive that cannot be opened ends the run before the piece loop, so neither the
        // "filename" line nor "complete." appears.
        EXPECT_EQ(r.out, kLzmusicBanner + "error: can't open " + name + "\n");
        EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"a.bin", "d.bin/"}));
        EXPECT_EQ(readFile(dir / "a.bin"), a.file);
    }
}

}  // namespace
