#include "outputname.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// Names that Windows opens as a device in every folder, whatever follows
// after a dot: "NUL" and "nul.txt" both reach the null device.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool isDeviceName(std::string_view name) {
    const std::string_view base = name.substr(0, name.find('.'));
    for (std::string_view device : kDeviceNames) {
        if (sameNoCase(base, device)) return true;
    }
    return false;
}

}  // namespace

// Backslash, slash and colon all separate a Windows path (the colon names a
// drive or a stream); device names are refused so nothing goes to a device.
bool isPlainFileName(const char* name) {
    if (std::strpbrk(name, "\\/:") != nullptr) return false;
    return !isDeviceName(name);
}
