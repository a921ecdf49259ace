#include "files.h"

#include <algorithm>

namespace fixtures {

std::vector<std::string> listTree(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        // Lexically: a symbolic link is listed under its own name, not its target's.
        std::string name = entry.path().lexically_relative(dir).generic_string();
        if (entry.is_directory()) name += '/';
        names.push_back(name);
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fixtures
