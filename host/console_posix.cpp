#include "host/console.h"

#include <unistd.h>

namespace host {

// POSIX streams never translate bytes; nothing to do.
void prepareConsole() {}

bool isTerminal(std::FILE* stream) { return ::isatty(fileno(stream)) == 1; }

}  // namespace host
