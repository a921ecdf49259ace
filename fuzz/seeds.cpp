// Writes the seed corpora of the fuzz targets, one folder per target, from
// our own fixture builders: seeds OUTDIR makes OUTDIR/<target>/<name>.
#include <cstdio>
#include <filesystem>
#include <string>

#include "seeds.h"

namespace fuzzseeds {

std::vector<TargetSeeds> allSeeds() {
    std::vector<TargetSeeds> all;
    for (auto&& group : {diskSeeds(), lzssSeeds(), musicSeeds(), ardaneSeeds(), patchSeeds()})
        for (auto& target : group) all.push_back(target);
    return all;
}

}  // namespace fuzzseeds

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    int count = 0;
    for (const auto& target : fuzzseeds::allSeeds()) {
        std::filesystem::create_directories(out / target.target);
        for (const auto& seed : target.seeds) {
            fixtures::writeFile(out / target.target / seed.name, seed.bytes);
            ++count;
        }
    }
    std::printf("%d seeds written to %s\n", count, out.string().c_str());
    return 0;
}
