// Jobs on threads of their own on Windows: CreateThread, then
// WaitForMultipleObjects for them all (the mingw-w64 toolchain of win32
// threads has no std::thread).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/internal.h"

namespace host::internal {

namespace {

DWORD WINAPI runJob(void* job) {
    (*static_cast<const std::function<void()>*>(job))();
    return 0;
}

}  // namespace

void runOnThreads(std::span<const std::function<void()>> jobs) {
    if (jobs.empty()) return;
    std::vector<HANDLE> threads;
    std::vector<const std::function<void()>*> left;  // those that got no thread
    for (const std::function<void()>& job : jobs.subspan(1)) {
        void* const context = const_cast<std::function<void()>*>(&job);
        if (const HANDLE thread = CreateThread(nullptr, 0, runJob, context, 0, nullptr))
            threads.push_back(thread);
        else
            left.push_back(&job);
    }
    jobs.front()();
    for (const std::function<void()>* job : left) (*job)();
    // One wait takes at most MAXIMUM_WAIT_OBJECTS handles.
    for (std::size_t at = 0; at < threads.size(); at += MAXIMUM_WAIT_OBJECTS) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, threads.size() - at));
        // The jobs use the caller's objects: nothing may return before they
        // have ended, so a wait that fails is the end of the process.
        if (WaitForMultipleObjects(count, threads.data() + at, TRUE, INFINITE) == WAIT_FAILED) std::abort();
    }
    for (const HANDLE thread : threads) CloseHandle(thread);
}

}  // namespace host::internal
