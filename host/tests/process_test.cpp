// The running program among the system's processes, and what keeps a file
// from other users.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "files.h"
#include "host/files.h"
#include "host/process.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

// Checks the host's process and protection calls against the running process and real files. The
// protection tests each build their own scratch folder, set permission bits through
// std::filesystem and then ask the host calls by path, so no state passes between tests. What can
// be checked depends on the host and the user: a test skips where the bits do not exist or do not
// bind.
TEST(Process, ThisOneRunsAndAnIdNoProcessHasHasEnded) {
    EXPECT_NE(host::currentProcessId(), 0u);
    EXPECT_FALSE(host::processHasEnded(host::currentProcessId()));
    // Above Linux's largest id, and no multiple of four as Windows' ids are.
    EXPECT_TRUE(host::processHasEnded(99999999));
}

TEST(Protection, AReadOnlyFileIsToldAndAFolderIsNone) {
    fixtures::ScratchDir dir("host");
    fixtures::writeFile(dir / "kept", fixtures::toBytes("kept"));
    fixtures::writeFile(dir / "open", fixtures::toBytes("open"));
    fs::create_directory(dir / "folder");
    fs::permissions(dir / "kept", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(host::isReadOnlyFile((dir / "open").string().c_str()));
    EXPECT_FALSE(host::isReadOnlyFile((dir / "folder").string().c_str()));
    // False also comes back for a path that does not exist, so it is no proof that a file is
    // there.
    EXPECT_FALSE(host::isReadOnlyFile((dir / "missing").string().c_str()));
#ifndef _WIN32
    // Root passes write checks whatever the bits say, so the result is probed before it is
    // expected.
    if (host::isReadOnlyFile((dir / "kept").string().c_str()) == false) {
        // GTEST_SKIP returns at once, so the write bit has to be restored first.
        fs::permissions(dir / "kept", fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this user may write any file (root)";
    }
#endif
    EXPECT_TRUE(host::isReadOnlyFile((dir / "kept").string().c_str()));
    fs::permissions(dir / "kept", fs::perms::owner_write, fs::perm_options::add);
}

TEST(Protection, TheBitsGoFromOneFileToAnother) {
#ifdef _WIN32
    EXPECT_FALSE(host::protectionOf("C:\\"));
    GTEST_SKIP() << "Windows keeps no protection of this kind";
#else
    fixtures::ScratchDir dir("host");
    fixtures::writeFile(dir / "from", fixtures::toBytes("a"));
    fixtures::writeFile(dir / "to", fixtures::toBytes("b"));
    fs::create_directory(dir / "folder");
    // The relative target resolves from the link's own folder, so the link leads to an existing
    // file and does not dangle.
    fs::create_symlink("to", dir / "link");
    // Replacing the bits makes the umask irrelevant: 0400 + 0200 + 0040 = 0640.
    fs::permissions(dir / "from", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    const std::optional<host::Protection> from = host::protectionOf((dir / "from").string().c_str());
    ASSERT_TRUE(from);
    EXPECT_EQ(from->mode, 0640u);
    EXPECT_FALSE(host::protectionOf((dir / "link").string().c_str()));  // a link has none of its own
    EXPECT_FALSE(host::protectionOf((dir / "missing").string().c_str()));
    EXPECT_FALSE(host::giveProtection((dir / "link").string().c_str(), *from));  // never through a link
    // Starting from 0777 shows that bits are taken away too, down to 0640.
    fs::permissions(dir / "to", fs::perms::all, fs::perm_options::replace);
    EXPECT_TRUE(host::giveProtection((dir / "to").string().c_str(), *from));
    // The mask covers the set-id and sticky bits as well as the nine access bits.
    EXPECT_EQ(fs::status(dir / "to").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(host::giveProtection((dir / "folder").string().c_str(), host::Protection{0700, from->group}));
    EXPECT_EQ(fs::status(dir / "folder").permissions() & fs::perms::mask, fs::perms::owner_all);
    // Set-user-id is never given.
    EXPECT_TRUE(host::giveProtection((dir / "to").string().c_str(), host::Protection{04755, from->group}));
    EXPECT_EQ(host::protectionOf((dir / "to").string().c_str())->mode, 0755u);
#endif
}

}  // namespace
