#include "host/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

// Signal 0 asks only whether the process is there: EPERM says it is, and
// belongs to another user.
bool processHasEnded(unsigned long id) {
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<unsigned long>(pid) != id) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void failWritesPastSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace host
