// The folder that extract writes and rebuild reads: DIR/manifest.json and
// a folder per disk, each file named by the manifest's `file` (UTF-8, with
// '/' between folders).
#pragma once

#include <string>

namespace ardane {

inline constexpr char kManifestName[] = "manifest.json";

// `text` (UTF-8) as the host's bytes, or CommandFailure "<text> cannot be
// named on this system".
std::string nativeOrFail(const std::string& text);

// The manifest's `file` inside `folder`, as the host names it.
std::string pathInFolder(const std::string& folder, const std::string& file);

}  // namespace ardane
