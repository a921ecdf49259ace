// ardane: the kit's way back. It packs files, builds music archives from
// their pieces and writes edited files back into disk images, so that what
// the seven programs took apart can be put together again.
#pragma once

namespace ardane {

// The whole program; returns the exit code: 0 done, 1 the work failed, 2 the
// command line cannot be used.
int run(int argc, char** argv);

}  // namespace ardane
