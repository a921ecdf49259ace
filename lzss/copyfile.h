// The copy that stands in for a move when source and target lie on
// different volumes; shared by the platforms' replacement.
#pragma once

#include <string>

namespace lzss {

// The name of the copy made beside the target. A file of that name already
// there is never touched: the replacement fails instead.
inline constexpr char kCopyName[] = "@@TMP@@.DAT";

// Copies `source` into the new file `copyPath`, which must not exist yet.
// False when any step fails; no copy is left behind then.
bool copyToNewFile(const char* source, const std::string& copyPath);

}  // namespace lzss
