// The host's files, on every host: host::File's reads, writes, seeks and
// its stream, what counts as an input, a file read whole, the ways of
// creating a file, file identity, renaming in one step, the copy across
// volumes, the sharing modes, and the pending output that replaces its
// target on commit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/syserror.h"
#include "hosterror.h"
#include "process.h"
#include "scratch.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

std::string pathOf(const ScratchDir& dir, const std::string& name) { return (dir / name).string(); }

TEST(File, ReadsWritesSeeksAndKnowsItsSize) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "f.bin");
    const Bytes data = randomBytes(5000, 3);
    {
        std::optional<host::File> out = host::createTruncating(path.c_str(), host::Access::ReadWrite);
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->isOpen());
        EXPECT_TRUE(out->writeAll(data.data(), data.size()));
        EXPECT_EQ(out->size(), 5000u);
        EXPECT_TRUE(out->close());
        EXPECT_FALSE(out->isOpen());
        EXPECT_TRUE(out->close());  // a second close has nothing to do
    }
    std::optional<host::File> in = host::openInput(path.c_str());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size(), 5000u);
    Bytes buffer(100);
    ASSERT_TRUE(in->seek(4950));
    EXPECT_EQ(in->read(buffer.data(), 100), 50u);  // short only where the file ends
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 50), Bytes(data.end() - 50, data.end()));
    ASSERT_TRUE(in->seek(6000));
    EXPECT_EQ(in->read(buffer.data(), 100), 0u);
    // Reads at a position of their own, wherever the file's position is.
    EXPECT_EQ(in->readAt(100, buffer.data(), 100), 100u);
    EXPECT_EQ(buffer, Bytes(data.begin() + 100, data.begin() + 200));
    EXPECT_EQ(in->readAt(4990, buffer.data(), 100), 10u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(data.end() - 10, data.end()));
    EXPECT_EQ(in->readAt(5000, buffer.data(), 100), 0u);
    EXPECT_EQ(in->readAt(std::uint64_t{1} << 62, buffer.data(), 100), 0u);
    ASSERT_TRUE(in->seek(0));
    Bytes whole(6000);
    EXPECT_EQ(in->read(whole.data(), whole.size()), 5000u);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 5000), data);

    // An existing file is emptied.
    std::optional<host::File> again = host::createTruncating(path.c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 0u);
}

TEST(File, AFailedReadOrWriteIsToldApartFromTheEnd) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "f.bin");
    writeFile(path, std::string("abc"));
    std::optional<host::File> writeOnly = host::createTruncating(path.c_str(), host::Access::Write);
    ASSERT_TRUE(writeOnly);
    char byte = 0;
    EXPECT_EQ(writeOnly->read(&byte, 1), std::nullopt);
    writeOnly->close();

    std::optional<host::File> readOnly = host::openInput(path.c_str());
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->writeAll("x", 1));
    EXPECT_EQ(readOnly->read(&byte, 1), 0u);  // the end of an empty file is no failure
}

// A device that is always full: every write fails there. This is a full
// disk on every host that has the device, under wine too (whose drive Z: is
// the root of the POSIX host, and whose C runtime's fclose returns 0 when
// its final flush fails: the close must look at the flush itself). Every
// writer of the programs writes through writeAll or a stream closed here.
TEST(File, AFullDeviceFailsTheWriteAndTheStreamsClose) {
    const bool windows = host::isSeparator(host::hostConventions(), '\\');
    const char* full = windows ? "Z:\\dev\\full" : "/dev/full";
    std::FILE* probe = std::fopen(full, "rb");
    if (!probe)
        GTEST_SKIP() << "this host has no " << full << ", a device that is always full (wine reaches the POSIX "
                     << "host's /dev/full as Z:\\dev\\full)";
    std::fclose(probe);
    std::optional<host::File> out = host::createTruncating(full);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->writeAll("x", 1));
    std::FILE* stream = out->stream("wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(std::fputs("held in the stream's buffer", stream), 0);
    EXPECT_FALSE(out->close());  // the flush fails
    EXPECT_FALSE(out->isOpen());
}

