// The host's own text for the errors that the programs report with it
// (offsplit shows it after the file's name), as the host's message table
// or strerror gives it, whole and without a final line break.
#pragma once

#include <string>

namespace fixtures {

enum class HostError {
    noSuchFile,    // a name that no file has
    folderAsFile,  // a folder opened to be read as a file
};

std::string hostErrorText(HostError error);

}  // namespace fixtures
