// Jobs on threads of their own on POSIX: std::thread.
#include <system_error>
#include <thread>
#include <vector>

#include "host/internal.h"

namespace host::internal {

void runOnThreads(std::span<const std::function<void()>> jobs) {
    if (jobs.empty()) return;
    std::vector<std::thread> threads;
    std::vector<const std::function<void()>*> left;  // those that got no thread
    for (const std::function<void()>& job : jobs.subspan(1)) {
        try {
            threads.emplace_back(std::ref(job));
        } catch (const std::system_error&) {
            left.push_back(&job);
        }
    }
    jobs.front()();
    for (const std::function<void()>* job : left) (*job)();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace host::internal
