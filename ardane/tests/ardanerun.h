// What ardane's end-to-end suites share: the built program run in a scratch
// folder, and every file of a folder with its bytes, to tell that a refused
// command changed nothing.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "process.h"
#include "scratch.h"

namespace ardanetest {

inline fixtures::RunResult ardane(const fixtures::ScratchDir& dir, const std::vector<std::string>& args) {
    return fixtures::runProgram(ARDANE_PATH, args, dir.path());
}

inline std::vector<std::pair<std::string, fixtures::Bytes>> snapshot(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, fixtures::Bytes>> files;
    for (const std::string& name : fixtures::listTree(dir))
        if (name.back() != '/') files.emplace_back(name, fixtures::readFile(dir / name));
    return files;
}

}  // namespace ardanetest
