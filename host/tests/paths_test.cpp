// The host's path rules under both conventions: code page 932 with
// backslash, slash and colon and the device names (the Windows rules) and
// UTF-8 with the slash alone (POSIX), each tested on every host.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "host/paths.h"

using namespace host;

namespace {

const PathConventions& W = kWindowsConventions;
const PathConventions& P = kPosixConventions;

// 日本語 in UTF-8: E6 97 A5, E6 9C AC, E8 AA 9E.
const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

struct NameCase {
    const PathConventions* conv;
    std::string path;
    std::string fileName;   // fileNamePart
    std::string extension;  // extensionOf
};

class FileNameAndExtension : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameAndExtension, PointIntoThePath) {
    const NameCase& c = GetParam();
    const char* s = c.path.c_str();
    const char* name = fileNamePart(*c.conv, s);
    const char* extension = extensionOf(*c.conv, s);
    EXPECT_EQ(std::string(name), c.fileName);
    EXPECT_EQ(name - s, static_cast<std::ptrdiff_t>(c.path.size() - c.fileName.size()));
    EXPECT_EQ(std::string(extension), c.extension);
    EXPECT_EQ(extension - s, static_cast<std::ptrdiff_t>(c.path.size() - c.extension.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileNameAndExtension,
    ::testing::Values(
        NameCase{&W, "C:\\GAMES\\DISK.D88", "DISK.D88", "D88"}, NameCase{&W, "C:DISK", "DISK", ""},
        NameCase{&W, "a/b\\c", "c", ""}, NameCase{&W, "C:\\GAMES\\", "", ""},
        NameCase{&W, "DISK.D88", "DISK.D88", "D88"},
        // A trail byte 0x5C is no separator.
        NameCase{&W, "\x95\x5C.d88", "\x95\x5C.d88", "d88"}, NameCase{&W, "a.tar.d88", "a.tar.d88", "d88"},
        NameCase{&W, "C:\\MY.DIR\\DISK", "DISK", ""}, NameCase{&W, "DISK.", "DISK.", ""},
        // A lead byte just before the terminator ends the walk.
        NameCase{&W, "ab\\\x95", "\x95", ""},
        // Read as code page 932, UTF-8 bytes swallow the slash (0x9E 0x2F).
        NameCase{&W, "/opt/" + kNihongo + "/progdisk", kNihongo + "/progdisk", ""},
        NameCase{&P, "/opt/" + kNihongo + "/progdisk", "progdisk", ""},
        NameCase{&P, "/tmp/" + kNihongo + "/", "", ""}, NameCase{&P, "a\\b", "a\\b", ""},
        NameCase{&P, "C:disk", "C:disk", ""}, NameCase{&P, kNihongo + ".d88/disk", "disk", ""},
        NameCase{&P, kNihongo + "/disk.D88", "disk.D88", "D88"},
        NameCase{&P, "dir.x\\game", "dir.x\\game", "x\\game"}),
    // The conventions and the path: letters and digits as they are, a run of
    // other ASCII bytes as one '_', other bytes in hexadecimal.
    [](const ::testing::TestParamInfo<NameCase>& info) {
        std::string name = info.param.conv == &W ? "Windows_" : "Posix_";
        for (const char c : info.param.path) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) && byte < 0x80) {
                name += c;
            } else if (byte >= 0x80) {
                name += "0123456789ABCDEF"[byte >> 4];
                name += "0123456789ABCDEF"[byte & 15];
            } else if (name.back() != '_') {
                name += '_';
            }
        }
        return name;
    });

TEST(Paths, LeadBytesOfCodePage932AreTheirSixtyValues) {
    int count = 0;
    for (int v = 0; v < 256; ++v) {
        const bool expected = (v >= 0x81 && v <= 0x9F) || (v >= 0xE0 && v <= 0xFC);
        EXPECT_EQ(isLeadByte(W, static_cast<std::uint8_t>(v)), expected) << v;
        count += expected;
    }
    EXPECT_EQ(count, 60);
}

TEST(Paths, LeadBytesOfUtf8StartMultibyteCharacters) {
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(isLeadByte(P, static_cast<std::uint8_t>(v)), v >= 0xC2 && v <= 0xF4) << v;
}

struct LengthCase {
    const PathConventions* conv;
    std::string s;
    int length;
};

