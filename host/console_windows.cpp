#include "host/console.h"

#include <fcntl.h>
#include <io.h>

namespace host {

// The C runtime opens the standard streams in text mode, where every "\n"
// written becomes "\r\n"; the programs' output is exact bytes instead.
void prepareConsole() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace host
