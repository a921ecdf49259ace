#include "host/paths.h"

#include <cstring>
#include <string>
#include <string_view>

#include "filenames.h"
#include "utf8.h"

namespace host {

namespace {

bool holdsSeparator(const PathConventions& conv, const char* name) {
    for (const char* p = name;;) {
        const int step = charLength(conv, p);
        if (step == 0) return false;
        if (step == 1 && isSeparator(conv, *p)) return true;
        p += step;
    }
}

}  // namespace

int utf8Length(std::uint8_t c) { return kit::utf8::sequenceLength(c); }

bool isUtf8Continuation(std::uint8_t c) { return kit::utf8::isContinuation(c); }

bool isLeadByte(const PathConventions& conv, std::uint8_t c) {
    if (conv.codePage == CodePage::ShiftJis) return kit::isShiftJisLeadByte(c);
    return utf8Length(c) > 1;
}

int charLength(const PathConventions& conv, const char* p) {
    const auto c = static_cast<std::uint8_t>(p[0]);
    if (c == 0) return 0;
    if (!isLeadByte(conv, c)) return 1;
    if (conv.codePage == CodePage::ShiftJis) return p[1] != 0 ? 2 : 0;
    const int length = utf8Length(c);
    for (int k = 1; k < length; ++k) {
        if (p[k] == 0) return 0;
        if (!isUtf8Continuation(static_cast<std::uint8_t>(p[k]))) return 1;  // a stray lead byte stands alone
    }
    return length;
}

bool isSeparator(const PathConventions& conv, char c) {
    return c != 0 && std::strchr(conv.separators, c) != nullptr;
}

const char* fileNamePart(const PathConventions& conv, const char* s) {
    const char* result = s;
    for (const char* p = s;;) {
        const int step = charLength(conv, p);
        if (step == 0) break;
        if (step == 1 && isSeparator(conv, *p)) result = p + 1;
        p += step;
    }
    return result;
}

// A dot is never part of a multibyte character (no trail byte of code
// page 932 and no UTF-8 byte of one is 0x2E), so the bytes are searched.
const char* extensionOf(const PathConventions& conv, const char* s) {
    const char* f = fileNamePart(conv, s);
    const char* afterDot = nullptr;
    const char* p = f;
    for (; *p != 0; ++p) {
        if (*p == '.') afterDot = p + 1;
    }
    return afterDot ? afterDot : p;
}

std::uint8_t foldAscii(std::uint8_t c) { return kit::foldAscii(c); }

int compareNoCase(const PathConventions& conv, const char* a, const char* b) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(b);
    for (;;) {
        std::uint8_t cx = *x;
        std::uint8_t cy = *y;
        // Under code page 932 a trail byte may be a letter: it is compared
        // exactly. UTF-8 characters hold no ASCII bytes, so folding byte by
        // byte compares them exactly too.
        if (conv.codePage == CodePage::ShiftJis && isLeadByte(conv, cx)) {
            if (cy == cx) {
                cx = x[1];
                cy = y[1];
                x += 2;
                y += 2;
            }
        } else {
            cx = foldAscii(cx);
            cy = foldAscii(cy);
            ++x;
            ++y;
        }
        if (cx != cy) return cx > cy ? 1 : -1;
        if (cx == 0) return 0;
    }
}

bool isDeviceName(std::string_view name) { return kit::isDeviceName(name); }

bool isPlainFileName(const PathConventions& conv, const char* name) {
    return !holdsSeparator(conv, name) && !(conv.deviceNames && isDeviceName(name));
}

}  // namespace host
