// The names extract gives (extractnames.h, the image core), and info's
// report that shows disks' names, as this host shows them: code page 932 decoded by the host (host/textconv.h), and a
// character kept only where the host can name a file with it, so that a
// Windows code page without the character gets its bytes in hex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "extractnames.h"
#include "imageinfo.h"

namespace ardane {

// host::cp932ToUtf8, refused where host::nativeFromUtf8 cannot hold the text.
const CharacterDecoder& hostDecoder();

// readableName, dataEntryFileName and dataEntryFiles with hostDecoder().
std::string readableName(std::string_view bytes);
std::string dataEntryFileName(std::string_view formedName);
std::vector<std::string> dataEntryFiles(int disk, const std::vector<std::string>& formedNames);

// info's report (imageinfo.h) with hostDecoder() for the disks' names.
std::string renderInfoText(const ImageInfo& image, const std::vector<Anomaly>& anomalies, bool sectors = false);
Expected<std::string> renderInfoJson(const ImageInfo& image, const std::vector<Anomaly>& anomalies);

}  // namespace ardane
