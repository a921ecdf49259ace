/*
 * Sends standard output to /dev/null, caps file sizes and keeps one scratch folder for the jobs
 * under test. The folder's path and the folder current at its making are fixed in the constructor;
 * the other methods work from these two paths, so enter and leave can alternate for every input.
 * Failed checks end in finding, which aborts the process.
 */
#include "fuzzsupport.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

namespace fuzzing {

bool prepare(std::size_t fileSizeLimit) {
    if (!std::freopen("/dev/null", "w", stdout)) finding("cannot send standard output to /dev/null");
    // Ignored before the limit is set, so no write can meet the limit while the signal still kills
    // the process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // The hard limit is lowered too, so an unprivileged process cannot raise it again later.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(fileSizeLimit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) finding("cannot limit the file size");
    return true;
}

ScratchFolder::ScratchFolder(const std::string& tag) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / ("kit-fuzz-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's inside pattern itself, so path_ can only be taken from it
    // afterwards.
    if (!mkdtemp(pattern.data())) finding("cannot make a scratch folder under " + base.string());
    path_ = pattern;
    home_ = std::filesystem::current_path();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // Steps out before removing the folder; errors go into ec and are dropped, since a destructor
    // must not throw.
    std::filesystem::current_path(home_, ec);
    std::filesystem::remove_all(path_, ec);
}

void ScratchFolder::enter() const {
    std::error_code ec;
    std::filesystem::current_path(path_, ec);
    if (ec) finding("cannot enter " + path_.string());
}

void ScratchFolder::leave() const {
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    if (ec) finding("cannot go back to " + home_.string());
}

void ScratchFolder::put(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) finding("cannot write the input file " + name);
}

void ScratchFolder::beginCapture() const {
    std::fflush(stdout);
    // The name is the folder's path plus ".out", a sibling, so clear and expectOnlyFiles never
    // meet the capture.
    const std::string file = path_.string() + ".out";
    if (!std::freopen(file.c_str(), "w", stdout)) finding("cannot send standard output to " + file);
}

std::string ScratchFolder::endCapture() const {
    std::fflush(stdout);
    // Reopening closes the capture file, so all its text is written before it is read back.
    if (!std::freopen("/dev/null", "w", stdout)) finding("cannot send standard output to /dev/null");
    const std::string file = path_.string() + ".out";
    const std::vector<std::uint8_t> bytes = readWhole(file);
    const std::string text(bytes.begin(), bytes.end());
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text;
}

void ScratchFolder::clear() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
        // A separate error code keeps the listing's own result in ec for the check after the loop.
        std::error_code one;
        std::filesystem::remove_all(entry.path(), one);
        if (one) finding("cannot remove " + entry.path().string());
    }
    if (ec) finding("cannot list " + path_.string());
}

void ScratchFolder::expectOnlyFiles(std::uintmax_t maxSize) const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
        if (!entry.is_regular_file()) finding("not a regular file: " + entry.path().string());
        if (entry.file_size() > maxSize) finding("file larger than it can be: " + entry.path().string());
    }
    if (ec) finding("cannot list " + path_.string());
}

std::vector<std::uint8_t> readWhole(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return bytes;
    std::uint8_t block[65536];
    // Ends at the first read of 0 bytes: a 70,000-byte file gives 65,536, then 4,464, then 0.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(in);
    return bytes;
}

void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    // abort runs no destructors, so the scratch folder stays behind with the files of the failing
    // input.
    std::abort();
}

}  // namespace fuzzing
