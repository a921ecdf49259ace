// lzmusic: unpacks a music archive into MUSIC%02d.MLD files.
//
// Music archive: pieces back to back, with no header or padding:
//   0  4  originalSize (u32), the number of bytes the piece decodes to
//   4  .. LZSS stream, ending with the item at which its output reaches
//         originalSize; the next piece follows at once
// A tail of fewer than four bytes is ignored.
#pragma once

namespace lzmusic {

// The whole program; returns the exit code.
int run(int argc, char** argv);

}  // namespace lzmusic
