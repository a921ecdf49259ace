// A would-be core that runs a program.
#include <cstdlib>

int fixtureRuns(const char* command) { return std::system(command); }
