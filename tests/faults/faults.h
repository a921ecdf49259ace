// Shared by the fault tests: every program that writes is run against a
// full disk part-way through a file, an output name taken by a folder, a
// folder it cannot write and an input it cannot read. Whatever happens, it
// must end (no hang) and leave every input byte for byte as it was.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "scratch.h"

namespace faults {

using fixtures::Bytes;

// A copy of `program` in a scratch folder of its own, run in its place, so
// that what it makes beside itself (progdisk's file2zip) is made there,
// never beside the built program.
struct ProgramCopy {
    explicit ProgramCopy(const std::string& program)
        : name(std::filesystem::path(program).filename().string()), path((folder / name).string()) {
        std::filesystem::copy_file(program, path);
    }
    fixtures::ScratchDir folder;
    const std::string name;  // the program's file name
    const std::string path;  // the copy's
};

// The bytes of the named files below `dir`, to compare after a run.
inline std::map<std::string, Bytes> snapshot(const std::filesystem::path& dir,
                                             const std::vector<std::string>& names) {
    std::map<std::string, Bytes> files;
    for (const auto& name : names) files[name] = fixtures::readFile(dir / name);
    return files;
}

// A folder whose files can be read and listed but not created or removed,
// by a user as by the unprivileged child of a run as root.
inline void lockFolder(const std::filesystem::path& dir) {
    std::filesystem::permissions(dir,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::replace);
}

// A folder that everyone may write in, the unprivileged child included.
inline void shareFolder(const std::filesystem::path& dir) {
    std::filesystem::permissions(dir, std::filesystem::perms::all, std::filesystem::perm_options::replace);
}

// A file that no one but root may read (and root is dropped for the run).
inline void lockFile(const std::filesystem::path& file) {
    std::filesystem::permissions(file, std::filesystem::perms::none, std::filesystem::perm_options::replace);
}

// Skips the test where the host cannot give a full disk part-way through a
// file, or a child that permission bits stop.
#define KIT_NEEDS_FILE_SIZE_LIMIT()                                                                      \
    do {                                                                                                 \
        if (!fixtures::kFileSizeLimitSupported)                                                          \
            GTEST_SKIP() << "this host has no limit on the size of the files a process writes "         \
                            "(RLIMIT_FSIZE on POSIX), so a disk cannot fill part-way through a file";    \
    } while (0)
#define KIT_NEEDS_UNPRIVILEGED()                                                                         \
    do {                                                                                                 \
        if (!fixtures::kUnprivilegedSupported)                                                           \
            GTEST_SKIP() << "the test runner cannot start a child here without the power to override "   \
                            "permission bits (on POSIX it drops root for the user nobody), so a folder " \
                            "or a file closed to the program cannot be made";                            \
    } while (0)

// The run ended by itself, without a signal or the time limit.
inline void expectEnded(const fixtures::RunResult& r) {
    EXPECT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.signal, 0) << "the program was ended by a signal";
}

// `part` is where a file cut short by a full disk stands: a prefix of
// `whole`, never other bytes.
inline void expectPrefix(const Bytes& part, const Bytes& whole) {
    ASSERT_LE(part.size(), whole.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "the bytes written are not the file's";
}

}  // namespace faults
