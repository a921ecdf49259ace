// Whole-file helpers for the builders, the sample generator and the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);

Bytes toBytes(const std::string& text);
std::string toString(const Bytes& bytes);

// n bytes of a repeatable pseudo-random sequence.
Bytes randomBytes(std::size_t n, std::uint32_t seed);

}  // namespace fixtures
