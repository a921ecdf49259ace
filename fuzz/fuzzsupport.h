// What every fuzz target shares: a scratch folder in which a program's job
// reads its input file and writes its output files, emptied after every
// input, and the process settings that keep a long run fast and quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzing {

// Called from the first LLVMFuzzerTestOneInput (libFuzzer sets its own
// signal handlers after LLVMFuzzerInitialize): standard output goes nowhere,
// since the jobs print their listings there, and every file the process
// writes is cut at `fileSizeLimit` bytes, the write past it failing instead
// of raising SIGXFSZ. The jobs write whatever sizes an input claims; the
// limit keeps one input from writing gigabytes. Returns true.
bool prepare(std::size_t fileSizeLimit);

// A folder of its own for the whole run, made under /dev/shm when it exists
// (else the temporary folder) and removed when the process ends normally.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Makes the folder the current folder, and the one before it current
    // again: libFuzzer reads and writes its corpus by relative paths.
    void enter() const;
    void leave() const;
    // Writes `size` bytes as the file `name` inside the folder.
    void put(const std::string& name, const std::uint8_t* data, std::size_t size) const;
    // Removes everything inside the folder.
    void clear() const;
    // Standard output goes into a file beside the folder until endCapture,
    // which returns what was printed and sends standard output nowhere again.
    void beginCapture() const;
    std::string endCapture() const;
    // Stops the run (a finding) unless the folder holds only regular files,
    // none of them larger than `maxSize`.
    void expectOnlyFiles(std::uintmax_t maxSize) const;

private:
    std::filesystem::path path_;
    std::filesystem::path home_;  // the current folder when it was made
};

// The bytes of a file (empty when it cannot be read).
std::vector<std::uint8_t> readWhole(const std::filesystem::path& path);

// Stops the run with a message: an invariant of a job does not hold.
[[noreturn]] void finding(const std::string& what);

}  // namespace fuzzing
