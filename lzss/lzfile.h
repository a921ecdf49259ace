// lzfile: unpacks one packed file in place.
//
// Packed file:
//   0  4  originalSize (u32), the number of bytes the stream decodes to
//   4  .. LZSS stream, running to the end of the file
#pragma once

#include "replace.h"

namespace lzfile {

// The whole program; returns the exit code. `seams` are for tests, which
// change the input while the program runs (the program's main leaves them
// empty).
int run(int argc, char** argv, const lzss::ReplaceSeams& seams = {});

}  // namespace lzfile
