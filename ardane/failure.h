// How a command ends when it cannot do its work: the message is printed as
// one line "ardane: error: <message>" on standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace ardane {

// The work failed: exit code 1. Every existing file is as it was.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line cannot be used as it stands: exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The work failed and every failure has been told already (check, which
// goes on with the next file): exit code 1, nothing more printed.
class ReportedFailure : public std::exception {
public:
    const char* what() const noexcept override { return "failures reported"; }
};

// The work was done as far as a bound on it lets, and a line on standard
// error has told where it stopped (list, past the bytes it hashes at
// most): exit code 2, as d88dir's for its bound, nothing more printed.
class BoundReached : public std::exception {
public:
    const char* what() const noexcept override { return "bound reached"; }
};

// Prints `message` as that one line.
void printError(const std::string& message);

}  // namespace ardane
