#include "stripextension.h"

namespace offsplit {

std::string stripExtension(std::string_view name) {
    for (std::size_t i = name.size(); i > 0; --i) {
        const char c = name[i - 1];
        if (c == '.') return std::string(name.substr(0, i - 1));
        if (endsFolderPart(c)) return std::string();
    }
    return std::string();
}

}  // namespace offsplit
