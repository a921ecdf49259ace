// Jobs run side by side, for work whose parts need no order among them
// (one image hashed by several algorithms): each job a thread of its own,
// std::thread on POSIX, CreateThread on Windows, and the caller waits for
// them all. Nothing depends on how many run at once: a job that gets no
// thread runs on the calling thread, so one core, or no thread to spare,
// gives the same result later.
#pragma once

#include <functional>
#include <span>

namespace host {

// Runs every job of `jobs` and returns when all have ended: the first on
// the calling thread, each other on a thread of its own (on the calling
// thread, after the first, when no thread can be started). An exception
// that leaves a job is held until all have ended; then the one of the
// first such job, in the order of `jobs`, is thrown again.
void runTogether(std::span<const std::function<void()>> jobs);

}  // namespace host
