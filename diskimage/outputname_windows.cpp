#include "outputname.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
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

// Whether the name holds a backslash, slash or colon as the system reads it:
// the name goes to the file system in the ANSI code page, where on a
// Japanese system (code page 932) a trail byte 0x5C is part of a character
// and no backslash.
bool holdsSeparator(const char* name) {
    for (const char* p = name; *p != '\0'; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':') return true;
    }
    return false;
}

}  // namespace

// Backslash, slash and colon all separate a Windows path (the colon names a
// drive or a stream); device names are refused so nothing goes to a device.
bool isPlainFileName(const char* name) { return !holdsSeparator(name) && !isDeviceName(name); }
