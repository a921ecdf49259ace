// The classic LZSS encoder of 1989 (a binary search tree over the window,
// greedy parse), as the yardstick of the kit's own packer in tests and
// benchmarks.
//
// Ring of N = 4096 bytes, lookahead F = 18, matches of THRESHOLD + 1 = 3
// bytes or more; the ring starts filled with zeros (the classic fills it
// with spaces) and the first byte goes to N - F = 4078, as the kit's
// decoder expects. One tree per first byte holds every ring position whose
// 18 bytes are in the window; inserting a position finds its longest match.
// At each step the longest match is taken when it has 3 bytes or more, a
// literal otherwise. A pair names the match's ring position, which is the
// decoder's window position. Its window is the N - F bytes behind the
// lookahead, so it finds no match 4079 to 4096 bytes back.
#pragma once

#include "files.h"

namespace fixtures {

// A stream (no size field) that the kit's decoder turns back into `data`.
Bytes classicEncode(const Bytes& data);

}  // namespace fixtures
