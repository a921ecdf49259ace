/*
 * Passes one shared decoder to the image core's naming and info functions, so that they decode
 * names alike.
 */
#include "disk/hostnames.h"

#include "host/textconv.h"

namespace ardane {

const CharacterDecoder& hostDecoder() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const CharacterDecoder decoder = [](std::string_view bytes) -> std::optional<std::string> {
        std::optional<std::string> text = host::cp932ToUtf8(bytes);
        // The second conversion is a test: its result is dropped and the UTF-8 text returned.
        if (!text || !host::nativeFromUtf8(*text)) return std::nullopt;
        return text;
    };
    return decoder;
}

// The second argument selects the core's overload; without it this would call itself.
std::string readableName(std::string_view bytes) { return readableName(bytes, hostDecoder()); }

std::string dataEntryFileName(std::string_view formedName) { return dataEntryFileName(formedName, hostDecoder()); }

std::vector<std::string> dataEntryFiles(int disk, const std::vector<std::string>& formedNames) {
    return dataEntryFiles(disk, formedNames, hostDecoder());
}

std::string renderInfoText(const ImageInfo& image, const std::vector<Anomaly>& anomalies, bool sectors) {
    return renderInfoText(image, anomalies, sectors, hostDecoder());
}

Expected<std::string> renderInfoJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies) {
    return renderInfoJson(image, anomalies, hostDecoder());
}

}  // namespace ardane
