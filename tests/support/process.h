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

// What the harness can do on this host. A test that needs what the host
// lacks skips, saying so.
#ifdef _WIN32
// Windows has no limit on the size of the files a process writes.
inline constexpr bool kFileSizeLimitSupported = false;
// RunOptions::unprivileged: the child cannot be started without the power
// to override permission bits.
inline constexpr bool kUnprivilegedSupported = false;
// A program cannot be started from a path longer than MAX_PATH (260).
inline constexpr bool kLongProgramPathsSupported = false;
// MinGW's std::filesystem::create_symlink is not implemented, and under
// wine CreateSymbolicLink reports success but makes no link.
inline constexpr bool kCanMakeSymlinks = false;
// Windows keeps its named pipes apart from the file system (\\.\pipe\), so
// no file name in a folder can be one.
inline constexpr bool kHasNamedPipes = false;
// The file system takes names that differ in case only for one name.
inline constexpr bool kNamesIgnoreCase = true;
// An opener says who else may have the file while it is open.
inline constexpr bool kHasSharingModes = true;
// A program's return value reaches its caller whole (-1 stays -1).
inline constexpr bool kWholeExitCodes = true;
// File names are code page 932 text: no name is bytes that tell no text.
inline constexpr bool kNamesMayBeAnyBytes = false;
#else
inline constexpr bool kFileSizeLimitSupported = true;
inline constexpr bool kUnprivilegedSupported = true;
inline constexpr bool kLongProgramPathsSupported = true;
inline constexpr bool kCanMakeSymlinks = true;
inline constexpr bool kHasNamedPipes = true;
inline constexpr bool kNamesIgnoreCase = false;
inline constexpr bool kHasSharingModes = false;
// Only the low byte of a program's return value reaches its caller (-1 is
// 255).
inline constexpr bool kWholeExitCodes = false;
// A file name is any bytes but / and NUL, UTF-8 or not.
inline constexpr bool kNamesMayBeAnyBytes = true;
#endif

// A named pipe at `path` that no one holds open: opening it for reading in
// the usual way would wait for a writer. Throws where kHasNamedPipes is
// false.
void makeFifo(const std::filesystem::path& path);

// A named pipe that the test holds open for reading and writing while the
// object lives, so that a program opening it never blocks: a file that
// opens but whose size cannot be found by seeking to its end.
class HeldFifo {
public:
    explicit HeldFifo(const std::filesystem::path& path);
    ~HeldFifo();
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

private:
    int fd = -1;
};

// Whether another program could open the file now, for reading or for
// writing: Windows' sharing modes may refuse it while the file is open here;
// POSIX has none. Throws when the open fails for any other reason.
enum class OpenFor { reading, writing };
bool othersMayOpen(const std::filesystem::path& path, OpenFor access);

// While it lives, every file this process writes is limited to `bytes`
// (the soft RLIMIT_FSIZE on POSIX, SIGXFSZ ignored so that a write past it
// fails instead): for in-process tests of a write that fails part-way.
// Throws where kFileSizeLimitSupported is false.
class FileSizeLimitHere {
public:
    explicit FileSizeLimitHere(long long bytes);
    ~FileSizeLimitHere();
    FileSizeLimitHere(const FileSizeLimitHere&) = delete;
    FileSizeLimitHere& operator=(const FileSizeLimitHere&) = delete;

private:
    unsigned long long previousLimit = 0;
    void (*previousHandler)(int) = nullptr;
};

// The exit code that the host reports for a program's return value:
// its low byte on POSIX (-1 is 255), the value itself on Windows.
int exitCodeOf(int returnValue);

}  // namespace fixtures
