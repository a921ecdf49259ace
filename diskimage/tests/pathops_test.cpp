// progdisk's bounded path operations under both conventions: code page 932
// with backslash, slash and colon (the Windows behaviour, tested on every
// host) and UTF-8 with the slash alone (POSIX). The rules underneath are
// the host's, tested in host/tests/paths_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pathops.h"

using namespace pathops;
using host::kPosixConventions;
using host::kWindowsConventions;

namespace {

const PathConventions& W = kWindowsConventions;
const PathConventions& P = kPosixConventions;

// 日本語 in UTF-8: E6 97 A5, E6 9C AC, E8 AA 9E.
const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// Both parities tell whether a character is still unfinished: before the byte at index, and once
// that byte has been taken in.
struct ParityCase {
    const PathConventions* conv;
    std::string s;
    int index;
    int before;  // leadRunParityBefore
    int at;      // leadRunParityAt
};

TEST(PathOps, LeadRunParity) {
    // Some literals are split because a hex escape takes in all hex digits after it, so an A
    // written straight after \x95 would become part of the escape. In three 0x95 bytes, index 2
    // has a complete pair before it, giving 0, and opens a new character itself, giving 1. In
    // UTF-8 the middle byte of a three-byte character gives 1 for both, while a stray continuation
    // byte gives 0 for both. An index of -1 also gives 0 for both.
    const std::vector<ParityCase> cases = {
        {&W, "\x95\x5C", 0, 0, 1},        {&W, "\x95\x5C", 1, 1, 0},
        {&W, "\x95\x95" "A", 1, 1, 0},    {&W, "\x95\x95" "A", 2, 0, 0},
        {&W, "\x95\x95\x95", 2, 0, 1},    {&W, "A\x95", -1, 0, 0},
        {&P, kNihongo, 0, 0, 1},          {&P, kNihongo, 1, 1, 1},
        {&P, kNihongo, 2, 1, 0},          {&P, kNihongo, 3, 0, 1},
        {&P, "a\x97" "b", 1, 0, 0},       {&P, "\xE6\x97\xA5\x97", 3, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leadRunParityBefore(*c.conv, c.s.c_str(), c.index), c.before) << c.s << " " << c.index;
        EXPECT_EQ(leadRunParityAt(*c.conv, c.s.c_str(), c.index), c.at) << c.s << " " << c.index;
    }
}

struct SeparatorCase {
    const PathConventions* conv;
    std::string s;
    // The whole buffer, terminator included.
    int size;
    std::string result;
    bool fits;
};

TEST(PathOps, AddTrailingSeparator) {
    // An empty string gets no separator, since adding one would turn it into a root path.
    // "C:\GAMES" is 8 bytes, so with the separator and terminator it needs exactly 10. Under the
    // Windows rules a final colon is enough but a final slash still gets a backslash; under POSIX
    // only a slash counts. After two 0x95 bytes, which form one character, 0x5C is a real
    // backslash and nothing is added.
    const std::vector<SeparatorCase> cases = {
        {&W, "", 10, "", true},
        {&W, "C:", 10, "C:", true},
        {&W, "C:\\GAMES\\", 20, "C:\\GAMES\\", true},
        {&W, "C:\\GAMES", 10, "C:\\GAMES\\", true},
        {&W, "C:\\GAMES", 9, "C:\\GAMES", false},  // a string of size - 1 bytes
        {&W, "C:/GAMES/", 20, "C:/GAMES/\\", true},
        {&W, "\x95\x5C", 10, "\x95\x5C\\", true},   // 0x5C is a trail byte
        {&W, "\x95\x95\x5C", 10, "\x95\x95\x5C", true},
        {&P, "", 10, "", true},
        {&P, "/tmp/" + kNihongo, 100, "/tmp/" + kNihongo + "/", true},
        {&P, "/tmp/" + kNihongo + "/", 100, "/tmp/" + kNihongo + "/", true},
        {&P, "C:", 10, "C:/", true},
        {&P, "a\\", 10, "a\\/", true},
        {&P, "abc", 4, "abc", false},
    };
    for (const auto& c : cases) {
        // The Z fill exposes a missing terminator: if a separator were added without a new one, a
        // Z would follow it in the string compared below.
        std::vector<char> buffer(c.size + 1, 'Z');
        std::copy(c.s.begin(), c.s.end(), buffer.begin());
        buffer[c.s.size()] = 0;
        EXPECT_EQ(addTrailingSeparator(*c.conv, buffer.data(), c.size), c.fits) << c.s;
        EXPECT_EQ(std::string(buffer.data()), c.result) << c.s;
    }
}

// Shared by the copy and append tests; the copy test leaves destination empty and does not use it.
struct CopyCase {
    const PathConventions* conv;
    std::string destination;  // before an append
    std::string source;
    int size;
    std::string result;
    // False as soon as any source byte is left out, also when an incomplete last character is
    // dropped despite ample room.
    bool whole;
};

TEST(PathOps, CopyBounded) {
    // One byte of size goes to the terminator, and a cut falls back to the last whole character.
    // The nine bytes of three UTF-8 characters need size 10; size 9 leaves room for 8 bytes, so
    // two characters (6 bytes) are kept, and size 3 leaves room for 2, so none is.
    const std::vector<CopyCase> cases = {
        {&W, "", "abcdef", 4, "abc", false},
        {&W, "", "abc", 4, "abc", true},
        {&W, "", "AB\x95\x5C", 4, "AB", false},   // the lone 0x95 is dropped
        {&W, "", "\x95\x5C" "A", 3, "\x95\x5C", false},
        {&W, "", "\x95\x95" "A", 3, "\x95\x95", false},  // one whole character
        {&W, "", "AB\x95", 10, "AB", false},      // a source ending in a lone lead byte
        {&W, "", "abc", 1, "", false},
        {&P, "", kNihongo, 10, kNihongo, true},
        {&P, "", kNihongo, 9, kNihongo.substr(0, 6), false},
        {&P, "", kNihongo, 7, kNihongo.substr(0, 6), false},
        {&P, "", kNihongo, 6, kNihongo.substr(0, 3), false},
        {&P, "", kNihongo, 3, "", false},
        {&P, "", "ab\xE6\x97", 10, "ab", false},
        {&P, "", "a\x97" "b", 10, "a\x97" "b", true},  // stray bytes are kept
    };
    for (const auto& c : cases) {
        // No terminator is placed before the call, so the one that ends the result must come from
        // copyBounded.
        std::vector<char> buffer(c.size + 1, 'Z');
        EXPECT_EQ(copyBounded(*c.conv, buffer.data(), c.source.c_str(), c.size), c.whole) << c.source;
        EXPECT_EQ(std::string(buffer.data()), c.result) << c.source << " size " << c.size;
    }
}

// With size 1 the result is an empty string, but with 0 or less there is no room even for the
// terminator, so the buffer must stay as it was.
TEST(PathOps, CopyBoundedOfSizeZeroWritesNothing) {
    char buffer[4] = {'z', 'z', 'z', 0};
    EXPECT_FALSE(copyBounded(W, buffer, "abc", 0));
    EXPECT_FALSE(copyBounded(P, buffer, "abc", -1));
    EXPECT_STREQ(buffer, "zzz");
}

TEST(PathOps, AppendBounded) {
    // The size covers destination, source and terminator together. After the 3 bytes of "/x/",
    // size 11 leaves 7 for the source, which holds two three-byte characters; all three need 3 + 9
    // + 1 = 13. An empty source counts as whole.
    const std::vector<CopyCase> cases = {
        {&W, "abc", "x", 4, "abc", false},
        {&W, "abc", "", 10, "abc", true},
        {&W, "ab", "cd", 10, "abcd", true},
        {&W, "ab", "c\x95\x5C", 5, "abc", false},
        {&W, "ab\\", "\x95\x5C", 10, "ab\\\x95\x5C", true},
        {&P, "/x/", kNihongo, 10, "/x/" + kNihongo.substr(0, 6), false},
        {&P, "/x/", kNihongo, 11, "/x/" + kNihongo.substr(0, 6), false},
        {&P, "/x/", kNihongo, 13, "/x/" + kNihongo, true},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(c.size + 1, 'Z');
        std::copy(c.destination.begin(), c.destination.end(), buffer.begin());
        // Marks where the destination ends, which is where the append has to start; without it the
        // Z fill would be read as part of the text.
        buffer[c.destination.size()] = 0;
        EXPECT_EQ(appendBounded(*c.conv, buffer.data(), c.source.c_str(), c.size), c.whole) << c.source;
        EXPECT_EQ(std::string(buffer.data()), c.result) << c.source << " size " << c.size;
    }
}

// The first 4 bytes hold no terminator although the array does further on. The search must stop at
// size, so the text is cut to 3 bytes and nothing is appended.
TEST(PathOps, AppendBoundedCutsADestinationWithoutTerminator) {
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 0, 0};
    EXPECT_FALSE(appendBounded(W, buffer, "x", 4));
    EXPECT_STREQ(buffer, "abc");
}

