#include "outputname.h"

#include <cstring>

// On POSIX the slash is the only separator; every other byte is a name byte.
bool isPlainFileName(const char* name) { return std::strchr(name, '/') == nullptr; }
