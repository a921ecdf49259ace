#include "host/console.h"

namespace host {

// POSIX streams never translate bytes; nothing to do.
void prepareConsole() {}

}  // namespace host