TEST(File, AStreamOverTheFileIsClosedWithIt) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "s.bin");
    std::optional<host::File> out = host::createTruncating(path.c_str(), host::Access::ReadWrite);
    ASSERT_TRUE(out);
    std::FILE* stream = out->stream("w+b");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(out->stream("w+b"), stream);
    EXPECT_GE(std::fputs("line\n", stream), 0);
    EXPECT_TRUE(out->close());
    EXPECT_EQ(readFile(path), toBytes("line\n"));  // binary: no "\r\n"

    std::optional<host::File> in = host::openInput(path.c_str());
    ASSERT_TRUE(in);
    std::FILE* read = in->stream("rb");
    ASSERT_NE(read, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, read), 5u);
    EXPECT_STREQ(text, "line\n");
}

TEST(File, MovesButNeverClosesTwice) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "m.bin");
    std::optional<host::File> opened = host::createTruncating(path.c_str());
    ASSERT_TRUE(opened);
    host::File moved(std::move(*opened));
    EXPECT_FALSE(opened->isOpen());
    EXPECT_TRUE(moved.isOpen());
    host::File assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.isOpen());
    EXPECT_TRUE(assigned.writeAll("ok", 2));
    EXPECT_TRUE(assigned.close());
    EXPECT_EQ(readFile(path), toBytes("ok"));
}

// Only a regular file is an input; the reason is the system's own.
TEST(OpenInput, RefusesWhatIsNoRegularFile) {
    ScratchDir dir;
    EXPECT_FALSE(host::openInput(pathOf(dir, "missing").c_str()));
    EXPECT_EQ(host::systemErrorText(host::lastSystemError()), hostErrorText(HostError::noSuchFile));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(host::openInput(pathOf(dir, "folder").c_str()));
    EXPECT_EQ(host::systemErrorText(host::lastSystemError()), hostErrorText(HostError::folderAsFile));
    // A device: the same name in every folder on Windows, one file on POSIX.
    const std::string device = fs::exists("/dev/null") ? "/dev/null" : "NUL";
    EXPECT_FALSE(host::openInput(device.c_str())) << device;
    EXPECT_EQ(host::lastSystemError(), host::errorCode(host::KnownError::notRegularFile)) << device;
}

TEST(OpenInput, ANamedPipeIsRefusedAtOnce) {
    if (!kHasNamedPipes) GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name";
    ScratchDir dir;
    makeFifo(dir / "pipe");
    // No writer: an open that waited would hang here.
    EXPECT_FALSE(host::openInput(pathOf(dir, "pipe").c_str()));
    EXPECT_EQ(host::lastSystemError(), host::errorCode(host::KnownError::notRegularFile));
    EXPECT_FALSE(host::openForRewrite(pathOf(dir, "pipe").c_str()));
}

Bytes bytesOf(const host::WholeFile& whole) { return Bytes(whole.bytes.begin(), whole.bytes.end()); }

// Every byte of a file at sizes around where its memory comes in huge
// pages, within a limit that refuses a larger file or cuts it.
TEST(ReadWholeFile, EveryByteWithinTheLimit) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "f.bin");
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, (std::size_t{2} << 20) + 3}) {
        SCOPED_TRACE(size);
        const Bytes data = randomBytes(size, 11);
        writeFile(path, data);
        const host::WholeFile whole = host::readWholeFile(path.c_str());
        ASSERT_TRUE(whole.read());
        EXPECT_EQ(whole.size, size);
        EXPECT_TRUE(bytesOf(whole) == data);
    }
    const Bytes data = randomBytes(100, 12);
    writeFile(path, data);
    struct Case {
        std::uint64_t limit;
        bool cut;
        host::WholeFileStep step;
        std::size_t kept;  // the bytes read, from the start
    };
    using Step = host::WholeFileStep;
    for (const Case& c : {Case{100, false, Step::Read, 100}, Case{99, false, Step::TooLarge, 0},
                          Case{0, false, Step::TooLarge, 0}, Case{99, true, Step::Read, 99},
                          Case{0, true, Step::Read, 0}, Case{1000, true, Step::Read, 100}}) {
        SCOPED_TRACE(std::to_string(c.limit) + (c.cut ? " cut" : " refused"));
        const host::WholeFile whole =
            host::readWholeFile(path.c_str(), {.limit = c.limit, .cutAtLimit = c.cut, .checkEnd = true});
        EXPECT_EQ(whole.step, c.step);
        EXPECT_EQ(whole.size, 100u);  // the file's, also where it was cut or refused
        EXPECT_EQ(bytesOf(whole), Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.kept)));
    }
}

