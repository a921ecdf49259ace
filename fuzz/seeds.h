// Seed inputs of the fuzz targets, made by our own fixture builders.
#pragma once

#include <string>
#include <vector>

#include "files.h"

namespace fuzzseeds {

struct Seed {
    std::string name;
    fixtures::Bytes bytes;
};

struct TargetSeeds {
    std::string target;  // the fuzz target's name without "_fuzz"
    std::vector<Seed> seeds;
};

// One function per subsystem; each gives the seeds of its targets.
std::vector<TargetSeeds> diskSeeds();
std::vector<TargetSeeds> musicSeeds();
std::vector<TargetSeeds> lzssSeeds();
std::vector<TargetSeeds> ardaneSeeds();
std::vector<TargetSeeds> patchSeeds();

std::vector<TargetSeeds> allSeeds();

}  // namespace fuzzseeds
