// A would-be core that looks a file up.
#include <filesystem>

bool fixtureLooksUp(const char* name) { return std::filesystem::exists(name); }
