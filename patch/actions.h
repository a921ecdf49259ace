// The delta's actions, as BPS defines them, shared by the BPS patch and by
// the file-level patch's per-file deltas. Each action is one number,
// (length - 1) << 2 | kind, with what the kind needs after it:
//   0 SourceRead  length bytes of the source at the output's own offset
//   1 TargetRead  length bytes that follow in the patch
//   2 SourceCopy  a signed number (magnitude << 1 | 1 when negative) moves
//                 the source cursor; length bytes from there, the cursor
//                 after them
//   3 TargetCopy  the same over the output written so far, byte by byte,
//                 so that a copy may run into the bytes it writes
// The cursors start at 0. A target byte that the source holds is always a
// reference (SourceRead, SourceCopy), never a copy in the patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bytestream.h"

namespace patch {

enum class Action : std::uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

// The largest source or target the encoder takes: its tables hold 32-bit
// positions.
inline constexpr std::uint64_t kMaxEncodedSize = 0xFFFFFFFEu;

// Appends the actions that make `target` from `source`; both at most
// kMaxEncodedSize bytes (the caller checks). A TargetCopy is taken only
// for a run of `minTargetCopy` bytes or more (below the match finder's key
// length it is never found). The same inputs give the same actions on
// every host.
void encodeActions(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, Bytes& out,
                   std::size_t minTargetCopy = 0);

// Runs `actions` (the whole span: actions and nothing else) into `target`,
// which holds the declared size; returns "" when the actions fill it
// exactly, or what went wrong. Never reads or writes outside the spans;
// every action consumes patch bytes, so the loop ends.
std::string applyActions(std::span<const std::uint8_t> actions, std::span<const std::uint8_t> source,
                         std::span<std::uint8_t> target);

}  // namespace patch
