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

// The file-level patch's body is deflated as a whole (ardane: zlib), while
// a BPS is stored as it is. Deflate codes a repeat of up to 258 bytes
// within its 32 KiB window in about 3 bytes; a TargetCopy costs its two
// numbers, which deflate barely shrinks, and the TargetRead it cuts in two
// one more, 4 to 6 bytes. So the delta repeats the edited file's own bytes
// by TargetCopy only from kMinTargetCopy bytes on, longer than deflate's
// longest match, and leaves shorter repeats in the literal bytes: on the
// 64-disk benchmark image with 200 bytes of new text in one file per disk,
// the patch came to 7,126 bytes instead of 7,500
// (bench/ardane_patch.sh). What the edited file keeps of the original is a
// SourceRead or SourceCopy either way.
inline constexpr std::size_t kMinTargetCopy = 259;

// Fails only for a file of more than kMaxEncodedSize bytes.
Result<Bytes> encodeFileDelta(std::span<const std::uint8_t> original, std::span<const std::uint8_t> edited);

// The size the delta declares for the edited file.
Result<std::uint64_t> fileDeltaSize(std::span<const std::uint8_t> delta);

// The edited file, whose declared size must be at most `maxSize`; memory:
// the edited file, allocated once.
Result<Bytes> applyFileDelta(std::span<const std::uint8_t> delta, std::span<const std::uint8_t> original,
                             std::uint64_t maxSize);

}  // namespace patch
