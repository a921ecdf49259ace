#include "filenames.h"

namespace kit {

bool isDeviceName(std::string_view name) {
    // The base: up to the first dot, without the spaces Windows drops there.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const auto equalsNoCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (foldAscii(static_cast<std::uint8_t>(a[i])) != foldAscii(static_cast<std::uint8_t>(b[i]))) return false;
        return true;
    };
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsNoCase(base, device)) return true;
    if (base.size() < 4 || !(equalsNoCase(base.substr(0, 3), "COM") || equalsNoCase(base.substr(0, 3), "LPT")))
        return false;
    // COM1-COM9 and LPT1-LPT9, and the superscript digits (in UTF-8) that
    // Windows takes for 1 to 3 as well.
    const std::string_view number = base.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace kit
