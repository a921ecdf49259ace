// A would-be core that reads a file.
#include <cstdio>

bool fixtureOpens(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}