// A file open already is read from its start, wherever its position is.
TEST(ReadWholeFile, AnOpenFileFromItsStart) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "f.bin");
    const Bytes data = randomBytes(3000, 13);
    writeFile(path, data);
    std::optional<host::File> file = host::openInput(path.c_str());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->seek(1000));
    const host::WholeFile whole = host::readWholeFile(*file, {.keepIdentity = true});
    ASSERT_TRUE(whole.read());
    EXPECT_TRUE(bytesOf(whole) == data);
    EXPECT_EQ(whole.id, host::identityOf(path.c_str()));
    const host::WholeFile cut = host::readWholeFile(*file, {.limit = 10, .cutAtLimit = true});
    EXPECT_EQ(bytesOf(cut), Bytes(data.begin(), data.begin() + 10));
    EXPECT_EQ(cut.size, 3000u);
}

// What is no regular file is not opened, with the system's reason; the
// identity and the version are those of the file read, where asked for.
TEST(ReadWholeFile, OpensOnlyARegularFileAndKeepsItsIdentity) {
    ScratchDir dir;
    EXPECT_EQ(host::readWholeFile(pathOf(dir, "missing").c_str()).step, host::WholeFileStep::Open);
    EXPECT_EQ(host::systemErrorText(host::lastSystemError()), hostErrorText(HostError::noSuchFile));
    fs::create_directory(dir / "folder");
    EXPECT_EQ(host::readWholeFile(pathOf(dir, "folder").c_str()).step, host::WholeFileStep::Open);
    EXPECT_EQ(host::systemErrorText(host::lastSystemError()), hostErrorText(HostError::folderAsFile));
    const std::string device = fs::exists("/dev/null") ? "/dev/null" : "NUL";
    EXPECT_EQ(host::readWholeFile(device.c_str()).step, host::WholeFileStep::Open);
    EXPECT_EQ(host::lastSystemError(), host::errorCode(host::KnownError::notRegularFile));
    if (kHasNamedPipes) {
        makeFifo(dir / "pipe");  // no writer: a read that waited would hang here
        EXPECT_EQ(host::readWholeFile(pathOf(dir, "pipe").c_str()).step, host::WholeFileStep::Open);
        EXPECT_EQ(host::lastSystemError(), host::errorCode(host::KnownError::notRegularFile));
    }

    const std::string path = pathOf(dir, "f");
    writeFile(path, std::string("kept"));
    const host::WholeFile plain = host::readWholeFile(path.c_str(), {.sharing = host::Sharing::Read});
    EXPECT_EQ(bytesOf(plain), toBytes("kept"));
    EXPECT_FALSE(plain.id);
    EXPECT_FALSE(plain.version);
    const host::WholeFile kept = host::readWholeFile(path.c_str(), {.keepIdentity = true});
    EXPECT_EQ(bytesOf(kept), toBytes("kept"));
    EXPECT_EQ(kept.id, host::identityOf(path.c_str()));
    EXPECT_EQ(kept.version, host::versionOf(path.c_str()));
    ASSERT_TRUE(kept.version);
    EXPECT_EQ(kept.version->size, 4u);
}

// A file that does not end where its size says, as Linux's /sys and /proc
// give them: fewer bytes fail the read, more fail it only where the end is
// checked.
TEST(ReadWholeFile, AFileThatEndsElsewhereThanItsSizeSays) {
    const char* shorter = "/sys/devices/system/cpu/online";  // a size of a page, a few bytes
    const char* longer = "/proc/self/status";                // a size of 0, some lines
    if (!fs::is_regular_file(shorter) || !fs::is_regular_file(longer))
        GTEST_SKIP() << "this host has no /sys and /proc whose files hold other than their size";
    const host::WholeFile early = host::readWholeFile(shorter);
    EXPECT_EQ(early.step, host::WholeFileStep::EndedEarly);
    EXPECT_EQ(host::lastSystemError(), host::errorCode(host::KnownError::endedEarly));
    EXPECT_TRUE(early.bytes.empty());
    EXPECT_EQ(host::readWholeFile(longer).step, host::WholeFileStep::Read);
    EXPECT_EQ(host::readWholeFile(longer, {.checkEnd = true}).step, host::WholeFileStep::PastEnd);
}

