// The file operations of musicdat and mdtsplit beside host::readWholeFile,
// which reads the archive by its fixed name: each segment file written
// whole, by the names of the music core (archivenames.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "archivenames.h"
#include "host/files.h"
#include "sizetables.h"

namespace musicsplit {

// Puts a new file in the place of `name` (host::createReplacing: a link or
// another name of an old file there is replaced, never written through) and
// writes `size` bytes to it; false when the file cannot be created, or not
// all bytes reached it (a full disk, a size limit) or its close failed. A
// file written in part stays as it is.
bool writeSegmentFile(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace musicsplit
