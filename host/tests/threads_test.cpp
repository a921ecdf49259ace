// Jobs run side by side: each once, all ended when the call returns, at
// the same time where threads can be had, and their exceptions held for
// the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/threads.h"

namespace {

using Job = std::function<void()>;

TEST(RunTogether, EveryJobRunsOnceAndHasEndedOnReturn) {
    for (const std::size_t count : {0u, 1u, 2u, 5u, 70u}) {  // 70: more than one Windows wait takes
        std::vector<std::atomic<int>> runs(count);
        std::vector<Job> jobs;
        for (std::size_t k = 0; k < count; ++k) jobs.push_back([&runs, k] { runs[k] += 1; });
        host::runTogether(jobs);
        for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << "job " << k << " of " << count;
    }
}

// Each job waits until every other has started: done one after another,
// they would wait for ever, and so each gives up after a while and says so.
TEST(RunTogether, JobsRunAtTheSameTime) {
    constexpr int kJobs = 4;
    std::atomic<int> started{0};
    std::atomic<int> gaveUp{0};
    const Job job = [&] {
        started += 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < kJobs) {
            if (std::chrono::steady_clock::now() > deadline) {
                gaveUp += 1;
                return;
            }
        }
    };
    host::runTogether(std::vector<Job>(kJobs, job));
    EXPECT_EQ(started.load(), kJobs);
    EXPECT_EQ(gaveUp.load(), 0);
}

// The exception of the first job that threw, in the jobs' order, after
// every job has run to its end.
TEST(RunTogether, TheFirstJobsExceptionAfterAllHaveEnded) {
    struct Case {
        std::vector<int> throwing;  // the jobs that throw, of four
        std::string expected;       // the message thrown again; empty: none
    };
    const Case cases[] = {
        {{}, ""}, {{0}, "job 0"}, {{2}, "job 2"}, {{3, 1}, "job 1"}, {{0, 1, 2, 3}, "job 0"},
    };
    for (const Case& c : cases) {
        std::atomic<int> ended{0};
        std::vector<Job> jobs;
        for (int k = 0; k < 4; ++k) {
            const bool throws = std::find(c.throwing.begin(), c.throwing.end(), k) != c.throwing.end();
            jobs.push_back([&ended, k, throws] {
                ended += 1;
                if (throws) throw std::runtime_error("job " + std::to_string(k));
            });
        }
        std::string caught;
        try {
            host::runTogether(jobs);
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        EXPECT_EQ(caught, c.expected);
        EXPECT_EQ(ended.load(), 4) << c.expected;
    }
}

}  // namespace
