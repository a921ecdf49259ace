// Progress of long work, on standard error and only when that is a
// terminal: nothing is shown for work that ends within about a second, and
// the line is cleared when the work ends, so that what the command prints
// on standard output and its errors stand as they would without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace ardane {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // "<label>: NN%" for work of `total` units, on standard error when it
    // is a terminal.
    Progress(std::string label, std::uint64_t total);
    // The same on `sink`, shown only when `shown` is true, with `clock` for
    // the time: for tests.
    Progress(std::string label, std::uint64_t total, std::FILE* sink, bool shown, Clock clock);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of the total units are done.
    void update(std::uint64_t done);
    // Clears the line, if one was shown; nothing more is shown afterwards.
    void finish();

private:
    std::string label;
    std::uint64_t total;
    std::FILE* sink;
    bool enabled;
    Clock clock;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastShown;
    std::size_t lineLength = 0;
    int lastPercent = -1;
};

}  // namespace ardane
