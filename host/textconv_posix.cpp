#include "host/textconv.h"

#include <iconv.h>

namespace host {

namespace {

// One converter per thread, opened on first use: opening one per call costs
// more than the conversion of a short name.
class Cp932Converter {
public:
    Cp932Converter() : cd(iconv_open("UTF-8", "CP932")) {}
    ~Cp932Converter() {
        if (usable()) iconv_close(cd);
    }
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    bool usable() const { return cd != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> convert(std::string_view bytes) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start
        // A character of one or two bytes is at most three bytes of UTF-8.
        std::string out(3 * bytes.size(), '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* at = out.data();
        std::size_t outLeft = out.size();
        const std::size_t converted = iconv(cd, &in, &inLeft, &at, &outLeft);
        if (converted != 0 || inLeft != 0) return std::nullopt;  // refused, cut short or approximated
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd;
};

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    thread_local Cp932Converter converter;
    if (!converter.usable()) return std::nullopt;
    return converter.convert(bytes);
}

std::optional<std::string> nativeFromUtf8(std::string_view text) { return std::string(text); }

std::optional<std::string> utf8FromNative(std::string_view bytes) { return std::string(bytes); }

}  // namespace host