TEST(CreateNew, TakesNoNameThatIsThere) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "new.bin");
    std::optional<host::File> made = host::createNew(path.c_str());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->writeAll("first", 5));
    made->close();
    EXPECT_FALSE(host::createNew(path.c_str()));
    EXPECT_EQ(readFile(path), toBytes("first"));
    EXPECT_FALSE(host::createNew(pathOf(dir, "no/such/folder").c_str()));
}

TEST(CreateNew, NeverFollowsALink) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "the tests cannot make symbolic links on this host";
    ScratchDir dir;
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_FALSE(host::createNew(pathOf(dir, "link").c_str()));
    EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(CreateReplacing, PutsANewFileInTheNamesPlace) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "out.bin");
    // Nothing there yet.
    std::optional<host::File> first = host::createReplacing(path.c_str());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->writeAll("old bytes", 9));
    first->close();
    // A hard link's other name keeps the old bytes: the file itself is
    // never written.
    std::error_code linked;
    fs::create_hard_link(dir / "out.bin", dir / "other", linked);
    std::optional<host::File> second = host::createReplacing(path.c_str());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->writeAll("new", 3));
    second->close();
    EXPECT_EQ(readFile(path), toBytes("new"));
    if (!linked) {
        EXPECT_EQ(readFile(dir / "other"), toBytes("old bytes"));
    }
    // A folder of that name cannot be replaced and stays.
    fs::create_directory(dir / "folder");
    writeFile(dir / "folder" / "inside", std::string("kept"));
    EXPECT_FALSE(host::createReplacing(pathOf(dir, "folder").c_str()));
    EXPECT_EQ(readFile(dir / "folder" / "inside"), toBytes("kept"));
}

TEST(CreateReplacing, RemovesALinkAndLeavesItsTarget) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "the tests cannot make symbolic links on this host";
    ScratchDir dir;
    writeFile(dir / "target", std::string("target's bytes"));
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "folderlink");
    for (const char* name : {"link", "folderlink"}) {
        std::optional<host::File> made = host::createReplacing(pathOf(dir, name).c_str());
        ASSERT_TRUE(made) << name;
        EXPECT_TRUE(made->writeAll("mine", 4));
        made->close();
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
        EXPECT_EQ(readFile(dir / name), toBytes("mine")) << name;
    }
    EXPECT_EQ(readFile(dir / "target"), toBytes("target's bytes"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// A read-only file at the name stays with its bytes. On POSIX it is
// replaced exactly when the system would let this process open it for
// writing (root may); on Windows never (DeleteFileA refuses it, whoever
// runs, under wine also as root, whose files wine opens for writing).
TEST(CreateReplacing, LeavesAFileThatCouldNotBeWritten) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "readonly.bin");
    writeFile(path, std::string("kept"));
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    bool writable = false;
    if (!host::isSeparator(host::hostConventions(), '\\')) {
        std::FILE* probe = std::fopen(path.c_str(), "r+b");
        writable = probe != nullptr;
        if (probe) std::fclose(probe);
    }
    std::optional<host::File> made = host::createReplacing(path.c_str());
    EXPECT_EQ(made.has_value(), writable);
    made.reset();
    EXPECT_EQ(readFile(path), writable ? Bytes() : toBytes("kept"));
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

// A named pipe at the name is replaced too, without waiting for a reader.
TEST(CreateReplacing, ReplacesANamedPipe) {
    if (!kHasNamedPipes) GTEST_SKIP() << "Windows has no named pipe that lives in a folder under a file name";
    ScratchDir dir;
    makeFifo(dir / "pipe");
    std::optional<host::File> made = host::createReplacing(pathOf(dir, "pipe").c_str());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->writeAll("file", 4));
    EXPECT_TRUE(made->close());
    EXPECT_TRUE(fs::is_regular_file(dir / "pipe"));
    EXPECT_EQ(readFile(dir / "pipe"), toBytes("file"));
}

