#include "host/textconv.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>

namespace host {

namespace {

constexpr UINT kCodePage932 = 932;

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    if (bytes.size() > INT_MAX / 3) return std::nullopt;
    const int inLength = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, bytes.data(), inLength, nullptr, 0);
    if (wideLength <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, bytes.data(), inLength, wide.data(), wideLength) !=
        wideLength)
        return std::nullopt;
    const int outLength =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (outLength <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(outLength), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wideLength, out.data(), outLength, nullptr,
                            nullptr) != outLength)
        return std::nullopt;
    return out;
}

}  // namespace host
