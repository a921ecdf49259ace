// The full path of the running executable, from the platform (one file per
// platform). Nothing when the platform cannot give it.
#pragma once

#include <optional>
#include <string>

std::optional<std::string> executablePath();
