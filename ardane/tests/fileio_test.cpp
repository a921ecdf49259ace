// Reading inputs whole, in one read: small files into the C heap's memory,
// large ones into huge pages; the bytes the same either way, at every size
// around where the memory changes and well past it. Outputs that replace
// only the file their name reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <string>

#include "failure.h"
#include "shell/fileio.h"
#include "files.h"
#include "scratch.h"

#include <filesystem>
#include <vector>

namespace {

using ardane::ByteBuffer;
using ardane::CommandFailure;
using ardane::readInput;
using ardane::writeOutput;
using fixtures::ScratchDir;

fixtures::Bytes pattern(std::size_t size) {
    fixtures::Bytes bytes(size);
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

TEST(ReadInput, EveryByteAtEverySize) {
    ScratchDir dir("fileio");
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 12345,
                                   16 * kMiB - 1, 16 * kMiB, 16 * kMiB + 12345, 32 * kMiB + 7}) {
        SCOPED_TRACE(size);
        const fixtures::Bytes bytes = pattern(size);
        const std::string path = (dir / "input.bin").string();
        fixtures::writeFile(path, bytes);
        const ByteBuffer read = readInput(path);
        ASSERT_EQ(read.size(), bytes.size());
        const auto differ = std::mismatch(read.begin(), read.end(), bytes.begin());
        EXPECT_EQ(differ.first, read.end()) << "first difference at " << (differ.first - read.begin());
    }
}

TEST(ReadInput, RefusesAFileOverItsLimitAndWhatIsNoFile) {
    ScratchDir dir("fileio");
    const std::string path = (dir / "input.bin").string();
    fixtures::writeFile(path, pattern(100));
    EXPECT_EQ(readInput(path, 100).size(), 100u);
    try {
        readInput(path, 99);
        ADD_FAILURE() << "a file over its limit was read";
    } catch (const CommandFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), path + " is larger than 99 bytes");
    }
    EXPECT_THROW(readInput(dir.path().string()), CommandFailure);
    EXPECT_THROW(readInput((dir / "missing").string()), CommandFailure);
}


// An input open already read whole: the bytes it had when it was opened,
// never those added since, and a file cut short since told.
TEST(InputFile, ReadWholeGivesTheBytesItWasOpenedWith) {
    ScratchDir dir("fileio");
    const std::string path = (dir / "image.d88").string();
    const fixtures::Bytes bytes = pattern(5000);
    fixtures::writeFile(path, bytes);
    const ardane::InputFile file = ardane::InputFile::open(path);
    const ByteBuffer whole = file.readWhole();
    EXPECT_EQ(fixtures::Bytes(whole.begin(), whole.end()), bytes);
    fixtures::Bytes longer = bytes;
    longer.resize(7000, 0xAA);
    fixtures::writeFile(path, longer);  // the same file, grown
    const ByteBuffer cut = file.readWhole();
    EXPECT_EQ(fixtures::Bytes(cut.begin(), cut.end()), bytes);
    fixtures::writeFile(path, pattern(1000));  // and cut short
    try {
        (void)file.readWhole();
        ADD_FAILURE() << "a file cut short was read whole";
    } catch (const CommandFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), path + ": changed while it was read");
    }
}

// A file saved at the name while the run worked (moved there whole, or
// written in place) is never replaced: not after an input of that name was
// read, nor after the new file was begun beside it.
TEST(WriteOutput, ReplacesOnlyTheFileItsNameReached) {
    ScratchDir dir("fileio");
    const std::string path = (dir / "FILE").string();
    const auto saveOver = [&](const std::string& text) {
        fixtures::writeFile(dir / "saved", fixtures::Bytes(text.begin(), text.end()));
        std::filesystem::rename(dir / "saved", path);
    };
    const auto expectRefused = [&](const std::function<void()>& write, const std::string& kept) {
        try {
            write();
            ADD_FAILURE() << "the file saved at the name was replaced";
        } catch (const CommandFailure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      path + ": another file has taken this name while ardane ran; it is left as it is");
        }
        EXPECT_EQ(fixtures::readFile(path), fixtures::Bytes(kept.begin(), kept.end()));
        EXPECT_EQ(fixtures::listTree(dir.path()), std::vector<std::string>{"FILE"});
    };
    const fixtures::Bytes packed = pattern(300);

    fixtures::writeFile(path, pattern(100));
    const ByteBuffer read = readInput(path);
    saveOver("saved while packing");
    expectRefused([&] { writeOutput(path, packed); }, "saved while packing");

    // Nothing at a name before, a file there at the commit.
    const std::string fresh = (dir / "NEW").string();
    ardane::OutputFile output = ardane::writeBeside(fresh, {packed});
    fixtures::writeFile(fresh, pattern(5));
    try {
        output.commit();
        ADD_FAILURE() << "a file made at the name was replaced";
    } catch (const CommandFailure&) {
    }
    EXPECT_EQ(fixtures::readFile(fresh), pattern(5));
    std::filesystem::remove(fresh);

    // Saved in place, as many editors and a shell's > save: the same file,
    // other bytes, never replaced either.
    const auto saveInPlace = [&](const std::string& text) {
        fixtures::writeFile(path, fixtures::Bytes(text.begin(), text.end()));  // truncates, keeps the file
    };
    fixtures::writeFile(path, pattern(100));
    (void)readInput(path);
    saveInPlace("saved in place while packing");
    expectRefused([&] { writeOutput(path, packed); }, "saved in place while packing");
    fixtures::writeFile(path, pattern(100));
    (void)readInput(path);
    ardane::OutputFile inPlace = ardane::writeBeside(path, {packed});
    saveInPlace("saved in place after the new file was begun");
    expectRefused([&] { inPlace.commit(); }, "saved in place after the new file was begun");
    // A save of the same size, told by the time of its write.
    fixtures::writeFile(path, pattern(100));
    (void)readInput(path);
    saveInPlace(std::string(100, 's'));
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    expectRefused([&] { writeOutput(path, packed); }, std::string(100, 's'));

    // The same file still there, as it was read: replaced.
    fixtures::writeFile(path, pattern(100));
    (void)readInput(path);
    ardane::OutputFile beside = ardane::writeBeside(path, {packed});
    saveOver("saved after the new file was begun");
    expectRefused([&] { beside.commit(); }, "saved after the new file was begun");

    (void)readInput(path);
    writeOutput(path, packed);
    EXPECT_EQ(fixtures::readFile(path), packed);
    EXPECT_EQ(fixtures::listTree(dir.path()), std::vector<std::string>{"FILE"});
}

}  // namespace