TEST(Paths, CharLength) {
    const std::vector<LengthCase> cases = {
        {&W, "", 0},          {&W, "A", 1},
        {&W, "\x95\x5C", 2},  {&W, "\x95", 0},
        {&W, "\xA0", 1},      {&W, "\x95" "A", 2},
        {&P, "", 0},          {&P, kNihongo, 3},
        {&P, "\xC3\xA9", 2},  {&P, "\xF0\x9F\x98\x80", 4},
        {&P, "\xE6\x97", 0},  {&P, "\xE6" "A", 1},
        {&P, "\x97", 1},      {&P, "/", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(charLength(*c.conv, c.s.c_str()), c.length) << c.s;
}

struct CompareCase {
    const PathConventions* conv;
    std::string a;
    std::string b;
    int result;
};

TEST(Paths, CompareNoCaseFoldsOnlyAscii) {
    const std::vector<CompareCase> cases = {
        {&W, "d88", "D88", 0},
        {&W, "88D", "88d", 0},
        {&W, "abc", "abd", -1},
        {&W, "b", "a", 1},
        {&W, "", "a", -1},
        {&W, "a", "", 1},
        {&W, "\x83" "a", "\x83" "A", 1},      // a trail byte is compared exactly
        {&W, "\x83" "A", "\x83" "A", 0},
        {&W, "\x83\x41", "A", 1},             // a lead byte against another byte
        {&W, "\x83", "\x83", 0},
        {&W, "\xB1", "\xB1", 0},              // single-byte katakana, exactly
        {&W, "\xB1", "\xB2", -1},
        {&P, kNihongo + ".D88", kNihongo + ".d88", 0},
        {&P, "\xC3\xA9", "\xC3\x89", 1},      // é is not folded to É
        {&P, "game.88D", "GAME.88d", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareNoCase(*c.conv, c.a.c_str(), c.b.c_str()), c.result) << c.a << " " << c.b;
}

struct PlainNameCase {
    const PathConventions* conv;
    const char* name;
    bool plain;
};

// Which names read from a disk directory d88dir writes as they stand: the
// host's own separators (and, on Windows, its device names) are refused.
TEST(Paths, PlainFileNamesRefuseWhatTheHostReadsAsAPathOrADevice) {
    const PlainNameCase cases[] = {
        {&W, "PROG", true},   {&W, "A.B", true},     {&W, "_OM1", true},    {&W, "CONX", true},   {&W, "NULL", true},
        {&W, "LPT", true},    {&W, "COM0", true},    {&W, "LPT0", true},    {&W, "XCON", true},   {&W, "A\\B", false},
        {&W, "A/B", false},   {&W, "C:AB", false},   {&W, "AB:", false},    {&W, "CON", false},   {&W, "con", false},
        {&W, "Prn", false},   {&W, "AUX", false},    {&W, "nul", false},    {&W, "NUL.", false},  {&W, "nul.txt", false},
        {&W, "CON.D88", false}, {&W, "COM1", false}, {&W, "com9", false},   {&W, "COM5.X", false}, {&W, "LPT1", false},
        {&W, "lpt9", false},  {&W, "LpT4.a", false}, {&W, "AUX.", false},
        // A trail byte 0x5C is part of its character, not a backslash; a
        // lone lead byte at the end takes nothing with it.
        {&W, "\x83\x5C\x83\x41", true}, {&W, "\x83\x5C\\", false}, {&W, "A\x83", true},
        {&P, "PROG", true}, {&P, "A\\B", true}, {&P, "C:AB", true}, {&P, "CON", true}, {&P, "nul.txt", true},
        {&P, "LPT1", true}, {&P, "A/B", false}, {&P, "/", false},   {&P, "AB/", false},
        {&P, "\x83\x5C\x83\x41", true},
    };
    for (const PlainNameCase& c : cases) {
        EXPECT_EQ(isPlainFileName(*c.conv, c.name), c.plain)
            << "name: " << c.name << (c.conv == &W ? " (Windows)" : " (POSIX)");
    }
}

// The device names beyond those a four-byte disk name can spell, which
// names of other origins (Unicode text, long names) may.
TEST(Paths, DeviceNamesAsWindowsReadsThem) {
    struct Row {
        const char* name;
        bool device;
    };
    const Row rows[] = {
        {"CON", true},        {"conin$", true},      {"CONOUT$.txt", true}, {"CON .x", true},
        {"NUL  ", true},      {"COM\xC2\xB9", true}, {"lpt\xC2\xB3.a", true}, {"COM\xC2\xB4", false},
        {"CONIN", false},     {"CON_", false},       {" CON", false},       {"COM10", false},
        {"", false},          {".CON", false},
    };
    for (const Row& row : rows) EXPECT_EQ(isDeviceName(row.name), row.device) << row.name;
}

TEST(Paths, TheHostsConventions) {
#ifdef _WIN32
    EXPECT_EQ(&hostConventions(), &W);
#else
    EXPECT_EQ(&hostConventions(), &P);
#endif
}

}  // namespace
