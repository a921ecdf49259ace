// A would-be core that reads the clock.
#include <chrono>

long long fixtureTimes() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
