#include "host/textconv.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>

namespace host {

namespace {

constexpr UINT kCodePage932 = 932;

// Text of code page `from` as code page `to`, through UTF-16; nothing when a
// byte does not decode or a character has no place in `to` (no best fit).
std::optional<std::string> convert(std::string_view bytes, UINT from, UINT to) {
    if (bytes.empty()) return std::string();
    if (bytes.size() > INT_MAX / 3) return std::nullopt;
    const int inLength = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(), inLength, nullptr, 0);
    if (wideLength <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(), inLength, wide.data(), wideLength) != wideLength)
        return std::nullopt;
    // UTF-8 takes neither a default character nor WC_NO_BEST_FIT_CHARS.
    const bool toUtf8 = to == CP_UTF8;
    const DWORD flags = toUtf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultAt = toUtf8 ? nullptr : &usedDefault;
    const int outLength = WideCharToMultiByte(to, flags, wide.data(), wideLength, nullptr, 0, nullptr, usedDefaultAt);
    if (outLength <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(outLength), '\0');
    if (WideCharToMultiByte(to, flags, wide.data(), wideLength, out.data(), outLength, nullptr, usedDefaultAt) !=
            outLength ||
        usedDefault)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view bytes) { return convert(bytes, kCodePage932, CP_UTF8); }

std::optional<std::string> nativeFromUtf8(std::string_view text) { return convert(text, CP_UTF8, CP_ACP); }

std::optional<std::string> utf8FromNative(std::string_view bytes) { return convert(bytes, CP_ACP, CP_UTF8); }

}  // namespace host
