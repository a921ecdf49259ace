// A core as the kit's are: spans in, values out, with what the standard
// library's headers compile into its users (allocation, exceptions, text
// formatted into memory, a string stream, a local static).
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

std::string fixtureDescribes(std::span<const std::uint8_t> bytes) {
    static const std::string unit = " bytes";
    if (bytes.empty()) throw std::invalid_argument("no bytes");
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    std::map<std::uint8_t, int> counts;
    for (const std::uint8_t b : copy) ++counts[b];
    char head[32];
    std::snprintf(head, sizeof head, "%02X", static_cast<unsigned>(copy.front()));
    std::ostringstream text;
    text << head << ", " << counts.size() << " values in " << copy.size() << unit;
    return text.str();
}
