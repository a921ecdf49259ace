// A would-be core that writes a file through a stream.
#include <fstream>

void fixtureWrites(const char* name) {
    std::ofstream out(name);
    out << "x";
}
