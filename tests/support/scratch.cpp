#include "scratch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace fixtures {

ScratchDir::ScratchDir(const std::string& tag) {
    static std::atomic<unsigned> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto base = std::filesystem::temp_directory_path() / "kit-scratch";
    std::filesystem::create_directories(base);
    for (;;) {
        auto candidate = base / (tag + "-" + std::to_string(stamp) + "-" + std::to_string(serial++));
        // False means the name already exists, so the loop tries the next serial; only a folder
        // created here is taken.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
}

ScratchDir::~ScratchDir() {
    if (std::getenv("KIT_KEEP_SCRATCH")) return;
    std::error_code ec;
    // Tests may leave read-only files or folders behind; make them removable.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A link is removed as it is; giving it permissions would give them
        // to what it reaches (a test's link to /dev/null, say).
        std::error_code linkError;
        if (it->is_symlink(linkError) || linkError) continue;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace fixtures
