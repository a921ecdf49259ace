// Names of extracted files: readable Shift-JIS, safe on every platform
// (separators, reserved characters, device names, trailing dots, controls,
// the empty name), unique in a folder where case and trailing dots do not
// count.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "disk/hostnames.h"

using namespace ardane;

namespace {

struct NameCase {
    std::string formed;    // the name as d88dir forms it
    std::string readable;  // the text shown as the entry's name
    std::string file;      // the file name in the disk's folder
};

const NameCase kNames[] = {
    {"PROG", "PROG", "PROG"},
    {"A.B", "A.B", "A.B"},
    {"prog", "prog", "prog"},
    {"_OM1", "_OM1", "_OM1"},
    // Shift-JIS shown as text
    {"\x83\x65\x83\x4C", "\xE3\x83\x86\xE3\x82\xAD", "\xE3\x83\x86\xE3\x82\xAD"},  // テキ
    {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},          // ｱｲ
    {"\x83\x5C", "\xE3\x82\xBD", "\xE3\x82\xBD"},  // ソ: its trail byte 0x5C is no backslash
    {"A\x82\xA0" "B", "A\xE3\x81\x82" "B", "A\xE3\x81\x82" "B"},
    // bytes that do not decode, in hex; the byte after a bad lead on its own
    {"\x81", "%81", "%81"},
    {"AB\x81", "AB%81", "AB%81"},
    {"\x85\x40", "%85@", "%85@"},
    {"\x81\x7F", "%81%7F", "%81%7F"},
    {"\x80\xA0\xFD\xFF", "%80%A0%FD%FF", "%80%A0%FD%FF"},
    {"\xF0\x40", "%F0@", "%F0@"},  // user-defined: private use
    // '%' is written as hex, so the text says which bytes it came from
    {"%41", "%2541", "%2541"},
    // controls
    {"A\x01", "A%01", "A%01"},
    {"\x7F", "%7F", "%7F"},
    {"\t", "%09", "%09"},
    // separators and reserved characters: text in the name, hex in the file
    {"A/B", "A/B", "A%2FB"},
    {"..", "..", ".%2E"},
    {"../", "../", "..%2F"},
    {"/", "/", "%2F"},
    {"A\\B", "A\\B", "A%5CB"},
    {"C:", "C:", "C%3A"},
    {"<>", "<>", "%3C%3E"},
    {"\"|?*", "\"|?*", "%22%7C%3F%2A"},
    // trailing dot
    {"AB.", "AB.", "AB%2E"},
    {".", ".", "%2E"},
    {"...", "...", "..%2E"},
    // device names in any case, with or without an extension
    {"CON", "CON", "%43ON"},
    {"con", "con", "%63on"},
    {"Prn", "Prn", "%50rn"},
    {"AUX", "AUX", "%41UX"},
    {"NUL", "NUL", "%4EUL"},
    {"NUL.", "NUL.", "NUL%2E"},
    {"CON.", "CON.", "CON%2E"},
    {"COM1", "COM1", "%43OM1"},
    {"com9", "com9", "%63om9"},
    {"LPT1", "LPT1", "%4CPT1"},
    {"lpt9", "lpt9", "%6Cpt9"},
    {"AUX.", "AUX.", "AUX%2E"},
    {"COM0", "COM0", "COM0"},
    {"LPT", "LPT", "LPT"},
    {"CONX", "CONX", "CONX"},
    {"XNUL", "XNUL", "XNUL"},
    // empty: the first byte was a space
    {"", "", "%20"},
};

TEST(ExtractNames, ReadableAndSafeNamesFromTheDirectory) {
    for (const NameCase& c : kNames) {
        const std::string shown = ::testing::PrintToString(c.formed);
        EXPECT_EQ(readableName(c.formed), c.readable) << shown;
        EXPECT_EQ(dataEntryFileName(c.formed), c.file) << shown;
        EXPECT_TRUE(isSafeFileName(dataEntryFileName(c.formed))) << shown;
    }
}

TEST(ExtractNames, EveryFormedNameGivesASafeName) {
    // Every name of one or two bytes, and a spread of four-byte names.
    std::vector<std::string> formed;
    for (int a = 1; a < 256; ++a) {
        if (a == ' ') continue;
        formed.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 1; b < 256; ++b)
            if (b != ' ') formed.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    for (std::uint32_t seed = 1; formed.size() < 80000; seed = seed * 1103515245 + 12345) {
        std::string name(4, '\0');
        for (int k = 0; k < 4; ++k) {
            char c = static_cast<char>((seed >> (8 * k)) & 0xFF);
            name[k] = (c == ' ' || c == 0) ? '.' : c;
        }
        formed.push_back(name);
    }
    for (const std::string& name : formed)
        ASSERT_TRUE(isSafeFileName(dataEntryFileName(name))) << ::testing::PrintToString(name);
}

struct SafeCase {
    std::string name;
    bool safe;
};

const SafeCase kSafe[] = {
    {"PROG", true},       {"file_01.bin", true},   {"%43ON", true},     {"A~1", true},
    {"\xE3\x83\x86", true}, {"COM0", true},         {"CONSOLE", true},   {"NULL.txt", true},
    {"", false},          {".", false},            {"..", false},       {"A.", false},
    {"A ", false},        {"A/B", false},          {"A\\B", false},     {"C:", false},
    {"a<b", false},       {"a>b", false},          {"a\"b", false},     {"a|b", false},
    {"a?b", false},       {"a*b", false},          {"a\x01", false},    {"a\x7F", false},
    {"CON", false},       {"con.txt", false},      {"NUL .txt", false}, {"Aux", false},
    {"COM5.X", false},    {"lpt3", false},         {"CONIN$", false},   {"conout$.log", false},
    {"COM\xC2\xB9", false}, {"LPT\xC2\xB3.x", false}, {"\x82\xA0", false},  // not UTF-8
    {std::string(255, 'A'), true}, {std::string(256, 'A'), false},
};

TEST(ExtractNames, WhatNameIsSafeOnEveryPlatform) {
    for (const SafeCase& c : kSafe) EXPECT_EQ(isSafeFileName(c.name), c.safe) << ::testing::PrintToString(c.name);
}

struct KeyCase {
    std::string a, b;
    bool same;
};

const KeyCase kKeys[] = {
    {"prog", "PROG", true},
    {"Prog.", "PROG", true},
    {"PROG. .", "prog", true},
    {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},          // ａ Ａ
    {"\xCE\xB1\xCF\x89", "\xCE\x91\xCE\xA9", true},  // αω ΑΩ
    {"\xD0\xB0\xD1\x8F", "\xD0\x90\xD0\xAF", true},  // ая АЯ
    {"\xD1\x91", "\xD0\x81", true},                  // ё Ё
    {"\xE2\x85\xB0", "\xE2\x85\xA0", true},          // ⅰ Ⅰ
    {"\xE2\x85\xB9", "\xE2\x85\xA9", true},          // ⅹ Ⅹ
    {"\xCF\x82", "\xCE\xA3", false},                 // final sigma stays
    {"\xEF\xBD\xB1", "\xE3\x82\xA2", false},         // half-width and full-width katakana differ
    {"A", "B", false},
    {"A~1", "a~1", true},
    {".A", "A", false},
};

TEST(ExtractNames, KeysFoldCaseAndTrailingDots) {
    for (const KeyCase& c : kKeys)
        EXPECT_EQ(nameKey(c.a) == nameKey(c.b), c.same)
            << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
}

struct UniqueCase {
    std::vector<std::string> names;
    std::vector<std::string> unique;
};

const UniqueCase kUnique[] = {
    {{"A", "B", "C"}, {"A", "B", "C"}},
    {{"A", "A", "A"}, {"A", "A~1", "A~2"}},
    {{"prog", "PROG", "Prog"}, {"prog", "PROG~1", "Prog~2"}},
    {{"A", "A", "A~1"}, {"A", "A~1", "A~1~1"}},
    {{"A~1", "A", "A"}, {"A~1", "A", "A~2"}},
    {{"\xEF\xBD\x81", "\xEF\xBC\xA1"}, {"\xEF\xBD\x81", "\xEF\xBC\xA1~1"}},
    {{}, {}},
};

TEST(ExtractNames, CollisionsGetTheFirstFreeSuffix) {
    for (const UniqueCase& c : kUnique) EXPECT_EQ(uniqueNames(c.names), c.unique);
}

TEST(ExtractNames, AFullDirectoryOfOneNameStaysUnique) {
    std::vector<std::string> formed(256, "data");
    for (int i = 0; i < 128; ++i) formed[2 * i + 1] = "DATA";
    const std::vector<std::string> files = dataEntryFiles(3, formed);
    ASSERT_EQ(files.size(), 256u);
    std::set<std::string> keys;
    for (const std::string& file : files) {
        EXPECT_EQ(file.rfind("disk03/", 0), 0u) << file;
        EXPECT_TRUE(isSafeFileName(file.substr(7))) << file;
        keys.insert(nameKey(file));
    }
    EXPECT_EQ(keys.size(), 256u);
    EXPECT_EQ(files[0], "disk03/data");
    EXPECT_EQ(files[1], "disk03/DATA~1");
    EXPECT_EQ(files[255], "disk03/DATA~255");
}

TEST(ExtractNames, FoldersAndProgramDiskNames) {
    EXPECT_EQ(diskFolderName(0), "disk00");
    EXPECT_EQ(diskFolderName(9), "disk09");
    EXPECT_EQ(diskFolderName(63), "disk63");
    EXPECT_EQ(programEntryFileName(1), "file_01.bin");
    EXPECT_EQ(programEntryFileName(10), "file_0a.bin");
    EXPECT_EQ(programEntryFileName(35), "file_23.bin");
    EXPECT_EQ(programEntryFileName(190), "file_be.bin");
    EXPECT_EQ(programEntryFileName(194), "file_c2.bin");
    EXPECT_EQ(programEntryFile(190), "disk00/file_be.bin");
    EXPECT_EQ(dataEntryFiles(1, {"CON", "", "A/B", "PROG"}),
              (std::vector<std::string>{"disk01/%43ON", "disk01/%20", "disk01/A%2FB", "disk01/PROG"}));
}

}  // namespace
