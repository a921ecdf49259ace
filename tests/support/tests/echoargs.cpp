// A helper program for the harness's own tests: prints each argument after
// the first on a line of its own (as "[arg]"), then its standard input, then
// the current folder's entries' count, and returns the first argument as its
// exit code. An argument "hang" makes it wait until it is killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>

#include "host/console.h"

int main(int argc, char** argv) {
    host::prepareConsole();
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "hang") == 0) {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::printf("[%s]\n", argv[i]);
    }
    int c;
    while ((c = std::getchar()) != EOF) std::putchar(c);
    const auto entries = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
    std::fprintf(stderr, "%d entries\n", static_cast<int>(entries));
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
