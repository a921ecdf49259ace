#include "host/process.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace host {

unsigned long currentProcessId() { return GetCurrentProcessId(); }

// OpenProcess refuses an id that no process has (ERROR_INVALID_PARAMETER);
// a process that ended but whose handle another holds still opens, and
// tells its exit code.
bool processHasEnded(unsigned long id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) != 0 && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

void failWritesPastSizeLimit() {}

}  // namespace host
