// Whole-file helpers for tests: those of the builders (fixturefiles.h),
// and what only tests need.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixturefiles.h"

namespace fixtures {

// Regular files and folders below dir, as relative paths with '/' separators,
// sorted; folders end in '/'. Anything else (a symbolic link, a named pipe)
// is listed under its own name.
std::vector<std::string> listTree(const std::filesystem::path& dir);

// A fresh, empty stream for binary reading and writing, removed when it is
// closed: std::tmpfile() on POSIX. (The Windows C runtime's tmpfile makes
// its files in the root folder of the current drive, under names that
// collide between processes running at the same time.) Null on failure.
std::FILE* temporaryStream();

}  // namespace fixtures
