// A would-be core that starts a thread.
#include <thread>

int fixtureRunsBeside(int value) {
    int result = 0;
    std::thread worker([&] { result = value * 2; });
    worker.join();
    return result;
}
