#include "replace.h"

#include <optional>

namespace lzss {

namespace {

bool stillNames(const char* target, const host::FileId& original, const ReplaceSeams& seams) {
    if (seams.beforeCheck) seams.beforeCheck();
    return host::identityOf(target) == original;
}

}  // namespace

// The host renames in one step on one volume. Across volumes the bytes are
// copied into a pending output beside the target, which then replaces the
// target in one step there; the copy is removed again when that fails.
bool replaceFile(const char* source, const char* target, const host::FileId& original,
                 const ReplaceSeams& seams) {
    if (!stillNames(target, original, seams)) return false;
    switch (seams.rename(source, target)) {
        case host::RenameResult::Renamed: return true;
        case host::RenameResult::Failed: return false;
        case host::RenameResult::OtherVolume: break;
    }
    std::optional<host::PendingOutput> copy = host::copyBeside(source, target);
    // The copy takes time: the target is looked at again just before it goes.
    if (!copy || !stillNames(target, original, seams) || !copy->commit()) return false;
    host::removeFile(source);
    return true;
}

}  // namespace lzss
