// Putting a finished file in the place of another.
#pragma once

namespace lzss {

// Moves `source` to `target`, replacing the file there, so that `target`
// holds either its old bytes or the new ones at every moment. When the two
// lie on different volumes the bytes are copied to a new file kTempName
// beside `target`, which then replaces it; a file of that name already
// there is never touched: the replacement fails instead. False when
// `target` was not replaced; `source` then stays as it was.
bool replaceFile(const char* source, const char* target);

}  // namespace lzss
