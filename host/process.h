// The running program among the system's processes: its own id, whether a
// process of another id still runs, and what the size limit of files does
// to it.
#pragma once

namespace host {

// This process's id.
unsigned long currentProcessId();

// Whether no process of id `id` runs now. One that runs but that this user
// may not look at still runs; a process ended may have left its id to a
// later one, which then counts as running.
bool processHasEnded(unsigned long id);

// From now on a write past the limit on the size of files (ulimit -f)
// fails with the system's error, as a write to a full disk does, instead of
// ending the program (POSIX: SIGXFSZ ignored). Windows has no such limit.
void failWritesPastSizeLimit();

}  // namespace host