// The folder is kept between calls: each join starts again from it, and a second
// setExecutableFolder replaces it. The fits argument may be left out.
TEST(PathOps, ExecutableFolderKeepsItsSeparator) {
    EXPECT_TRUE(setExecutableFolder(W, "C:\\TOOLS\\X.EXE"));
    bool fits = false;
    EXPECT_STREQ(executableFolderJoin(W, "file2zip", &fits), "C:\\TOOLS\\file2zip");
    EXPECT_TRUE(fits);
    EXPECT_STREQ(executableFolderJoin(W, "a"), "C:\\TOOLS\\a");  // the earlier join is dropped

    const std::string exe = "/opt/" + kNihongo + "/progdisk";
    EXPECT_TRUE(setExecutableFolder(P, exe.c_str()));
    EXPECT_EQ(std::string(executableFolderJoin(P, "file2zip", &fits)), "/opt/" + kNihongo + "/file2zip");
    EXPECT_TRUE(fits);
}

// The limit is 259 bytes of path plus the terminator: a folder of 252 bytes takes a name of 7 but
// not of 8.
TEST(PathOps, ExecutableFolderReportsWhatDoesNotFit) {
    bool fits = true;
    const std::string folder = "/" + std::string(250, 'd') + "/";  // 252 bytes
    EXPECT_TRUE(setExecutableFolder(P, (folder + "prog").c_str()));
    EXPECT_EQ(std::string(executableFolderJoin(P, "1234567", &fits)), folder + "1234567");  // 259 bytes
    EXPECT_TRUE(fits);
    executableFolderJoin(P, "12345678", &fits);  // 260 bytes
    EXPECT_FALSE(fits);

    // Here the folder alone is 302 bytes, so setting it already fails.
    const std::string longPath = "/" + std::string(300, 'd') + "/prog";
    EXPECT_FALSE(setExecutableFolder(P, longPath.c_str()));
    // An empty name adds no bytes, yet the join must still report that the path does not fit.
    executableFolderJoin(P, "", &fits);
    EXPECT_FALSE(fits);
}

}  // namespace
