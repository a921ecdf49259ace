// A would-be core that reads the environment.
#include <cstdlib>

bool fixtureAsks(const char* name) { return std::getenv(name) != nullptr; }
