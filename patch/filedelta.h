// The delta of one file inside the file-level patch: the edited file made
// from the original file by BPS's actions (actions.h), without BPS's
// frame, since the patch's record holds the sizes and hashes:
//   number  editedSize
//   ...     actions, to the end of the delta
#pragma once

#include <cstdint>
#include <span>

#include "bytestream.h"
#include "result.h"

namespace patch {

// Fails only for a file of more than kMaxEncodedSize bytes.
Result<Bytes> encodeFileDelta(std::span<const std::uint8_t> original, std::span<const std::uint8_t> edited);

// The size the delta declares for the edited file.
Result<std::uint64_t> fileDeltaSize(std::span<const std::uint8_t> delta);

// The edited file, whose declared size must be at most `maxSize`; memory:
// the edited file, allocated once.
Result<Bytes> applyFileDelta(std::span<const std::uint8_t> delta, std::span<const std::uint8_t> original,
                             std::uint64_t maxSize);

}  // namespace patch
