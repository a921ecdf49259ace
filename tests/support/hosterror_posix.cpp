/*
 * Takes the text from strerror: ENOENT for noSuchFile, EISDIR otherwise.
 */
#include "hosterror.h"

#include <cerrno>
#include <cstring>

namespace fixtures {

std::string hostErrorText(HostError error) {
    return std::strerror(error == HostError::noSuchFile ? ENOENT : EISDIR);
}

}  // namespace fixtures
