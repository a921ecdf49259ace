// One end-to-end case of a splitter: what lies in the scratch folder before
// the run, the command line, what the program prints and returns, and
// everything the folder holds afterwards, compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "process.h"
#include "scratch.h"

namespace fixtures {

// A file with its bytes, or a folder (no contents).
struct Entry {
    std::string name;
    std::optional<Bytes> contents;
};

inline Entry file(const std::string& name, const Bytes& contents) { return {name, contents}; }
inline Entry folder(const std::string& name) { return {name, std::nullopt}; }

struct SplitCase {
    SplitCase(std::string title, std::vector<Entry> before, std::vector<std::string> args, std::string out,
              int exitCode, std::vector<Entry> after, std::optional<long long> fileSizeLimit = std::nullopt,
              std::string err = {})
        : title(std::move(title)), before(std::move(before)), args(std::move(args)), out(std::move(out)),
          exitCode(exitCode), after(std::move(after)), fileSizeLimit(fileSizeLimit), err(std::move(err)) {}

    std::string title;
    std::vector<Entry> before;      // placed in the folder before the run
    std::vector<std::string> args;
    std::string out;
    int exitCode = 0;
    std::vector<Entry> after;       // the whole folder after the run
    std::optional<long long> fileSizeLimit;
    std::string err;
};

// Entries named by `format` (one %d) for the segments from 0 on.
inline std::vector<Entry> numberedFiles(const char* format, const std::vector<Bytes>& segments) {
    std::vector<Entry> out;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        char name[64];
        std::snprintf(name, sizeof name, format, static_cast<int>(n));
        out.push_back(file(name, segments[n]));
    }
    return out;
}

inline std::vector<Entry> join(std::vector<Entry> a, const std::vector<Entry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void runCase(const std::string& program, const SplitCase& c) {
    SCOPED_TRACE(c.title);
    ScratchDir dir;
    for (const Entry& e : c.before) {
        if (e.contents) {
            writeFile(dir / e.name, *e.contents);
        } else {
            std::filesystem::create_directories(dir / e.name);
        }
    }
    RunOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    const RunResult r = runProgram(program, c.args, dir.path(), options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);

    std::vector<std::string> expectedNames;
    for (const Entry& e : c.after) expectedNames.push_back(e.contents ? e.name : e.name + "/");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(listTree(dir.path()), expectedNames);
    for (const Entry& e : c.after) {
        if (!e.contents || !std::filesystem::is_regular_file(dir / e.name)) continue;
        EXPECT_EQ(readFile(dir / e.name), *e.contents) << "contents of " << e.name;
    }
}

}  // namespace fixtures
