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

// A packed file as `ardane pack` writes it: the data's size (u32,
// little-endian), then the kit's smallest LZSS stream of it, whose last group
// is whole where the data allows, so that the file unpacks to its size also
// padded with zeros to whole sectors.
fixtures::Bytes packedFile(const fixtures::Bytes& data);

}  // namespace sample
