// CRC32, MD5 and SHA-1 against published vectors, in one piece, streamed
// in pieces of every size, by hashers of some of the three, and many
// streams at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/hashes.h"

using ardane::Algorithms;
using ardane::Digests;
using ardane::Hasher;
using ardane::Stretches;

namespace {

// The vector holds a copy of the text. Passed straight to update it is a temporary that dies at
// the end of the statement, so a hasher must have taken in the bytes by the time update returns.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// An input and its three digests in the order of Digests: CRC32, MD5, SHA-1, in lower-case hex as
// the hashers give them.
struct Vector {
    std::string input;
    Digests digests;
};

// The tests pick vectors by position: 0 is the empty input, 1 "abc", 2 "123456789", 3 the sentence
// about the fox. EachOfManyStreams also counts on there being five. A new vector belongs at the
// end, and that test's rotation by 5 must then follow.
const std::vector<Vector>& vectors() {
    static const std::vector<Vector> all = {
        {"", {"00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"}},
        {"abc", {"352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"}},
        {"123456789", {"cbf43926", "25f9e794323b453885f5181f1b624d0b", "f7c3bc1d808e04732adf679965ccc34ca7ae3441"}},
        {"The quick brown fox jumps over the lazy dog",
         {"414fa339", "9e107d9d372bb6826bd81d3542a419d6", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"}},
        {std::string(1000000, 'a'),
         {"dc25bfbc", "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"}},
    };
    return all;
}

TEST(Hashes, PublishedVectorsInOnePiece) {
    for (const Vector& v : vectors()) {
        const auto digests = ardane::digestsOf(bytesOf(v.input));
        ASSERT_TRUE(digests.ok()) << digests.error();
        EXPECT_EQ(digests.value(), v.digests) << "input of " << v.input.size() << " bytes";
    }
}

TEST(Hashes, Sha1AloneOfThePublishedVectors) {
    for (const Vector& v : vectors()) {
        const auto sha1 = ardane::sha1Of(bytesOf(v.input));
        ASSERT_TRUE(sha1.ok()) << sha1.error();
        EXPECT_EQ(sha1.value(), v.digests.sha1) << "input of " << v.input.size() << " bytes";
    }
}

// Tries piece sizes from 1 to all 43 bytes of the sentence. Size 10 gives four pieces of 10 and a
// last one of 3. The input is shorter than the 64-byte block of MD5 and SHA-1, so the hasher must
// hold a part-filled block from call to call.
TEST(Hashes, StreamedInPiecesGivesTheSameDigests) {
    const std::vector<std::uint8_t> fox = bytesOf(vectors()[3].input);
    for (std::size_t piece = 1; piece <= fox.size(); ++piece) {
        auto hasher = Hasher::create();
        ASSERT_TRUE(hasher.ok()) << hasher.error();
        for (std::size_t at = 0; at < fox.size(); at += piece)
            hasher->update(std::span(fox).subspan(at, std::min(piece, fox.size() - at)));
        EXPECT_EQ(hasher->finish(), vectors()[3].digests) << "pieces of " << piece;
    }
}

TEST(Hashes, FinishStartsAfresh) {
    auto hasher = Hasher::create();
    ASSERT_TRUE(hasher.ok()) << hasher.error();
    hasher->update(bytesOf("abc"));
    EXPECT_EQ(hasher->finish(), vectors()[1].digests);
    // Finishing again without an update must give the digests of the empty input, vector 0, and
    // not those of "abc" once more.
    EXPECT_EQ(hasher->finish(), vectors()[0].digests);  // nothing since
    hasher->update(bytesOf("123456789"));
    EXPECT_EQ(hasher->finish(), vectors()[2].digests);
}

TEST(Hashes, AMovedHasherGoesOn) {
    auto hasher = Hasher::create();
    ASSERT_TRUE(hasher.ok()) << hasher.error();
    hasher->update(bytesOf("12345"));
    // The five bytes already taken in must travel with the move: the digests are those of
    // "123456789", not of "6789". The emptied hasher is still destroyed when the test ends.
    Hasher moved = std::move(hasher.value());
    moved.update(bytesOf("6789"));
    EXPECT_EQ(moved.finish(), vectors()[2].digests);
}

// A hasher of MD5 alone, of CRC32 and SHA-1, or of CRC32 alone, gives those and leaves
// the others empty; so do the digests of a buffer asked for those alone.
TEST(Hashes, SomeOfTheThree) {
    for (const Vector& v : vectors()) {
        auto md5 = Hasher::create(Algorithms::Md5);
        auto others = Hasher::create(Algorithms::Crc32AndSha1);
        auto crc32 = Hasher::create(Algorithms::Crc32);
        ASSERT_TRUE(md5.ok() && others.ok() && crc32.ok());
        md5->update(bytesOf(v.input));
        others->update(bytesOf(v.input));
        crc32->update(bytesOf(v.input));
        // Digests are compared whole, so the empty strings matter: a hasher that also filled in a
        // digest it was not asked for would fail here.
        EXPECT_EQ(crc32->finish(), (Digests{v.digests.crc32, "", ""})) << "input of " << v.input.size() << " bytes";
        const auto alone = ardane::digestsOf(bytesOf(v.input), Algorithms::Crc32);
        ASSERT_TRUE(alone.ok()) << alone.error();
        EXPECT_EQ(alone.value(), (Digests{v.digests.crc32, "", ""}));
        const auto md5Alone = ardane::digestsOf(bytesOf(v.input), Algorithms::Md5);
        ASSERT_TRUE(md5Alone.ok()) << md5Alone.error();
        EXPECT_EQ(md5Alone.value(), (Digests{"", v.digests.md5, ""}));
        const auto othersAlone = ardane::digestsOf(bytesOf(v.input), Algorithms::Crc32AndSha1);
        ASSERT_TRUE(othersAlone.ok()) << othersAlone.error();
        EXPECT_EQ(othersAlone.value(), (Digests{v.digests.crc32, "", v.digests.sha1}));
        EXPECT_EQ(md5->finish(), (Digests{"", v.digests.md5, ""})) << "input of " << v.input.size() << " bytes";
        EXPECT_EQ(others->finish(), (Digests{v.digests.crc32, "", v.digests.sha1}))
            << "input of " << v.input.size() << " bytes";
    }
}

// Each stream its own digests, whatever its stretches and wherever the
// streams are cut into the two groups hashed apart: every vector as one
// stream, in stretches of 1, 7 and 1000 bytes, and one stream of two
// buffers, in two orders.
TEST(Hashes, EachOfManyStreams) {
    // Owns the bytes that the stretches point into, so it has to live until the last digestsOfEach
    // call, as do head and tail below.
    std::vector<std::vector<std::uint8_t>> inputs;
    for (const Vector& v : vectors()) inputs.push_back(bytesOf(v.input));
    // Views into the bytes, the last one shorter where the size does not divide them: nine bytes
    // by 7 give stretches of 7 and 2. An empty input gives a stream of no stretches at all.
    const auto cut = [](const std::vector<std::uint8_t>& bytes, std::size_t size) {
        Stretches stretches;
        for (std::size_t at = 0; at < bytes.size(); at += size)
            stretches.push_back(std::span(bytes).subspan(at, std::min(size, bytes.size() - at)));
        return stretches;
    };
    std::vector<Stretches> streams;
    std::vector<Digests> expected;
    // The size of 1000000 comes first and leaves every input whole, so streams 0 to 4 have at most
    // one stretch. With the other three sizes that makes 20 streams, and the two-buffer one is the
    // 21st.
    for (const std::size_t size : {1000000u, 1u, 7u, 1000u}) {
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            streams.push_back(cut(inputs[k], size));
            expected.push_back(vectors()[k].digests);
        }
    }
    // "12345" and "6789": the stretches of "123456789".
    const std::vector<std::uint8_t> head = bytesOf("12345"), tail = bytesOf("6789");
    streams.push_back({std::span(head), std::span(tail)});
    expected.push_back(vectors()[2].digests);

    for (const bool largeFirst : {true, false}) {
        std::vector<Stretches> order = streams;
        std::vector<Digests> want = expected;
        // Moves the first five streams behind the other sixteen, and the expected digests with
        // them, since results are compared by position.
        if (!largeFirst) {  // the streams of one whole stretch each last
            std::rotate(order.begin(), order.begin() + 5, order.end());
            std::rotate(want.begin(), want.begin() + 5, want.end());
        }
        const auto digests = ardane::digestsOfEach(order);
        ASSERT_TRUE(digests.ok()) << digests.error();
        ASSERT_EQ(digests.value().size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(digests.value()[k], want[k]) << "stream " << k;
    }
    // No streams is no error: the result is there and holds no digests.
    const auto none = ardane::digestsOfEach({});
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
}

}  // namespace