TEST(OpenForRewrite, KeepsARegularFileAndRefusesTheRest) {
    ScratchDir dir;
    const std::string path = pathOf(dir, "temp");
    writeFile(path, std::string("old"));
    std::optional<host::File> reused = host::openForRewrite(path.c_str());
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->size(), 3u);  // kept until emptied
    EXPECT_TRUE(reused->truncate());
    EXPECT_EQ(reused->size(), 0u);
    EXPECT_TRUE(reused->writeAll("new", 3));
    reused->close();
    EXPECT_EQ(readFile(path), toBytes("new"));

    std::optional<host::File> made = host::openForRewrite(pathOf(dir, "fresh").c_str());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 0u);

    fs::create_directory(dir / "folder");
    EXPECT_FALSE(host::openForRewrite(pathOf(dir, "folder").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(OpenForRewrite, RefusesALinkUntouched) {
    if (!kCanMakeSymlinks) GTEST_SKIP() << "the tests cannot make symbolic links on this host";
    ScratchDir dir;
    writeFile(dir / "target", std::string("target's bytes"));
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_FALSE(host::openForRewrite(pathOf(dir, "link").c_str()));
    EXPECT_FALSE(host::openForRewrite(pathOf(dir, "dangling").c_str()));
    EXPECT_EQ(readFile(dir / "target"), toBytes("target's bytes"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Reading leaves a file's version as it is; a write in place, which keeps
// its identity, changes it: by the size, or by the time of the write.
TEST(FileIdentity, AWriteInPlaceChangesTheVersionAndNotTheIdentity) {
    ScratchDir dir;
    const std::string a = pathOf(dir, "a");
    writeFile(dir / "a", std::string("before"));
    const std::optional<host::FileVersion> before = host::versionOf(a.c_str());
    const std::optional<host::FileId> id = host::identityOf(a.c_str());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size, 6u);
    EXPECT_EQ(readFile(dir / "a"), toBytes("before"));
    EXPECT_EQ(host::versionOf(a.c_str()), before);
    writeFile(dir / "a", std::string("after, in place"));
    EXPECT_EQ(host::identityOf(a.c_str()), id);
    EXPECT_NE(host::versionOf(a.c_str()), before);
    writeFile(dir / "a", std::string("before"));
    fs::last_write_time(dir / "a", fs::last_write_time(dir / "a") + std::chrono::seconds(2));
    EXPECT_NE(host::versionOf(a.c_str()), before);
    EXPECT_FALSE(host::versionOf(pathOf(dir, "missing").c_str()));
}

TEST(FileIdentity, ANameDenotesTheFileItReaches) {
    ScratchDir dir;
    writeFile(dir / "a", std::string("a"));
    writeFile(dir / "b", std::string("b"));
    std::optional<host::File> a = host::openInput(pathOf(dir, "a").c_str());
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->id());
    EXPECT_EQ(host::identityOf(pathOf(dir, "a").c_str()), a->id());
    EXPECT_TRUE(host::denotes(pathOf(dir, "a").c_str(), *a));
    EXPECT_TRUE(host::denotes((dir.path() / "." / "a").string().c_str(), *a));
    EXPECT_FALSE(host::denotes(pathOf(dir, "b").c_str(), *a));
    EXPECT_FALSE(host::denotes(pathOf(dir, "missing").c_str(), *a));
    EXPECT_FALSE(host::denotes(pathOf(dir, "a").c_str(), host::File()));
    EXPECT_NE(host::identityOf(pathOf(dir, "a").c_str()), host::identityOf(pathOf(dir, "b").c_str()));
    std::error_code linked;
    fs::create_hard_link(dir / "a", dir / "hard", linked);
    if (!linked) {
        EXPECT_TRUE(host::denotes(pathOf(dir, "hard").c_str(), *a));
    }
    if (kCanMakeSymlinks) {
        fs::create_symlink(dir / "a", dir / "soft");
        EXPECT_TRUE(host::denotes(pathOf(dir, "soft").c_str(), *a));  // links are followed
    }
}

TEST(SizeOfName, IsLookedUpByName) {
    ScratchDir dir;
    writeFile(dir / "f", randomBytes(1234, 5));
    EXPECT_EQ(host::sizeOfName(pathOf(dir, "f").c_str()), 1234u);
    EXPECT_EQ(host::sizeOfName(pathOf(dir, "missing").c_str()), std::nullopt);
    EXPECT_EQ(host::systemErrorText(host::lastSystemError()), hostErrorText(HostError::noSuchFile));
    fs::create_directory(dir / "folder");
    EXPECT_TRUE(host::sizeOfName(pathOf(dir, "folder").c_str()));
}

TEST(RenameReplacing, ReplacesTheTargetInOneStep) {
    ScratchDir dir;
    writeFile(dir / "new", std::string("new"));
    writeFile(dir / "target", std::string("old"));
    EXPECT_EQ(host::renameReplacing(pathOf(dir, "new").c_str(), pathOf(dir, "target").c_str()),
              host::RenameResult::Renamed);
    EXPECT_EQ(readFile(dir / "target"), toBytes("new"));
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(host::renameReplacing(pathOf(dir, "missing").c_str(), pathOf(dir, "target").c_str()),
              host::RenameResult::Failed);
    EXPECT_EQ(readFile(dir / "target"), toBytes("new"));
}

TEST(CopyBeside, CopiesIntoAPendingOutputInTheTargetsFolder) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    const Bytes data = randomBytes(200000, 7);  // more than one buffer
    writeFile(dir / "source", data);
    const std::string target = pathOf(dir, "sub") + "/target";
    writeFile(target, std::string("old"));
    // Whatever has a name there already is never touched, whatever its name.
    writeFile(dir / "sub" / "@@TMP@@.DAT", std::string("someone's"));
    std::optional<host::PendingOutput> copy = host::copyBeside(pathOf(dir, "source").c_str(), target.c_str());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(fs::equivalent(fs::path(copy->path()).parent_path(), dir / "sub"));
    EXPECT_EQ(readFile(copy->path()), data);
    EXPECT_EQ(readFile(target), toBytes("old"));  // untouched until the commit
    EXPECT_TRUE(copy->commit());
    EXPECT_EQ(readFile(target), data);
    EXPECT_EQ(readFile(dir / "source"), data);
    EXPECT_EQ(readFile(dir / "sub" / "@@TMP@@.DAT"), toBytes("someone's"));
    EXPECT_EQ(listTree(dir / "sub"), (std::vector<std::string>{"@@TMP@@.DAT", "target"}));

    // A missing source: nothing, and nothing left behind.
    EXPECT_FALSE(host::copyBeside(pathOf(dir, "missing").c_str(), target.c_str()));
    // No folder to copy into: nothing either.
    EXPECT_FALSE(host::copyBeside(pathOf(dir, "source").c_str(), pathOf(dir, "no/such/target").c_str()));
    EXPECT_EQ(listTree(dir / "sub"), (std::vector<std::string>{"@@TMP@@.DAT", "target"}));

    // A name in the current folder gets its copy in the current folder, and
    // a copy dropped uncommitted is removed.
    // (Its path is relative, so it is dropped before the folder changes back.)
    const fs::path before = fs::current_path();
    fs::current_path(dir / "sub");
    std::optional<host::PendingOutput> here = host::copyBeside("../source", "target");
    const bool made = here.has_value();
    const std::string herePath = made ? here->path() : std::string();
    const Bytes copied = made ? readFile(herePath) : Bytes();
    here.reset();
    fs::current_path(before);
    ASSERT_TRUE(made);
    EXPECT_EQ(fs::path(herePath).parent_path(), fs::path());
    EXPECT_EQ(copied, data);
    EXPECT_EQ(listTree(dir / "sub"), (std::vector<std::string>{"@@TMP@@.DAT", "target"}));
}

TEST(Folders, OneIsCreatedWhereItsParentIs) {
    ScratchDir dir;
    EXPECT_TRUE(host::createFolder(pathOf(dir, "sub").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_FALSE(host::createFolder(pathOf(dir, "sub").c_str()));  // exists already
    EXPECT_FALSE(host::createFolder(pathOf(dir, "no/such").c_str()));
}

TEST(Folders, AnEmptyOneIsRemovedAndAFullOneStays) {
    ScratchDir dir;
    fs::create_directory(dir / "empty");
    fs::create_directory(dir / "full");
    writeFile(dir / "full" / "f", std::string("f"));
    EXPECT_TRUE(host::removeFolder(pathOf(dir, "empty").c_str()));
    EXPECT_FALSE(fs::exists(dir / "empty"));
    EXPECT_FALSE(host::removeFolder(pathOf(dir, "full").c_str()));
    EXPECT_TRUE(fs::exists(dir / "full" / "f"));
}

TEST(Folders, ListedWithWhatEachNameIs) {
    ScratchDir dir;
    writeFile(dir / "file", std::string("f"));
    fs::create_directory(dir / "sub");
    if (kCanMakeSymlinks) fs::create_symlink("file", dir / "link");
    const auto listed = host::listFolder(dir.path().string().c_str());
    ASSERT_TRUE(listed);
    std::set<std::pair<std::string, host::FolderEntry::Kind>> got;
    for (const host::FolderEntry& entry : *listed) got.insert({entry.name, entry.kind});
    std::set<std::pair<std::string, host::FolderEntry::Kind>> want = {
        {"file", host::FolderEntry::Kind::File}, {"sub", host::FolderEntry::Kind::Folder}};
    if (kCanMakeSymlinks) want.insert({"link", host::FolderEntry::Kind::Link});
    EXPECT_EQ(got, want);
    EXPECT_TRUE(host::listFolder(pathOf(dir, "sub").c_str())->empty());
    EXPECT_FALSE(host::listFolder(pathOf(dir, "none").c_str()));
    EXPECT_FALSE(host::listFolder(pathOf(dir, "file").c_str()));
}

// A relative path is made whole with the current folder, and names the
// same file as before.
TEST(AbsolutePath, NamesTheSameFileFromAnywhere) {
    ScratchDir dir;
    writeFile(dir / "f", std::string("f"));
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const std::optional<std::string> whole = host::absolutePath("f");
    fs::current_path(before);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(fs::path(*whole).is_absolute()) << *whole;
    EXPECT_EQ(host::identityOf(whole->c_str()), host::identityOf(pathOf(dir, "f").c_str()));
    const std::string already = pathOf(dir, "f");
    EXPECT_EQ(host::identityOf(host::absolutePath(already.c_str())->c_str()), host::identityOf(already.c_str()));
}

TEST(RemoveFile, RemovesAFileOrALinkItself) {
    ScratchDir dir;
    writeFile(dir / "f", std::string("f"));
    EXPECT_TRUE(host::removeFile(pathOf(dir, "f").c_str()));
    EXPECT_FALSE(fs::exists(dir / "f"));
    EXPECT_FALSE(host::removeFile(pathOf(dir, "f").c_str()));
    if (kCanMakeSymlinks) {
        writeFile(dir / "target", std::string("t"));
        fs::create_symlink(dir / "target", dir / "link");
        EXPECT_TRUE(host::removeFile(pathOf(dir, "link").c_str()));
        EXPECT_EQ(readFile(dir / "target"), toBytes("t"));
    }
}

// Which other openers may have a file while it is open, with each
// host::Sharing: Windows' sharing modes; POSIX has none, and there every
// other opener gets the file.
TEST(Sharing, AnInputSharedForReading) {
    ScratchDir dir;
    const std::string path = (dir / "image.d88").string();
    writeFile(path, randomBytes(1000, 4));

    std::optional<host::File> in = host::openInput(path.c_str(), host::Sharing::Read);
    ASSERT_TRUE(in);
    EXPECT_TRUE(othersMayOpen(path, OpenFor::reading));
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(path, OpenFor::writing));
    // A second reader of our own.
    std::optional<host::File> again = host::openInput(path.c_str(), host::Sharing::Read);
    EXPECT_TRUE(again);
    again.reset();
    in.reset();
    EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));
}

TEST(Sharing, AFileBeingWrittenSharedWithNobody) {
    ScratchDir dir;
    const std::string outPath = (dir / "file_01.bin").string();
    std::optional<host::File> out = host::createTruncating(outPath.c_str(), host::Access::ReadWrite, host::Sharing::None);
    ASSERT_TRUE(out);
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(outPath, OpenFor::reading));
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(outPath, OpenFor::writing));
    EXPECT_EQ(!kHasSharingModes, host::openInput(outPath.c_str(), host::Sharing::Read).has_value());
    out.reset();
    EXPECT_TRUE(othersMayOpen(outPath, OpenFor::reading));

    // A new file is not shared either.
    const std::string newPath = (dir / "new.bin").string();
    std::optional<host::File> made = host::createNew(newPath.c_str());
    ASSERT_TRUE(made);
    EXPECT_EQ(!kHasSharingModes, othersMayOpen(newPath, OpenFor::reading));
}

