// The bundled sample: every input the kit's programs take, made by our own
// fixture builders. Each subsystem's generator registers itself here.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "fixturefiles.h"

namespace sample {

using Generator = std::function<void(const std::filesystem::path& dir)>;

struct Registration {
    Registration(const std::string& name, Generator generate);
};

}  // namespace sample
