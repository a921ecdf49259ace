// samplegen DIR: writes the bundled sample's input files into DIR.
#include <cstdio>
#include <exception>
#include <map>

#include "samples.h"

namespace sample {

// Collects generator functions that namespace-scope Registration objects enter under a name before
// main runs, then calls each in name order with the given folder.
static std::map<std::string, Generator>& generators() {
    // Built on the first call, so a Registration constructed during static initialization finds a
    // live map.
    static std::map<std::string, Generator> all;
    return all;
}

Registration::Registration(const std::string& name, Generator generate) {
    generators()[name] = std::move(generate);
}

}  // namespace sample

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: samplegen DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        for (const auto& [name, generate] : sample::generators()) generate(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "samplegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
