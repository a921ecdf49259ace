// The full path of the running executable, from the system: /proc/self/exe
// on Linux, _NSGetExecutablePath on macOS, GetModuleFileNameA on Windows.
#pragma once

#include <optional>
#include <string>

namespace host {

// Nothing when the system cannot give it.
std::optional<std::string> executablePath();

}  // namespace host