// As the C runtime's fopen shares its files: others may read and write.
TEST(Sharing, FilesSharedForReadingAndWriting) {
    ScratchDir dir;
    const std::string path = (dir / "piece.mld").string();
    std::optional<host::File> out = host::createTruncating(path.c_str(), host::Access::ReadWrite);
    ASSERT_TRUE(out);
    EXPECT_TRUE(othersMayOpen(path, OpenFor::reading));
    EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));
    out.reset();
    std::optional<host::File> in = host::openInput(path.c_str());
    ASSERT_TRUE(in);
    EXPECT_TRUE(othersMayOpen(path, OpenFor::reading));
    EXPECT_TRUE(othersMayOpen(path, OpenFor::writing));
}

TEST(PendingOutput, ReplacesItsTargetOnCommit) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    const std::string target = pathOf(dir, "sub") + "/target.bin";
    writeFile(target, std::string("old"));
    std::optional<host::PendingOutput> pending = host::PendingOutput::create(target.c_str());
    ASSERT_TRUE(pending);
    EXPECT_TRUE(fs::equivalent(fs::path(pending->path()).parent_path(), dir / "sub"));
    EXPECT_NE(fs::path(pending->path()).filename(), "target.bin");
    EXPECT_TRUE(pending->file().writeAll("new bytes", 9));
    EXPECT_EQ(readFile(target), toBytes("old"));  // untouched until the commit
    const std::string pendingPath = pending->path();
    EXPECT_TRUE(pending->commit());
    EXPECT_EQ(readFile(target), toBytes("new bytes"));
    EXPECT_FALSE(fs::exists(pendingPath));
    EXPECT_EQ(listTree(dir / "sub"), std::vector<std::string>{"target.bin"});
}

