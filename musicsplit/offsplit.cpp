#include "offsplit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "bytes.h"
#include "fileaccess.h"
#include "host/console.h"
#include "splitfailure.h"
#include "stripextension.h"

namespace offsplit {

namespace {

constexpr std::size_t kTableSizeOffset = 0;  // entry 0: the table's size T
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kNameCapacity = 256;   // with the ending zero

// Every console line of the program: formatted, then one line break.
__attribute__((format(printf, 1, 2))) void printLine(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
}

void writeSegment(const std::string& base, int counter, std::uint32_t cur, std::uint32_t next,
                  std::span<const std::uint8_t> contents, const RunInputs& inputs) {
    char name[kNameCapacity] = {};
    const int length = std::snprintf(name, sizeof name, "%s%02d%s", base.c_str(), counter, ".MLD");
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) throw boundsFailure("snprintf", 0);
    printLine("name : %s\n", name);

    SegmentFile out(name, inputs);
    check(cur < contents.size(), 38);
    // A slot that runs backwards names no bytes of the archive in order.
    check(next > cur, 38);
    // A slot that runs past the contents is cut at their end: the bytes
    // that are there are kept, and nothing beyond them is read.
    const std::size_t end = std::min<std::size_t>(next, contents.size());
    out.writeAll(contents.data() + cur, end - cur);
    out.close();
}

}  // namespace

void splitContents(const std::string& base, std::uint32_t fileSize, std::span<const std::uint8_t> contents,
                   const RunInputs& inputs) {
    const std::size_t length = contents.size();
    check(length >= 2, 15);
    check(length >= 4, 16);
    const std::uint32_t tableSize = kit::le32(contents.data() + kTableSizeOffset);

    int counter = 0;
    std::uint32_t cur = tableSize;
    // pos is wider than the table's entries, so the loop ends even for a
    // table of 4 GiB.
    for (std::uint64_t pos = kEntrySize; pos <= tableSize; pos += kEntrySize) {
        std::uint32_t next;
        if (pos == tableSize) {
            next = fileSize;
        } else {
            check(pos + 1 < length, 27);
            check(pos + 3 < length, 28);
            next = kit::le32(contents.data() + pos);
        }
        printLine("cur : %04x next : %04x - length : %04x", cur, next, next - cur);
        if (next != cur) {
            writeSegment(base, counter, cur, next, contents, inputs);
            ++counter;
        }
        cur = next;
    }
}

void splitFile(const std::string& name, const RunInputs& inputs) {
    const auto fileSize = static_cast<std::uint32_t>(fileSizeByName(name));
    const host::ByteBuffer contents = archiveContents(name);
    splitContents(stripExtension(name), fileSize, contents, inputs);
}

int run(int argc, char** argv) {
    host::prepareConsole();
    try {
        check(argc >= 1, 49);
        // Every argument is an input of the run, read already or still to
        // be read: no segment file takes its place.
        const RunInputs inputs(std::vector<std::string>(argv + 1, argv + argc));
        for (int i = 1; i < argc; ++i) {
            try {
                splitFile(argv[i], inputs);
            } catch (const SplitFailure& failure) {
                printLine("catch %s", failure.message().c_str());
            }
        }
    } catch (const SplitFailure& failure) {
        std::fprintf(stderr, "Error: %.*s\n", static_cast<int>(failure.message().size()), failure.message().data());
        return 1;
    }
    return 0;
}

}  // namespace offsplit
