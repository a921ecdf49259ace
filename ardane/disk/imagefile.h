// An image file opened as the image core reads images (imagereader.h): its
// D88 container over the file (D88Image), progdisk's reader of it
// (SectorSource), its bytes by offset for a raw dump, each opened from the
// file when the core asks for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imagereader.h"

namespace ardane {

// Opens the image at `path` (the host's bytes), whatever its name, as
// openImage reads it. CommandFailure when the image cannot be opened, or is
// neither a D88 file nor a raw dump.
std::unique_ptr<ImageReader> openImageFile(const std::string& path, std::optional<Layout> forced = std::nullopt);

// The same, the file read as the kind of image the file `formatFrom` is:
// for a new image written under a pending name, read as its source is.
std::unique_ptr<ImageReader> openImageFile(const std::string& path, const std::string& formatFrom, Layout layout);

// Whether `path` names a file that openImageFile reads as an image.
bool isDiskImageFile(const std::string& path);

}  // namespace ardane