TEST(PendingOutput, IsRemovedWhenDroppedOrWhenTheCommitFails) {
    ScratchDir dir;
    const std::string target = pathOf(dir, "target.bin");
    writeFile(target, std::string("old"));
    {
        std::optional<host::PendingOutput> pending = host::PendingOutput::create(target.c_str());
        ASSERT_TRUE(pending);
        EXPECT_TRUE(pending->file().writeAll("dropped", 7));
        host::PendingOutput moved(std::move(*pending));
        EXPECT_TRUE(fs::exists(moved.path()));
    }
    EXPECT_EQ(listTree(dir.path()), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(readFile(target), toBytes("old"));

    // A folder in the target's place cannot be replaced by a file.
    fs::create_directory(dir / "folder");
    std::optional<host::PendingOutput> pending = host::PendingOutput::create(pathOf(dir, "folder").c_str());
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->commit());
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"folder/", "target.bin"}));
    EXPECT_FALSE(host::PendingOutput::create(pathOf(dir, "no/such/target").c_str()));
}

TEST(PendingOutput, EachGetsANameOfItsOwn) {
    ScratchDir dir;
    const std::string target = pathOf(dir, "target.bin");
    std::vector<host::PendingOutput> pending;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::optional<host::PendingOutput> p = host::PendingOutput::create(target.c_str());
        ASSERT_TRUE(p);
        names.insert(p->path());
        pending.push_back(std::move(*p));
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(listTree(dir.path()).size(), 20u);
}

}  // namespace
