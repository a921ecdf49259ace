/*
 * Keeps one percentage line up to date on a terminal, going back to its start with a carriage
 * return each time. update() writes only once the quiet time is over, the last change is old
 * enough and the percentage differs; finish() blanks the line and turns the object off. A
 * lineLength of zero means that nothing has been shown yet.
 */
#include "shell/progress.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/console.h"

namespace ardane {

namespace {

using namespace std::chrono_literals;

// Work that ends sooner shows nothing; a shown line changes at most this often.
constexpr auto kQuietTime = 1s;
constexpr auto kRefresh = 200ms;

}  // namespace

Progress::Progress(std::string label, std::uint64_t total)
    : Progress(std::move(label), total, stderr, host::isTerminal(stderr), [] { return std::chrono::steady_clock::now(); }) {}

Progress::Progress(std::string label, std::uint64_t total, std::FILE* sink, bool shown, Clock clock)
    : label(std::move(label)), total(total), sink(sink), enabled(shown), clock(std::move(clock)) {
    // The parameter of the same name has been moved from, so the member is called.
    if (enabled) started = this->clock();
}

Progress::~Progress() { finish(); }

void Progress::update(std::uint64_t done) {
    if (!enabled) return;
    const auto now = clock();
    if (now - started < kQuietTime) return;
    if (lineLength > 0 && now - lastShown < kRefresh) return;
    // Rounded down: 2 of 3 gives 66, and 100 appears only when done reaches total.
    const int percent = total == 0 ? 100 : static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == lastPercent) return;
    const std::string line = label + ": " + std::to_string(percent) + "%";
    // Written over the line before; spaces cover a longer one.
    std::fprintf(sink, "\r%s", line.c_str());
    for (std::size_t k = line.size(); k < lineLength; ++k) std::fputc(' ', sink);
    std::fflush(sink);
    lineLength = std::max(lineLength, line.size());
    lastShown = now;
    lastPercent = percent;
}

void Progress::finish() {
    if (enabled && lineLength > 0) {
        std::fprintf(sink, "\r%s\r", std::string(lineLength, ' ').c_str());
        std::fflush(sink);
    }
    // Makes the destructor's call do nothing after an explicit finish().
    enabled = false;
}

}  // namespace ardane
