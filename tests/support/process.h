// Runs a built program in a chosen working folder and captures what it
// printed on standard output and standard error apart, byte for byte.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

struct RunOptions {
    // argv[0] as the program sees it; the program's path when not set.
    std::optional<std::string> argv0;
    // Limit on the size of any file the program writes (RLIMIT_FSIZE on
    // POSIX, with SIGXFSZ ignored so that the write fails instead). Windows
    // has no such limit: see kFileSizeLimitSupported.
    std::optional<long long> fileSizeLimit;
    // The program is killed after this many seconds; a hang fails the test.
    int timeoutSeconds = 60;
    // Bytes fed to standard input (empty: an empty input).
    std::string input;
    // Run without the power to override permission bits, so that a folder
    // without write permission or a file without read permission stops the
    // program as it stops a user. Run as root, the child becomes the user
    // and group nobody (65534) after entering workDir and opening the
    // program, so neither needs to be reachable by that user; otherwise the
    // child already lacks that power and runs unchanged. Files the program
    // is to read must be readable by others, folders it is to write in
    // writable by them.
    bool unprivileged = false;
};

// The uid and gid the child runs as with RunOptions::unprivileged.
constexpr unsigned kUnprivilegedId = 65534;

struct RunResult {
    int exitCode = -1;       // as the host reports it; compare with exitCodeOf()
    bool timedOut = false;   // killed by the time limit
    int signal = 0;          // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options = {});

// Whether RunOptions::fileSizeLimit works on this host; a test that needs
// it skips, saying so, where it does not.
#ifdef _WIN32
inline constexpr bool kFileSizeLimitSupported = false;
#else
inline constexpr bool kFileSizeLimitSupported = true;
#endif

// Whether RunOptions::unprivileged works on this host; a test that needs
// it skips, saying so, where it does not.
#ifdef _WIN32
inline constexpr bool kUnprivilegedSupported = false;
#else
inline constexpr bool kUnprivilegedSupported = true;
#endif

// The exit code that the host reports for a program's return value:
// its low byte on POSIX (-1 is 255), the value itself on Windows.
int exitCodeOf(int returnValue);

}  // namespace fixtures
