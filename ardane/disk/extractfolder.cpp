/*
 * Converts UTF-8 names to the host's bytes, throwing where that fails.
 */
#include "disk/extractfolder.h"

#include <optional>

#include "failure.h"
#include "shell/fileio.h"
#include "host/textconv.h"

namespace ardane {

std::string nativeOrFail(const std::string& text) {
    const std::optional<std::string> native = host::nativeFromUtf8(text);
    if (!native) throw CommandFailure(text + " cannot be named on this system");
    return *native;
}

std::string pathInFolder(const std::string& folder, const std::string& file) {
    // `folder` is joined unconverted, so it must already be in the host's bytes.
    return joinPath(folder, nativeOrFail(file));
}

}  // namespace ardane
