// A fresh, empty folder for one test, removed again when the test ends
// (kept when KIT_KEEP_SCRATCH is set, to look at what a failing case wrote).
#pragma once

#include <filesystem>
#include <string>

namespace fixtures {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "t");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace fixtures
