// Reading inputs whole: small files in one read, large ones in pieces side
// by side, each piece through a handle of its own; the bytes the same
// either way, at every size around where the pieces are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "failure.h"
#include "fileio.h"
#include "files.h"
#include "scratch.h"

namespace {

using ardane::ByteBuffer;
using ardane::CommandFailure;
using ardane::readInput;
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
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 16 * kMiB - 1, 16 * kMiB, 16 * kMiB + 12345,
                                   32 * kMiB + 7}) {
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

}  // namespace
