// offsplit's splitting of one file. Each input is an archive: it is written
// into a scratch folder as "a.bin" and split there by the program's own
// splitFile, segment files and all; a failure ends the work on the archive
// as in the program. The segment files are held against the archive's
// table read by the rules step by step:
//   T = entry 0; slot k runs from entry k to entry k+1, the entry at T being
//   the file's size; a table entry not wholly in the file ends the work; a
//   non-empty slot creates "a<nn>.MLD" (nn counting the files), and one
//   that starts at or past the end or runs backwards ends the work, leaving
//   that file empty; otherwise the file holds the slot's bytes up to the
//   end of the file.
// What it wrote is removed again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bytes.h"
#include "fuzzsupport.h"
#include "offsplit.h"
#include "splitfailure.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

Files referenceSplit(const std::uint8_t* data, std::size_t size) {
    Files files;
    if (size < 4) return files;
    const std::uint64_t tableSize = kit::le32(data);
    std::uint32_t cur = static_cast<std::uint32_t>(tableSize);
    int counter = 0;
    for (std::uint64_t pos = 4; pos <= tableSize; pos += 4) {
        std::uint32_t next;
        if (pos == tableSize) {
            next = static_cast<std::uint32_t>(size);
        } else {
            if (pos + 3 >= size) break;  // checks 27 and 28
            next = kit::le32(data + pos);
        }
        if (next != cur) {
            char name[32];
            std::snprintf(name, sizeof name, "a%02d.MLD", counter);
            std::vector<std::uint8_t>& file = files[name];
            if (cur >= size || next < cur) break;  // check 38, the file left empty
            file.assign(data + cur, data + std::min<std::size_t>(next, size));
            ++counter;
        }
        cur = next;
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("offsplit");
    (void)ready;
    scratch.enter();
    scratch.put("a.bin", data, size);
    try {
        offsplit::splitFile("a.bin", offsplit::RunInputs({"a.bin"}));
    } catch (const offsplit::SplitFailure&) {
        // The program prints the failure and goes on with the next archive.
    }
    // Every segment is a stretch of the archive, written beside it.
    scratch.expectOnlyFiles(size);
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "a.bin") files[name] = fuzzing::readWhole(entry.path());
    }
    if (files != referenceSplit(data, size)) fuzzing::finding("offsplit's segment files differ from the table's");
    scratch.clear();
    scratch.leave();
    return 0;
}
