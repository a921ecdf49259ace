// lzfile: unpacks one packed file in place.
//
// Packed file:
//   0  4  originalSize (u32), the number of bytes the stream decodes to
//   4  .. LZSS stream, running to the end of the file
#pragma once

// The whole program; returns the exit code.
int runLzfile(int argc, char** argv);
