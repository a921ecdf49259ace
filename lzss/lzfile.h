// lzfile: unpacks one packed file in place.
//
// Packed file:
//   0  4  originalSize (u32), the number of bytes the stream decodes to
//   4  .. LZSS stream, running to the end of the file
#pragma once

namespace lzfile {

// The whole program; returns the exit code.
int run(int argc, char** argv);

}  // namespace lzfile
