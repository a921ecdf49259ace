#include "replace.h"

#include <optional>
#include <string>

#include "fileaccess.h"
#include "host/files.h"

namespace lzss {

// The host renames in one step on one volume. Across volumes the bytes are
// copied into a new file beside the target, which then replaces the target
// in one step there; the copy is removed again when that fails.
bool replaceFile(const char* source, const char* target) {
    switch (host::renameReplacing(source, target)) {
        case host::RenameResult::Renamed: return true;
        case host::RenameResult::Failed: return false;
        case host::RenameResult::OtherVolume: break;
    }
    const std::optional<std::string> copy = host::copyBeside(source, target, kTempName);
    if (!copy) return false;
    if (host::renameReplacing(copy->c_str(), target) == host::RenameResult::Renamed) {
        host::removeFile(source);
        return true;
    }
    host::removeFile(copy->c_str());
    return false;
}

}  // namespace lzss
