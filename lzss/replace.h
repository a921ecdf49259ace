// Putting a finished file in the place of another.
#pragma once

#include <functional>

#include "host/files.h"

namespace lzss {

// What a test may put into a replacement (lzfile's tests do; the programs
// never set it): the one-step rename, so that the way across volumes can be
// taken on one file system, and a call made just before each check that
// the target is still the file it was (once on one volume; across volumes
// also once the copy is made).
struct ReplaceSeams {
    host::RenameResult (*rename)(const char* from, const char* to) = host::renameReplacing;
    std::function<void()> beforeCheck;
};

// Moves `source` to `target`, replacing the file there, so that `target`
// holds either its old bytes or the new ones at every moment, but only while
// `target` still names the file `original`: a file moved onto that name in
// the meantime (or none there any more) is never replaced. When the two lie
// on different volumes the bytes are copied to a new file beside `target`,
// under a name that no other run uses (host::copyBeside), which then
// replaces it; nothing else there is touched. False when `target` was not
// replaced; `source` then stays as it was, and no copy is left behind.
bool replaceFile(const char* source, const char* target, const host::FileId& original,
                 const ReplaceSeams& seams = {});

}  // namespace lzss
