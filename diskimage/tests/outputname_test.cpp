// Which names read from a disk directory d88dir writes as they stand: the
// host's own separators (and, on Windows, its device names) are refused.
#include <gtest/gtest.h>

#include "outputname.h"

namespace {

struct NameCase {
    const char* name;
    bool plain;
};

#ifdef _WIN32
constexpr NameCase kCases[] = {
    {"PROG", true},   {"A.B", true},     {"_OM1", true},    {"CONX", true},   {"NULL", true},
    {"LPT", true},    {"COM0", true},    {"LPT0", true},    {"XCON", true},   {"A\\B", false},
    {"A/B", false},   {"C:AB", false},   {"AB:", false},    {"CON", false},   {"con", false},
    {"Prn", false},   {"AUX", false},    {"nul", false},    {"NUL.", false},  {"nul.txt", false},
    {"CON.D88", false}, {"COM1", false}, {"com9", false},   {"COM5.X", false}, {"LPT1", false},
    {"lpt9", false},  {"LpT4.a", false}, {"AUX.", false},
};
#else
constexpr NameCase kCases[] = {
    {"PROG", true}, {"A\\B", true}, {"C:AB", true}, {"CON", true}, {"nul.txt", true},
    {"LPT1", true}, {"A/B", false}, {"/", false},   {"AB/", false},
};
#endif

TEST(OutputName, RefusesWhatTheHostReadsAsAPathOrADevice) {
    for (const NameCase& c : kCases) {
        EXPECT_EQ(isPlainFileName(c.name), c.plain) << "name: " << c.name;
    }
}

}  // namespace
