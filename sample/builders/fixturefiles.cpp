/*
 * Moves whole files between disk and memory in binary mode, converts text to bytes one for one,
 * and generates repeatable filler; a file that cannot be opened raises std::runtime_error with its
 * path.
 */
#include "fixturefiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixtures {

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, toBytes(text));
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    Bytes out(n);
    // Zero would stay zero through the shifts and xors below, so seed 0 is replaced and gives the
    // same bytes as seed 1.
    std::uint32_t x = seed ? seed : 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

}  // namespace fixtures
