#include "console.h"

namespace kit {

// POSIX streams never translate bytes; nothing to do.
void prepareConsole() {}

}  // namespace kit
