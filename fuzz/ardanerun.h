// ardane's whole run as the program runs it (ardane::run), for the fuzz
// targets and the seeds that drive the command.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

namespace fuzzing {

// The run's exit code, its messages (standard error) sent nowhere: the
// sanitizers write to the descriptor, which stays as it is.
inline int runArdane(std::vector<std::string> args) {
    static std::FILE* const nowhere = std::fopen("/dev/null", "w");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::FILE* const errors = stderr;
    stderr = nowhere;
    const int code = ardane::run(static_cast<int>(args.size()), argv.data());
    stderr = errors;
    return code;
}

}  // namespace fuzzing
