// What runTogether does the same way on both hosts: every job wrapped so
// that its exception is held, not lost on another thread.
#include "host/threads.h"

#include <exception>
#include <vector>

#include "host/internal.h"

namespace host {

void runTogether(std::span<const std::function<void()>> jobs) {
    std::vector<std::exception_ptr> thrown(jobs.size());
    std::vector<std::function<void()>> held;
    held.reserve(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        held.push_back([&jobs, &thrown, k] {
            try {
                jobs[k]();
            } catch (...) {
                thrown[k] = std::current_exception();
            }
        });
    }
    internal::runOnThreads(held);
    for (const std::exception_ptr& exception : thrown)
        if (exception) std::rethrow_exception(exception);
}

}  // namespace host
