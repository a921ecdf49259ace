// An image's bytes read from its file by offset, as the disk commands read
// them: the same bytes as from memory for every shape of pieces a reader
// gives (sectors 16 bytes of header apart, far apart, the same sector
// twice, a piece past the end or cut by it, pieces longer than one read),
// never more than the most asked for at once, and a file that has grown
// shorter since it was opened told as such.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"
#include "shell/fileio.h"
#include "files.h"
#include "disk/fileimagebytes.h"
#include "scratch.h"

namespace {

using ardane::FileImageBytes;
using ardane::ImageBytes;
using ardane::MemoryImageBytes;
using ardane::InputFile;
using ardane::Piece;
using fixtures::ScratchDir;

constexpr std::size_t kImageSize = 40000;

fixtures::Bytes pattern(std::size_t size) {
    fixtures::Bytes bytes(size);
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>((k * 131 + (k >> 8)) & 0xFF);
    return bytes;
}

// The pieces' bytes, cut where the image ends, as a reader's places mean them.
fixtures::Bytes expectedBytes(const fixtures::Bytes& image, const std::vector<Piece>& pieces) {
    fixtures::Bytes out;
    for (const Piece& piece : pieces) {
        if (piece.offset >= image.size()) break;
        const std::uint64_t end = std::min<std::uint64_t>(piece.offset + piece.length, image.size());
        out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(piece.offset),
                   image.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

struct Fed {
    fixtures::Bytes bytes;
    std::size_t largest = 0;  // the longest piece given at once
};

Fed fed(const ImageBytes& image, const std::vector<Piece>& pieces, std::size_t most) {
    Fed out;
    std::vector<std::uint8_t> scratch;
    image.feed(pieces, scratch, [&](std::span<const std::uint8_t> piece) {
        out.bytes.insert(out.bytes.end(), piece.begin(), piece.end());
        out.largest = std::max(out.largest, piece.size());
    }, most);
    return out;
}

struct Case {
    const char* name;
    std::vector<Piece> pieces;
};

std::vector<Piece> sectorsApart(std::uint64_t from, int count, std::uint64_t gap) {
    std::vector<Piece> pieces;
    for (int k = 0; k < count; ++k) pieces.push_back({from + k * (512 + gap), 512});
    return pieces;
}

TEST(ImageBytes, FromTheFileAsFromMemory) {
    ScratchDir dir("imagebytes");
    const fixtures::Bytes image = pattern(kImageSize);
    const std::string path = (dir / "image.d88").string();
    fixtures::writeFile(path, image);
    const InputFile file = InputFile::open(path);
    ASSERT_EQ(file.size(), kImageSize);
    const FileImageBytes fromFile(file);
    const MemoryImageBytes fromMemory{std::span<const std::uint8_t>(image)};

    const Case cases[] = {
        {"nothing", {}},
        {"one piece", {{100, 512}}},
        {"sectors a header apart", sectorsApart(688, 20, 16)},
        {"sectors far apart", sectorsApart(0, 5, 5000)},
        {"the same sector twice, then one before", {{2000, 512}, {2000, 512}, {1000, 512}}},
        {"a piece cut where the image ends", {{kImageSize - 300, 512}}},
        {"a piece past the end, and what follows it", {{300, 10}, {kImageSize + 10, 512}, {0, 100}}},
        {"a piece longer than one read", {{17, 9000}}},
        {"headers apart up to the end", sectorsApart(kImageSize - 3 * 528, 5, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::Bytes expected = expectedBytes(image, c.pieces);
        EXPECT_EQ(fromFile.sizeOf(c.pieces), expected.size());
        EXPECT_EQ(fromFile.gather(c.pieces), expected);
        EXPECT_EQ(fromMemory.gather(c.pieces), expected);
        for (const std::size_t most : {std::size_t{600}, std::size_t{4096}, ardane::kFeedPiece}) {
            SCOPED_TRACE(most);
            const Fed file = fed(fromFile, c.pieces, most);
            const Fed memory = fed(fromMemory, c.pieces, most);
            EXPECT_EQ(file.bytes, expected);
            EXPECT_EQ(memory.bytes, expected);
            EXPECT_LE(file.largest, most);
            EXPECT_LE(memory.largest, most);
        }
    }

    fixtures::Bytes whole;
    std::vector<std::uint8_t> scratch;
    std::size_t largest = 0;
    fromFile.feedAll(scratch, [&](std::span<const std::uint8_t> piece) {
        whole.insert(whole.end(), piece.begin(), piece.end());
        largest = std::max(largest, piece.size());
    }, 7000);
    EXPECT_EQ(whole, image);
    EXPECT_LE(largest, 7000u);
}

TEST(ImageBytes, AFileCutShortSinceItWasOpenedIsTold) {
    ScratchDir dir("imagebytes");
    const std::string path = (dir / "image.d88").string();
    fixtures::writeFile(path, pattern(kImageSize));
    const InputFile file = InputFile::open(path);
    fixtures::writeFile(path, pattern(1000));  // the same file, truncated and rewritten
    const FileImageBytes image(file);
    try {
        (void)image.gather({{900, 512}});
        FAIL() << "a short read was taken for the image's bytes";
    } catch (const ardane::CommandFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), path + ": changed while it was read");
    }
    EXPECT_THROW(InputFile::open(path, 999), ardane::CommandFailure);
    EXPECT_THROW(InputFile::open((dir / "missing.d88").string()), ardane::CommandFailure);
}

}  // namespace
