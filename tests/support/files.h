// Whole-file helpers for tests and fixture generators.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);

// Regular files and folders below dir, as relative paths with '/' separators,
// sorted; folders end in '/'. Anything else (a symbolic link, a named pipe)
// is listed under its own name.
std::vector<std::string> listTree(const std::filesystem::path& dir);

Bytes toBytes(const std::string& text);
std::string toString(const Bytes& bytes);

// A fresh, empty stream for binary reading and writing, removed when it is
// closed: std::tmpfile() on POSIX. (The Windows C runtime's tmpfile makes
// its files in the root folder of the current drive, under names that
// collide between processes running at the same time.) Null on failure.
std::FILE* temporaryStream();

// n bytes of a repeatable pseudo-random sequence.
Bytes randomBytes(std::size_t n, std::uint32_t seed);

}  // namespace fixtures
