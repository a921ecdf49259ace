// The bytes of an image file read by offset (InputFile), as the image
// core's ImageBytes (imagebytes.h) gives them to list, extract and rebuild.
#pragma once

#include <cstdint>
#include <span>

#include "imagebytes.h"
#include "shell/fileio.h"

namespace ardane {

class FileImageBytes final : public ImageBytes {
public:
    // An image read from `file`, which must outlive this.
    explicit FileImageBytes(const InputFile& file) : file(file) {}

    std::uint64_t size() const override { return file.size(); }
    // CommandFailure as InputFile::read.
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const override { file.read(offset, into); }

private:
    const InputFile& file;
};

}  // namespace ardane
