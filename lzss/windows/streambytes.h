// Byte reads from a standard stream without taking its lock on every call:
// every program of the kit runs on one thread.
#pragma once

#include <cstdio>

namespace lzss {

inline int readByte(std::FILE* in) { return _fgetc_nolock(in); }

}  // namespace lzss
