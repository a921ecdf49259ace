#include "stripextension.h"

namespace offsplit {

std::string stripExtension(const std::string& name, const host::PathConventions& conv) {
    const char* s = name.c_str();
    const char* fileName = host::fileNamePart(conv, s);
    const char* extension = host::extensionOf(conv, s);
    // extensionOf stands just after the last dot, or at the end without one.
    if (extension == fileName || extension[-1] != '.') return std::string();
    return name.substr(0, static_cast<std::size_t>(extension - 1 - s));
}

}  // namespace offsplit
