// progdisk's job as the program runs it, in-process for the fuzz targets:
// the image is written into the scratch folder, the executable's folder is
// set to the scratch folder (so "file2zip" is made there), and
// extractProgramDisk reads the directory and every entry's span through the
// source that the image's name chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"

namespace fuzzing {

enum class ImageKind { D88, Raw };

// Runs the job on `image`, stored under `imageName` (whose extension gives
// `kind`); returns its exit code. Stops the run (a finding) when the exit
// code or the files in "file2zip" differ from what the reference job
// (progdiskreference.h) gives, or when anything else is left in the folder.
int runProgDisk(const ScratchFolder& scratch, ImageKind kind, const std::string& imageName,
                const std::uint8_t* image, std::size_t size);

}  // namespace fuzzing
